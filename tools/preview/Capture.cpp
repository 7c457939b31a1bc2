/*
 * Writes stills, window screenshots and MP4 recordings of the preview. NextCaptureName picks the
 * file names. ToggleRecording only marks a recording as started; RecordFrame opens the
 * ClipRecorder with the first frame it records and feeds every frame after that. A second
 * ToggleRecording takes the recorder out of Captures and finishes it.
 */
#include "tools/preview/Capture.h"

#include "tools/preview/App.h"
#include "tools/render/Image.h"
#include "tools/render/Video.h"

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace ffglpreview
{

namespace fs = std::filesystem;
using ffglrender::Image;

std::string CaptureStem(const std::string& moduleId)
{
    std::string stem = moduleId.empty() ? "ffglpreview" : moduleId;
    // Anything but letters, digits, - and _ becomes _, so "my.fx v2" gives "my_fx_v2".
    for (char& c : stem)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) c = '_';
    return stem;
}

std::string NextCaptureName(Captures& capture, const char* kind, const char* extension)
{
    std::error_code ec;
    for (;;)
    {
        char name[64];
        // The count rises before each try and is kept, so with stem fx and count 2 the next clip
        // is fx-clip-003.mp4. An existing file moves on to the next number, and a filesystem error
        // counts as free.
        std::snprintf(name, sizeof(name), "-%s-%03d.%s", kind, ++capture.count, extension);
        const std::string path = capture.stem + name;
        if (!fs::exists(path, ec)) return path;
    }
}

void SaveStill(App& app, const std::string& path)
{
    Image out = app.output.Read();
    // Converted to straight alpha before saving, as the PNG is to hold.
    ffglrender::Unpremultiply(out);
    std::string error;
    if (ffglrender::SavePng(path, out, &error))
        app.messages.Say("saved " + path, false);
    else
        app.messages.Say(error, true);
}

bool SaveScreenshot(App& app, const std::string& path)
{
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(app.window, &w, &h);
    Image shot = Image::Make(w, h);
    std::vector<uint8_t> rows(shot.rgba.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Alignment 1 keeps rows tightly packed for any width; it goes back to 4, GL's default,
    // afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const size_t row = size_t(w) * 4;
    // GL returns rows bottom-up, so row y is taken from row h - 1 - y; alpha is then forced to 255
    // to make the shot opaque.
    for (int y = 0; y < h; ++y)
        std::copy_n(rows.data() + size_t(h - 1 - y) * row, row, shot.rgba.data() + size_t(y) * row);
    for (size_t i = 3; i < shot.rgba.size(); i += 4) shot.rgba[i] = 255;
    std::string error;
    if (ffglrender::SavePng(path, shot, &error)) return true;
    app.messages.Say(error, true);
    return false;
}

void ToggleRecording(App& app)
{
    Captures& c = app.capture;
    if (!c.recording)
    {
        c.recording = true;
        c.recordingPath = NextCaptureName(c, "clip", "mp4");
        app.messages.Say("recording to " + c.recordingPath, false);
        return;
    }
    c.recording = false;
    std::string error;
    // The recorder leaves Captures before finishing, so even a failed finish leaves none behind; a
    // recording that drew no frame never had one.
    std::unique_ptr<ClipRecorder> recorder = std::move(c.recorder);
    if (!recorder)
    {
        app.messages.Say("nothing was drawn while recording " + c.recordingPath + "; no file made",
                         true);
        return;
    }
    char summary[96];
    // The frame count and length are read before Finish ends the encoder.
    std::snprintf(summary, sizeof(summary), " (%ld frames, %.2f s)", recorder->Frames(),
                  recorder->Seconds());
    if (recorder->Finish(&error))
        app.messages.Say("recorded " + c.recordingPath + summary, false);
    else
        app.messages.Say(error, true);
}

void RecordFrame(App& app)
{
    Captures& c = app.capture;
    const double t = app.clock.hostTime;
    if (!c.recorder)
    {
        RecordingSound sound;
        const InputFeed* feed = app.input.feed.get();
        if (feed && feed->ClipFps() > 0 && ffglrender::HasAudio(feed->Settings().inputName))
        {
            sound.file = feed->Settings().inputName;
            sound.loops = true;
            // Live, the clip shows the host time; in order, frame i is the
            // clip's frame i.
            sound.from = app.Ordered() ? double(app.clock.frameIndex) / feed->ClipFps() : t;
        }
        std::string error;
        c.recorder =
            ClipRecorder::Open(c.recordingPath, app.output.width, app.output.height, sound, &error);
        if (!c.recorder)
        {
            c.recording = false;
            app.messages.Say(error, true);
            return;
        }
        if (!sound.file.empty())
            app.messages.Say(
                "recording with the sound of " + fs::path(sound.file).filename().string(), false);
        c.recordStart = t;
        c.recordLast = -1.0;
    }
    // Time in the clip is host time since the first recorded frame.
    double at = t - c.recordStart;
    if (at <= c.recordLast)
    {
        // Time went back (rewound, or set by hand): the recording goes on
        // from where it was, one frame later.
        at = c.recordLast + 1.0 / app.clock.fps;
        // Shifting the start makes later frames run on from here: with recordLast 2.0 at 30 fps, a
        // rewind gives at = 2.0333.
        c.recordStart = t - at;
    }
    c.recordLast = at;
    Image out = app.output.Read();
    const uint8_t black[3] = {0, 0, 0};
    // MP4 has no alpha, so the frame is laid over black first.
    ffglrender::FlattenOver(out, black);
    // A failed write ends the recording through ToggleRecording, which finishes the file and
    // reports the result.
    if (!c.recorder->Write(out, at)) ToggleRecording(app);
}

} // namespace ffglpreview
