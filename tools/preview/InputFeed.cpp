/*
 * Reads frames from a test pattern, from a camera through an ffmpeg process, or from a file
 * source, on a background thread, and hands them over through a shared State under one mutex. In
 * ordered mode the thread makes frames at fixed steps of 1/fps into a short queue and Take waits
 * for each, so none is skipped. Otherwise the thread follows the time given to SetTime and keeps
 * only the latest frame, numbered so that Take returns each one once. Frames are premultiplied and
 * placed on the thread, except the pattern, which is made ready-placed, and person-matte input,
 * which the caller finishes with Placed. A failure ends the thread and leaves its message for
 * TakeError.
 */
#include "tools/preview/InputFeed.h"

#include "tools/preview/CameraInput.h"
#include "tools/render/FrameSource.h"
#include "tools/render/InputMatte.h"
#include "tools/render/Subprocess.h"
#include "tools/render/Video.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace ffglpreview
{

using ffglrender::Image;

namespace
{

// In ordered mode the thread runs at most this many frames ahead of Take.
constexpr size_t kOrderedQueue = 3;

enum class Kind
{
    Pattern,
    Camera,
    File,
};

// What the decoding thread owns.
struct Decoder
{
    Kind kind = Kind::File;
    std::unique_ptr<ffglrender::FrameSource> source;
    std::unique_ptr<ffglrender::Subprocess> camera;
    // NextRaw returns this frame before reading anything else, so the frame OpenCamera read to
    // test the device is not lost.
    Image pending; // the frame read while opening
};

// With the person matte the matte runs on the GL thread (InputFeed::Placed),
// so the feed hands over its frames as read, with their times.
bool DefersPlacement(const FeedSettings& s)
{
    return s.mattePerson && !IsPatternName(s.inputName);
}

bool OpenFile(const FeedSettings& s, Decoder* d, std::string* error)
{
    d->source = ffglrender::FrameSource::Open(s.inputName, error);
    return d->source != nullptr;
}

bool OpenCamera(const FeedSettings& s, Decoder* d, std::string* error)
{
    if (!CameraPresent(s.inputName, error)) return false;
    const std::string ffmpeg =
        ffglrender::FindFfmpegTool("ffmpeg", "to read the camera " + s.inputName, error);
    if (ffmpeg.empty()) return false;
    std::vector<std::string> args = {ffmpeg, "-nostdin", "-hide_banner", "-v", "error"};
    for (const std::string& a : CameraInputArgs(s.inputName)) args.push_back(a);
    // ffmpeg scales the camera to the feed's size, so each read is exactly width * height * 4
    // bytes.
    args.insert(args.end(),
                {"-vf", "scale=" + std::to_string(s.width) + ":" + std::to_string(s.height), "-f",
                 "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
    ffglrender::SpawnOptions opt;
    opt.pipeStdout = true;
    d->camera = ffglrender::Subprocess::Spawn(args, opt, error);
    if (!d->camera) return false;
    // A device that is there but gives no picture (busy, not a capture
    // device) ends ffmpeg at once: that shows as no first frame.
    Image first = Image::Make(s.width, s.height);
    if (d->camera->ReadFull(first.rgba.data(), first.rgba.size()) != first.rgba.size())
    {
        *error = "the camera " + s.inputName + " gives no picture (ffmpeg could not read it)";
        return false;
    }
    d->pending = std::move(first);
    return true;
}

// The next raw frame, straight alpha at the source's size (the pattern is
// made ready-placed). A clip that ends starts again.
bool NextRaw(const FeedSettings& s, Decoder* d, double t, Image* frame, std::string* error)
{
    if (!d->pending.Empty())
    {
        *frame = std::move(d->pending);
        d->pending = {};
        return true;
    }
    switch (d->kind)
    {
    case Kind::Pattern:
        *frame = TestPattern(s.width, s.height, t);
        return true;
    case Kind::Camera:
    {
        Image img = Image::Make(s.width, s.height);
        if (d->camera->ReadFull(img.rgba.data(), img.rgba.size()) != img.rgba.size())
        {
            *error = "the camera " + s.inputName + " stopped giving pictures";
            return false;
        }
        *frame = std::move(img);
        return true;
    }
    case Kind::File:
        if (d->source->Next(frame, error)) return true;
        // A false Next with an empty error means the clip ended; with an error set, the read
        // failed.
        if (!error->empty()) return false;
        // The clip ended: loop.
        d->source->Finish(error);
        error->clear();
        if (!OpenFile(s, d, error)) return false;
        if (d->source->Next(frame, error)) return true;
        // A clip that gives no frame even right after reopening would loop without end, so this
        // fails instead.
        if (error->empty()) *error = "the input " + s.inputName + " gives no frames";
        return false;
    }
    return false;
}

Image PlaceNow(const FeedSettings& s, Image raw, double t)
{
    ffglrender::Premultiply(raw);
    return ffglrender::PlaceImage(raw, s.width, s.height, s.fit,
                                  ffglrender::MotionAt(s.motion, t, s.width, s.height));
}

Image Place(const FeedSettings& s, const Decoder& d, Image raw, double t)
{
    // The pattern is already at the feed's size, and deferred frames stay raw for Placed on the GL
    // thread.
    if (d.kind == Kind::Pattern || DefersPlacement(s)) return raw;
    return PlaceNow(s, std::move(raw), t);
}

} // namespace

struct InputFeed::State
{
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    double wantedTime = 0.0;
    // Used in ordered mode only; queueTimes holds each queued frame's time at the same position.
    std::deque<Image> queue; // ordered
    std::deque<double> queueTimes;
    Image latest; // live
    double latestTime = 0.0;
    // latestNumber counts frames published; Take copies it to takenNumber, so equal numbers mean
    // nothing new.
    uint64_t latestNumber = 0, takenNumber = 0;
    std::string error;
    bool failed = false;
    std::thread thread;
};

bool IsPatternName(const std::string& inputName)
{
    return inputName == "pattern";
}

// Seven colour bars shift sideways by 0.1 of the width per second behind a swaying figure whose
// alpha is its matte. Colour is multiplied by alpha, so outside the figure pixels are transparent
// black and the frame is already premultiplied.
Image TestPattern(int width, int height, double t)
{
    Image img = Image::Make(width, height);
    static const uint8_t kBars[7][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235},
                                        {16, 235, 16},   {235, 16, 235}, {235, 16, 16},
                                        {16, 16, 235}};
    // The figure: a head and a body that sway, with soft keyed edges.
    const double cx = 0.5 + 0.18 * std::sin(t * 2.0 * M_PI / 3.0);
    const double aspect = double(width) / std::max(1, height);
    const double drift = t * 0.1;
    for (int y = 0; y < height; ++y)
    {
        const double v = (y + 0.5) / height;
        for (int x = 0; x < width; ++x)
        {
            const double u = (x + 0.5) / width;
            const double hx = (u - cx) * aspect, hy = v - 0.3;
            const double head = 0.11 - std::sqrt(hx * hx + hy * hy);
            const double bx = (u - cx) * aspect / 0.22, by = (v - 0.75) / 0.38;
            const double body = (1.0 - std::sqrt(bx * bx + by * by)) * 0.2;
            const double inside = std::max(head, body);
            // Alpha is 0.5 exactly on the figure's edge and ramps from 0 to 1 as inside changes by
            // 2 / min(width, height), giving a soft edge a couple of pixels wide.
            const double a = std::clamp(inside * std::min(width, height) * 0.5 + 0.5, 0.0, 1.0);
            uint8_t* p = img.Pixel(x, y);
            const double band = u + drift;
            // The fraction of band picks the bar, so the bars repeat each whole unit; e.g. band
            // 1.3 gives 0.3 * 7 = 2.1, bar 2. The % 7 keeps a fraction that rounds up to 7.0
            // within the table.
            const int bar = int(std::floor((band - std::floor(band)) * 7.0)) % 7;
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(kBars[bar][c] * a));
            p[3] = uint8_t(std::lround(a * 255));
        }
    }
    return img;
}

std::unique_ptr<InputFeed> InputFeed::Start(const FeedSettings& settings, std::string* error)
{
    auto decoder = std::make_shared<Decoder>();
    if (IsPatternName(settings.inputName))
        decoder->kind = Kind::Pattern;
    else if (LooksLikeCamera(settings.inputName))
    {
        decoder->kind = Kind::Camera;
        if (!OpenCamera(settings, decoder.get(), error)) return nullptr;
    }
    else if (!OpenFile(settings, decoder.get(), error))
        return nullptr;

    std::unique_ptr<InputFeed> feed(new InputFeed);
    feed->settings_ = settings;
    // clipFps_ is set for video files only; a source that reports no rate uses the feed's fps.
    if (decoder->kind == Kind::File && decoder->source->Kind() == ffglrender::InputKind::Video)
        feed->clipFps_ = decoder->source->Fps() > 0 ? decoder->source->Fps() : settings.fps;
    feed->state_ = std::make_shared<State>();
    State* st = feed->state_.get();
    // The thread gets its own copy of the settings and shares the decoder and State by pointer;
    // the destructor joins the thread before State is released.
    const FeedSettings s = settings;
    st->thread = std::thread(
        [st, s, decoder]()
        {
            std::string why;
            // Stores the error for TakeError and wakes a Take waiting in ordered mode; every
            // caller returns right after, ending the thread.
            auto fail = [&]()
            {
                std::lock_guard<std::mutex> lock(st->mutex);
                st->error = why.empty() ? "the input " + s.inputName + " failed" : why;
                st->failed = true;
                st->changed.notify_all();
            };
            if (s.ordered)
            {
                for (long i = 0;; ++i)
                {
                    {
                        std::unique_lock<std::mutex> lock(st->mutex);
                        // Waits while the queue is full, waking when Take pops a frame or on stop.
                        st->changed.wait(lock, [&]
                                         { return st->stop || st->queue.size() < kOrderedQueue; });
                        if (st->stop) return;
                    }
                    // Ordered time comes from the frame count, not the clock: at 30 fps, frame 45
                    // is at 1.5 s.
                    const double t = double(i) / s.fps;
                    Image raw;
                    if (!NextRaw(s, decoder.get(), t, &raw, &why)) return fail();
                    Image placed = Place(s, *decoder, std::move(raw), t);
                    std::lock_guard<std::mutex> lock(st->mutex);
                    st->queue.push_back(std::move(placed));
                    st->queueTimes.push_back(t);
                    st->changed.notify_all();
                }
            }
            const bool isStill = decoder->kind == Kind::File &&
                                 decoder->source->Kind() == ffglrender::InputKind::Still;
            const double clipFps = decoder->kind == Kind::File && decoder->source->Fps() > 0
                                       ? decoder->source->Fps()
                                       : s.fps;
            long decoded = -1; // clip frames read so far, counting across loops
            // Far below any real time, so the first pass counts as a change of time.
            double shownTime = -1e300;
            Image raw;
            while (true)
            {
                double t = 0;
                {
                    std::unique_lock<std::mutex> lock(st->mutex);
                    if (st->stop) return;
                    t = st->wantedTime;
                }
                bool fresh = false;
                if (decoder->kind == Kind::Camera)
                {
                    // A camera runs at its own pace; every frame is news.
                    if (!NextRaw(s, decoder.get(), t, &raw, &why)) return fail();
                    fresh = true;
                }
                else if (decoder->kind == Kind::Pattern || isStill)
                {
                    const bool moves = decoder->kind == Kind::Pattern ||
                                       s.motion.path != ffglrender::MotionPath::None;
                    // A still or the pattern is made once; after that only a new time matters, and
                    // only when the picture moves. A still is read once and re-placed at each new
                    // time, while the pattern is drawn again.
                    if (raw.Empty() || (moves && t != shownTime))
                    {
                        if (raw.Empty() || decoder->kind == Kind::Pattern)
                            if (!NextRaw(s, decoder.get(), t, &raw, &why)) return fail();
                        fresh = true;
                    }
                }
                else
                {
                    // The clip frame for time t: at 25 fps, t = 2.0 gives frame 50. The 1e-6 keeps
                    // a product like 49.9999999 on its frame instead of rounding down.
                    const long wanted = long(std::floor(std::max(0.0, t) * clipFps + 1e-6));
                    // Read up to the wanted frame; a big jump back (a time
                    // reset) starts the clip again from its beginning.
                    if (wanted + 1 < decoded)
                    {
                        decoder->source->Finish(&why);
                        why.clear();
                        if (!OpenFile(s, decoder.get(), &why)) return fail();
                        decoded = -1;
                    }
                    while (decoded < wanted)
                    {
                        if (!NextRaw(s, decoder.get(), t, &raw, &why)) return fail();
                        ++decoded;
                        fresh = true;
                        // Checking stop after each frame lets the destructor end a long catch-up
                        // read.
                        std::lock_guard<std::mutex> lock(st->mutex);
                        if (st->stop) return;
                    }
                    // A clip held on one frame is still placed again when motion moves it with the
                    // time.
                    fresh = fresh || (s.motion.path != ffglrender::MotionPath::None &&
                                      t != shownTime && !raw.Empty());
                }
                if (fresh)
                {
                    Image placed =
                        Place(s, *decoder,
                              decoder->kind == Kind::Camera ? std::move(raw) : Image(raw), t);
                    shownTime = t;
                    std::lock_guard<std::mutex> lock(st->mutex);
                    st->latest = std::move(placed);
                    st->latestTime = t;
                    ++st->latestNumber;
                    continue;
                }
                std::unique_lock<std::mutex> lock(st->mutex);
                // Nothing new: sleeps until the wanted time changes or stop is set, at most 20 ms,
                // then looks again.
                st->changed.wait_for(lock, std::chrono::milliseconds(20),
                                     [&] { return st->stop || st->wantedTime != t; });
            }
        });
    return feed;
}

InputFeed::~InputFeed()
{
    if (!state_) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stop = true;
        state_->changed.notify_all();
    }
    if (state_->thread.joinable()) state_->thread.join();
}

void InputFeed::SetTime(double seconds)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // An unchanged time does not wake the thread.
    if (state_->wantedTime == seconds) return;
    state_->wantedTime = seconds;
    state_->changed.notify_all();
}

bool InputFeed::DefersPlacement() const
{
    return ffglpreview::DefersPlacement(settings_);
}

Image InputFeed::Placed(Image raw, double time, ffglrender::InputMatte& matte) const
{
    matte.Apply(raw);
    return PlaceNow(settings_, std::move(raw), time);
}

bool InputFeed::Take(long, Image* frame, double* time)
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (settings_.ordered)
    {
        // Blocks until a frame or a failure; false is returned only once the queue has been
        // drained.
        state_->changed.wait(lock, [&] { return !state_->queue.empty() || state_->failed; });
        if (state_->queue.empty()) return false;
        *frame = std::move(state_->queue.front());
        if (time) *time = state_->queueTimes.front();
        state_->queue.pop_front();
        state_->queueTimes.pop_front();
        // Wakes the thread waiting for room in the queue.
        state_->changed.notify_all();
        return true;
    }
    // In live mode Take never blocks: false means no frame has been published since the last Take.
    if (state_->latestNumber == state_->takenNumber) return false;
    state_->takenNumber = state_->latestNumber;
    *frame = std::move(state_->latest);
    if (time) *time = state_->latestTime;
    return true;
}

std::string InputFeed::TakeError()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::string e;
    // The swap empties the stored error, so each message is returned once.
    e.swap(state_->error);
    return e;
}

} // namespace ffglpreview
