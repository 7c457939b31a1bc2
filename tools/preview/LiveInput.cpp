/*
 * Connects the input feed to the module's input texture. StartFeed builds FeedSettings from the
 * app's render size, options and clock, and it puts the new InputFeed in place only when that feed
 * starts. OpenInput reports what happened. TakeInputFrame runs once a frame: it gives a live feed
 * the host time, takes a frame, runs the deferred matte and placement when the feed asks for them,
 * and uploads the result. The matte and the texture are made on first use, and Release drops them
 * with the feed.
 */
#include "tools/preview/LiveInput.h"

#include "tools/preview/App.h"
#include "tools/render/Terminal.h"

#include <filesystem>

namespace ffglpreview
{

namespace
{

namespace fs = std::filesystem;

// Uploads a premultiplied top-row-first frame into the input texture,
// reusing it while the size holds.
void Upload(LiveInput& in, const ffglrender::Image& frame)
{
    const auto w = uint32_t(frame.width), h = uint32_t(frame.height);
    // When there is no texture yet, or Replace does not take the frame, a new texture is made from
    // the same pixels.
    if (in.texture && in.texture->Replace(frame.rgba.data(), w, h, true)) return;
    in.texture = standin::HostTexture::FromRGBA8(frame.rgba.data(), w, h, 0, 0, true);
}

} // namespace

// The matte and the texture hold GL resources, so this runs with the context current; dropping the
// feed stops its decoding thread.
void LiveInput::Release()
{
    matte.reset();
    feed.reset();
    texture.reset();
}

std::string DefaultInput()
{
    // Installed next to the tool, or in the source tree it was built from.
    const fs::path beside =
        fs::path(ffglrender::ExecutableDirectory()) / "assets" / "sample" / "astronaut.png";
    std::error_code ec;
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception, so the fallback is used.
    if (fs::is_regular_file(beside, ec)) return beside.string();
    return NUV_SOURCE_SAMPLE;
}

bool StartFeed(App& app, const std::string& inputName, std::string* error)
{
    FeedSettings s;
    s.inputName = inputName;
    s.width = app.output.width;
    s.height = app.output.height;
    s.fit = app.options.fit;
    s.mattePerson = app.options.mattePerson;
    s.motion = app.options.motion;
    s.fps = app.clock.fps;
    s.ordered = app.Ordered();
    // The sample sways as in the sample render unless told otherwise.
    if (!app.options.motionGiven && app.options.input.empty() && inputName == DefaultInput())
        s.motion.path = ffglrender::MotionPath::Sway;
    auto feed = InputFeed::Start(s, error);
    // On failure app.input.feed is left alone, so the feed already running keeps going.
    if (!feed) return false;
    // Replacing the pointer destroys the old feed, and its destructor stops its thread.
    app.input.feed = std::move(feed);
    app.input.field = inputName;
    return true;
}

void OpenInput(App& app, const std::string& inputName)
{
    std::string error;
    if (StartFeed(app, inputName, &error))
        app.messages.Say("input: " + inputName, false);
    else
        app.messages.Say(error + "; the input stays " +
                             (app.input.feed ? app.input.feed->Settings().inputName : "none"),
                         true);
}

void TakeInputFrame(App& app, long frameIndex, double hostTime)
{
    InputFeed* feed = app.input.feed.get();
    if (!feed) return;
    ffglrender::Image frame;
    // Only a live feed needs the host time; an ordered feed picks its frame by frameIndex.
    if (!app.Ordered()) feed->SetTime(hostTime);
    double frameTime = 0.0;
    if (feed->Take(frameIndex, &frame, &frameTime))
    {
        if (feed->DefersPlacement())
        {
            if (!app.input.matte) app.input.matte = std::make_unique<ffglrender::InputMatte>();
            // The matte is created at the first deferred frame and then reused for every frame
            // after it.
            frame = feed->Placed(std::move(frame), frameTime, *app.input.matte);
        }
        Upload(app.input, frame);
    }
    // TakeError is checked even when Take returned false, because a failing ordered feed answers
    // false and the reason is only here; the texture keeps its previous frame.
    const std::string error = feed->TakeError();
    if (!error.empty()) app.messages.Say(error + "; showing the last frame", true);
}

} // namespace ffglpreview
