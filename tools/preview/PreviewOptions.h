#pragma once
// ffglpreview's command line. Options it shares with ffglrender mean the same
// thing and are spelled the same way.

#include "tools/render/Image.h"
#include "tools/render/Motion.h"

#include <string>
#include <vector>

namespace ffglpreview
{

struct PreviewOptions
{
    bool help = false;
    std::string module; // empty: the project's module, found as ffglrender finds it
    std::string input;  // empty: the bundled sample, swaying; "pattern": the test pattern
    std::vector<std::string> params; // "Name=Value" as typed; they win over the preset
    std::string preset;
    int width = 0, height = 0; // render size; 0: 640x360
    double fps = 0.0;          // 0: 30
    double startTime = 0.0;
    float tempo = 120.0f;
    ffglrender::Motion motion;
    bool motionGiven = false;
    ffglrender::Fit fit = ffglrender::Fit::Contain;
    bool mattePerson = false; // --matte person: the input's alpha from the person network
    long frames = -1;         // -1: run until the window closes
    std::string still;        // with frames: the last output as PNG
    std::string screenshot;   // with frames: the whole window as PNG
    std::string savePreset;   // with frames: the values at exit
    int windowWidth = 1280, windowHeight = 720;
    // Input events to replay, "FRAME:KIND:ARGS;..." (see UsageText): how the
    // tests drive the panel through the window's own event queue.
    std::string events;
    // With frames: time the loop and the module's own frame, waiting for the
    // GPU after each, and print both (a measurement, not a way to run).
    bool bench = false;
};

bool ParsePreviewOptions(int argc, const char* const* argv, PreviewOptions* out,
                         std::string* error);
std::string PreviewUsageText();

} // namespace ffglpreview
