#pragma once
// The preview's input, decoded on a thread of its own so that a slow clip or
// camera never stalls the window: a picture, a clip (looped), a camera, or the
// built-in test pattern. Frames come out fitted to the render size and
// placed along the motion path, premultiplied, ready to upload.
//
// Two ways to run:
//   ordered - frame i is the source's i-th frame placed at time i / fps,
//             exactly as ffglrender makes it; Take waits for it.
//   live    - the render thread says which host time it shows; the feed keeps
//             the newest frame for it and Take never waits.
//
// Thread: Start, Take, SetTime and the destructor on the render thread; the
// decoding runs on the feed's own thread, which the destructor stops.

#include "tools/render/Image.h"
#include "tools/render/Motion.h"

#include <memory>
#include <string>

namespace ffglrender
{
class InputMatte;
}

namespace ffglpreview
{

struct FeedSettings
{
    std::string inputName; // a file, /dev/videoN, or "pattern"
    int width = 640, height = 360;
    ffglrender::Fit fit = ffglrender::Fit::Contain;
    ffglrender::Motion motion;
    double fps = 30.0;
    bool ordered = false;
    bool mattePerson = false; // the input's alpha from the person network (not the pattern's)
};

// True when inputName names the built-in pattern or a camera device.
bool IsPatternName(const std::string& inputName);

// The test pattern at time t: colour bars drifting behind a figure; only the
// figure is opaque, the rest keyed out to transparent. Premultiplied.
ffglrender::Image TestPattern(int width, int height, double t);

class InputFeed
{
public:
    // Opens the input and reads its first frame before the thread starts, so
    // that a missing file, a corrupt clip or an absent camera fails here with
    // a sentence in *error.
    static std::unique_ptr<InputFeed> Start(const FeedSettings& settings, std::string* error);
    ~InputFeed();
    InputFeed(const InputFeed&) = delete;
    InputFeed& operator=(const InputFeed&) = delete;

    const FeedSettings& Settings() const { return settings_; }
    // A clip's own frame rate; 0 for a picture, a camera or the pattern.
    double ClipFps() const { return clipFps_; }
    // Live: the host time the window shows next.
    void SetTime(double seconds);
    // Ordered: waits for frame `index` and moves it into *frame; false when
    // the input failed (see TakeError). Live: the newest frame if it is newer
    // than the last one taken (index ignored); false when nothing is new.
    // *time (when given) is the host time the frame was read for.
    bool Take(long index, ffglrender::Image* frame, double* time = nullptr);

    // With the person matte (not on the pattern) Take hands over frames as
    // read, straight and at their own size, and Placed finishes one on the
    // render thread, with its GL context current: the matte (the module's
    // GPU passes, as ffglrender runs them), premultiplied, placed at the
    // frame's time.
    bool DefersPlacement() const;
    ffglrender::Image Placed(ffglrender::Image raw, double time,
                             ffglrender::InputMatte& matte) const;
    // A failure met while decoding, once; empty when all is well.
    std::string TakeError();

    struct State;

private:
    InputFeed() = default;
    FeedSettings settings_;
    double clipFps_ = 0.0;
    std::shared_ptr<State> state_;
};

} // namespace ffglpreview
