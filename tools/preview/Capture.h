#pragma once
// Captures of what the preview shows: stills of the output (PNG), shots of
// the whole window, and recordings of the output (MP4, through ClipRecorder).
// Captures (and presets) are named after the module shown now, numbered on
// from the last, and never take a name already used.
//
// Thread: the window's GL thread, its context current (the output and the
// window are read back). Captures owns the recorder of the recording running.

#include "tools/preview/ClipRecorder.h"

#include <memory>
#include <string>

namespace ffglpreview
{

struct App;

struct Captures
{
    std::string stem; // the module's id as the start of a file name
    int count = 0;    // the last number given
    bool recording = false;
    std::string recordingPath;
    std::unique_ptr<ClipRecorder> recorder; // opened with the first frame recorded
    double recordStart = 0.0;               // host time of the recording's first frame
    double recordLast = -1.0;               // the last frame's time in the recording
};

// The module's id as the start of a file name ("ffglpreview" for none).
std::string CaptureStem(const std::string& moduleId);

// "STEM-KIND-NNN.EXTENSION" in the working folder, the first number on from
// the last one given whose file is not there.
std::string NextCaptureName(Captures& capture, const char* kind, const char* extension);

// The output as a straight-alpha PNG at path; says what came of it.
void SaveStill(App& app, const std::string& path);
// The whole window (panel included) as an opaque PNG at path. Says only a
// failure; answers whether it was written.
bool SaveScreenshot(App& app, const std::string& path);

// Starts a recording under the next clip name, or ends the one running (the
// file gets its name only then). Says what came of it.
void ToggleRecording(App& app);
// Called for every frame drawn while recording: the frame goes in at its host
// time, and the first one opens the file with the input's sound from there.
void RecordFrame(App& app);

} // namespace ffglpreview
