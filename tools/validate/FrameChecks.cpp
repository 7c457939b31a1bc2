// Checks that draw: frames at ordinary and odd sizes, time and resize edges,
// instance churn with a GL object census, two contexts and two threads.

#include "tools/glprobe/GLCensus.h"
#include "tools/host/EglContext.h"
#include "tools/validate/HostFrame.h"
#include "tools/validate/Validator.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

namespace ffglvalidate
{
namespace
{

using namespace standin;

// The picture is width x height pixels from TestPicture. Nonzero hardware sizes are passed to
// FromRGBA8, as in the 300x200 case inside a 512x256 texture.
std::unique_ptr<HostTexture> Picture(std::uint32_t width, std::uint32_t height,
                                     std::uint32_t hardwareWidth = 0,
                                     std::uint32_t hardwareHeight = 0)
{
    const std::vector<std::uint8_t> pixels = TestPicture(width, height);
    return HostTexture::FromRGBA8(pixels.data(), width, height, hardwareWidth, hardwareHeight);
}

// Problems are gathered in a vector while drawing and only turned into failures here, at the end
// of each check.
void Report(CheckContext& c, const std::vector<std::string>& problems)
{
    for (const std::string& problem : problems) c.Fail(problem);
}

// A few frames of one instance at one size; answers false when it could not
// even be created.
// Frames must succeed when requireSuccess is set; otherwise any answer will do.
bool DriveFrames(CheckContext& c, std::uint32_t width, std::uint32_t height, int frames,
                 bool floatTarget, const FrameInput& inputTemplate, bool requireSuccess,
                 const std::string& label, std::vector<std::string>* problems)
{
    // Each call makes its own scene and target at the requested size, so runs at different sizes
    // share nothing.
    HostScene scene;
    std::unique_ptr<HostTarget> target = HostTarget::Create(width, height, floatTarget);
    if (!target)
    {
        problems->push_back(label + ": the host could not make its target");
        return false;
    }
    std::unique_ptr<Instance> instance;
    // The crash is recorded under this label. A null instance is then reported separately below.
    CheckedCall(label + ": code 18", problems,
                [&] {
                    instance = Instance::Create(c.module, {0, 0, width, height});
                });
    if (!instance)
    {
        problems->push_back(label + ": code 18 failed");
        return false;
    }
    for (int f = 0; f < frames; ++f)
    {
        // Time advances in steps of 1/60 from 0; frame 3, for example, is at 0.05.
        instance->SetTime(f / 60.0);
        // f % 2 alternates the fourth argument between 0 and 1, and pixels are checked on every
        // frame.
        const std::uint64_t answer =
            CheckedFrame(*instance, *target, scene, f % 2, inputTemplate, true,
                         label + ", frame " + std::to_string(f), problems);
        // With requireSuccess false, the answer itself is never reported here.
        if (answer != kSuccess && requireSuccess)
            problems->push_back(label + ", frame " + std::to_string(f) + ": code 17 answers " +
                                std::to_string(answer));
    }
    // Code 19 runs even after failed frames. The true result only says the target and instance
    // were made.
    CheckedCall(label + ": code 19", problems, [&] { instance->Deinstantiate(); });
    return true;
}

} // namespace

void CheckFirstFrames(CheckContext& c)
{
    std::vector<std::string> problems;
    std::unique_ptr<HostTexture> picture = Picture(64, 48);
    FrameInput input;
    input.texture = picture.get();
    // Draws a 64x48 picture into a 64x48 float target, with the frame count picked by c.Scaled and
    // every frame required to succeed.
    DriveFrames(c, 64, 48, c.Scaled(4, 6, 8, 16, 40), true, input, true, "64x48", &problems);
    Report(c, problems);
}

void CheckOddSizes(CheckContext& c)
{
    std::vector<std::string> problems;
    struct Case
    {
        const char* label;
        std::uint32_t width, height, hardwareWidth, hardwareHeight;
        bool floatTarget;
    };
    // The 3840x2160 case uses a non-float target. Because its width exceeds 2000, its frame count
    // comes from c.Scaled instead of 3.
    const Case cases[] = {
        {"1x1", 1, 1, 0, 0, true},
        {"16x9", 16, 9, 0, 0, true},
        {"300x200 picture in a 512x256 texture", 300, 200, 512, 256, true},
        {"3840x2160", 3840, 2160, 0, 0, false},
    };
    for (const Case& k : cases)
    {
        std::unique_ptr<HostTexture> picture =
            Picture(k.width, k.height, k.hardwareWidth, k.hardwareHeight);
        FrameInput input;
        input.texture = picture.get();
        DriveFrames(c, k.width, k.height, k.width > 2000 ? c.Scaled(1, 1, 1, 2, 3) : 3,
                    k.floatTarget, input, true, k.label, &problems);
    }

    // Inputs a host may send when it has no picture: any answer but a crash,
    // and the host's state untouched. Failure answers are fine here.
    FrameInput texture0; // handle 0
    // A default FrameInput is left as it is, which this run treats as texture handle 0.
    DriveFrames(c, 32, 32, 2, true, texture0, false, "texture 0", &problems);
    FrameInput none;
    none.noInputs = true;
    DriveFrames(c, 32, 32, 2, true, none, false, "no input textures", &problems);
    FrameInput nullInput;
    nullInput.nullInput = true;
    DriveFrames(c, 32, 32, 2, true, nullInput, false, "a null input record", &problems);
    Report(c, problems);
}

// Drives one instance, created at 40x30, through thirteen times: backward steps, negatives, NaN,
// both infinities and 1e300.
void CheckTimeAndResize(CheckContext& c)
{
    std::vector<std::string> problems;
    HostScene scene;
    std::unique_ptr<HostTexture> small = Picture(40, 30);
    std::unique_ptr<HostTexture> large = Picture(96, 64);
    std::unique_ptr<HostTarget> smallTarget = HostTarget::Create(40, 30, true);
    std::unique_ptr<HostTarget> largeTarget = HostTarget::Create(96, 64, true);
    std::unique_ptr<Instance> instance = Instance::Create(c.module, {0, 0, 40, 30});
    if (!instance)
    {
        c.Fail("code 18 failed");
        return;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double times[] = {0.0, 1.0, 2.0, 1.5, 0.0, -5.0, nan, 3.0, inf, 4.0, -inf, 1e300, 5.0};
    int f = 0;
    for (double t : times)
    {
        // Frames 0-2 are small, 3-5 big, 6-8 small, 9-11 big and 12 small. The resize at f 0, 3,
        // 6, 9 and 12 sets each block's size first. At f 0 it repeats the creation size.
        const bool big = (f / 3) % 2 == 1;
        if (f % 3 == 0)
        {
            ViewportRecord viewport{0, 0, big ? 96u : 40u, big ? 64u : 30u};
            std::uint64_t answer = 0;
            CheckedCall("code 23", &problems, [&] { answer = instance->Resize(viewport); });
            if (answer != kSuccess)
                problems.push_back("code 23 to " + std::to_string(viewport.width) + "x" +
                                   std::to_string(viewport.height) + " answers FF_FAIL");
        }
        // The time is set after any resize, and every frame must still succeed, including those at
        // NaN or infinity.
        instance->SetTime(t);
        FrameInput input;
        input.texture = big ? large.get() : small.get();
        const std::string label = "frame " + std::to_string(f) + " at time " + std::to_string(t);
        // The target and picture follow the same big flag, so both match the viewport just set.
        const std::uint64_t answer = CheckedFrame(*instance, big ? *largeTarget : *smallTarget,
                                                  scene, f % 2, input, true, label, &problems);
        if (answer != kSuccess) problems.push_back(label + ": code 17 answers FF_FAIL");
        ++f;
    }
    CheckedCall("code 19", &problems, [&] { instance->Deinstantiate(); });
    Report(c, problems);
}

void CheckLifecycle(CheckContext& c)
{
    const int cycles = c.Scaled(3, 6, 12, 100, 1000);
    std::vector<std::string> problems;
    HostScene scene;
    std::unique_ptr<HostTexture> picture = Picture(48, 32);
    std::unique_ptr<HostTarget> target = HostTarget::Create(48, 32, true);
    FrameInput input;
    input.texture = picture.get();

    // Each cycle creates an instance, draws two frames and deinstantiates. Pixels are checked only
    // on the second frame, and only when checkPixels is set.
    auto cycle = [&](int index, bool checkPixels)
    {
        std::unique_ptr<Instance> instance = Instance::Create(c.module, {0, 0, 48, 32});
        if (!instance)
        {
            problems.push_back("cycle " + std::to_string(index) + ": code 18 failed");
            return;
        }
        for (int f = 0; f < 2; ++f)
        {
            instance->SetTime(index + f / 60.0);
            CheckedFrame(*instance, *target, scene, f, input, checkPixels && f == 1,
                         "cycle " + std::to_string(index) + ", frame " + std::to_string(f),
                         &problems);
        }
        instance->Deinstantiate();
    };

    // The first cycle may fill process-wide caches (compiled programs, shared
    // targets); objects that outlive it are counted as the baseline.
    cycle(0, true);
    // The census is taken after cycle 0, so objects that cycle 0 left behind are not counted as
    // growth.
    const glprobe::GLCensus before = glprobe::GLCensus::Take();
    // Stops early at 20 problems. Pixels are checked on cycles 1, 17, 33 and so on.
    for (int i = 1; i <= cycles && problems.size() < 20; ++i)
    {
        c.Progress(i - 1, cycles, "cycles");
        cycle(i, i % 16 == 1);
    }
    // An empty string from GrowthSince means nothing grew; otherwise its text goes into the
    // message.
    const std::string growth = glprobe::GLCensus::Take().GrowthSince(before);
    if (!growth.empty())
        problems.push_back(std::to_string(cycles) + " cycles left " + growth +
                           " behind in the host's context");

    // Two instances alive together, destroyed in creation order.
    {
        const glprobe::GLCensus twoBefore = glprobe::GLCensus::Take();
        std::unique_ptr<Instance> a = Instance::Create(c.module, {0, 0, 48, 32});
        std::unique_ptr<Instance> b = Instance::Create(c.module, {0, 0, 48, 32});
        if (!a || !b) problems.push_back("two instances at once: code 18 failed");
        if (a && b)
        {
            CheckedFrame(*a, *target, scene, 0, input, true, "first of two", &problems);
            CheckedFrame(*b, *target, scene, 1, input, true, "second of two", &problems);
            // b is drawn after a is deinstantiated, to show b still works alone.
            a->Deinstantiate();
            CheckedFrame(*b, *target, scene, 0, input, true,
                         "second of two after the first is gone", &problems);
        }
        // Both objects are destroyed before the census, so whatever their destructors release is
        // not counted.
        a.reset();
        b.reset();
        const std::string left = glprobe::GLCensus::Take().GrowthSince(twoBefore);
        if (!left.empty()) problems.push_back("two instances left " + left + " behind");
    }
    Report(c, problems);
}

void CheckTwoContexts(CheckContext& c)
{
    std::vector<std::string> problems;
    std::string error;
    // The second context is made only if the first exists. error holds the message from whichever
    // attempt failed.
    std::unique_ptr<EglContext> first = EglContext::Create({}, &error);
    std::unique_ptr<EglContext> second = first ? EglContext::Create({}, &error) : nullptr;
    if (!first || !second)
    {
        c.Fail("the host could not make two GL contexts: " + error);
        return;
    }

    struct Side
    {
        EglContext* context;
        std::unique_ptr<HostScene> scene;
        std::unique_ptr<HostTexture> picture;
        std::unique_ptr<HostTarget> target;
        std::unique_ptr<Instance> instance;
        glprobe::GLCensus census;
    };
    // Each side owns its context's scene, picture, target and instance. All of them are made while
    // that context is current.
    Side sides[2] = {{first.get(), {}, {}, {}, {}, {}}, {second.get(), {}, {}, {}, {}, {}}};
    const std::uint32_t sizes[2][2] = {{64, 36}, {50, 50}};
    for (int s = 0; s < 2; ++s)
    {
        Side& side = sides[s];
        side.context->MakeCurrent();
        side.census = glprobe::GLCensus::Take();
        side.scene = std::make_unique<HostScene>();
        side.picture = Picture(sizes[s][0], sizes[s][1]);
        side.target = HostTarget::Create(sizes[s][0], sizes[s][1], true);
        side.instance = Instance::Create(c.module, {0, 0, sizes[s][0], sizes[s][1]});
        if (!side.instance)
            problems.push_back("context " + std::to_string(s + 1) + ": code 18 failed");
    }
    const int frames = c.Scaled(2, 3, 4, 10, 30);
    // Frames interleave: context 1 draws frame f, then context 2, with the current context
    // switched before each call.
    for (int f = 0; f < frames; ++f)
        for (int s = 0; s < 2; ++s)
        {
            Side& side = sides[s];
            if (!side.instance) continue;
            side.context->MakeCurrent();
            side.instance->SetTime(f / 30.0);
            FrameInput input;
            input.texture = side.picture.get();
            const std::string label =
                "context " + std::to_string(s + 1) + ", frame " + std::to_string(f);
            if (CheckedFrame(*side.instance, *side.target, *side.scene, f % 2, input, true, label,
                             &problems) != kSuccess)
                problems.push_back(label + ": code 17 answers FF_FAIL");
        }
    // The second context goes away first; the first must keep working.
    for (int s = 1; s >= 0; --s)
    {
        Side& side = sides[s];
        // Each side is torn down with its own context current. Side 2 goes first, so its context
        // can be destroyed while the first still holds its instance.
        side.context->MakeCurrent();
        if (side.instance)
            CheckedCall("context " + std::to_string(s + 1) + ": code 19", &problems,
                        [&] { side.instance->Deinstantiate(); });
        side.target.reset();
        side.picture.reset();
        side.scene.reset();
        if (s == 1)
        {
            // After the second context is destroyed, a fresh instance in the first context must
            // both be created and draw successfully.
            second.reset();
            first->MakeCurrent();
            std::unique_ptr<HostTexture> picture = Picture(64, 36);
            FrameInput input;
            input.texture = picture.get();
            HostScene scene;
            std::unique_ptr<HostTarget> target = HostTarget::Create(64, 36, true);
            std::unique_ptr<Instance> late = Instance::Create(c.module, {0, 0, 64, 36});
            if (!late)
                problems.push_back("after the second context is gone: code 18 failed");
            else if (CheckedFrame(*late, *target, scene, 0, input, true,
                                  "after the second context is gone", &problems) != kSuccess)
                problems.push_back("after the second context is gone: code 17 answers FF_FAIL");
        }
    }
    Report(c, problems);
}

void CheckThreads(CheckContext& c)
{
    const int frames = c.Scaled(4, 8, 12, 30, 100);
    std::mutex lock;
    std::vector<std::string> problems;
    // Each worker makes its own context and host objects and collects messages in mine. The shared
    // vector is touched only under the lock at the end.
    auto worker = [&](int index)
    {
        std::vector<std::string> mine;
        std::string error;
        std::unique_ptr<EglContext> context = EglContext::Create({}, &error);
        if (!context)
        {
            mine.push_back("thread " + std::to_string(index) + ": no GL context: " + error);
        }
        else
        {
            // Thread 0 uses 64x40 and thread 1 uses 40x64, so the two threads draw at different
            // sizes.
            const std::uint32_t w = index == 0 ? 64 : 40, h = index == 0 ? 40 : 64;
            HostScene scene;
            std::unique_ptr<HostTexture> picture = Picture(w, h);
            std::unique_ptr<HostTarget> target = HostTarget::Create(w, h, true);
            for (int round = 0; round < 2; ++round)
            {
                std::unique_ptr<Instance> instance = Instance::Create(c.module, {0, 0, w, h});
                if (!instance)
                {
                    mine.push_back("thread " + std::to_string(index) + ": code 18 failed");
                    break;
                }
                for (int f = 0; f < frames; ++f)
                {
                    // Only thread 0 reports progress, counting 2 * frames steps over both rounds.
                    if (index == 0) c.Progress(round * frames + f, 2 * frames, "frames");
                    instance->SetTime(f / 60.0);
                    // The first argument rises by 1 from 100 each frame. The second cycles through
                    // 0, 0.25, 0.5 and 0.75.
                    instance->SetBeatInfo(100.0f + f, float(f % 4) / 4.0f);
                    FrameInput input;
                    input.texture = picture.get();
                    const std::string label = "thread " + std::to_string(index) + ", round " +
                                              std::to_string(round) + ", frame " +
                                              std::to_string(f);
                    // Pixels are checked on frames 3, 7, 11 and so on.
                    if (CheckedFrame(*instance, *target, scene, f % 2, input, f % 4 == 3, label,
                                     &mine) != kSuccess)
                        mine.push_back(label + ": code 17 answers FF_FAIL");
                }
                instance->Deinstantiate();
            }
            // Released while the thread's context still exists; the context is destroyed when the
            // block ends.
            target.reset();
            picture.reset();
        }
        std::lock_guard<std::mutex> guard(lock);
        problems.insert(problems.end(), mine.begin(), mine.end());
    };
    // The validator's own context is released while the threads run, as a
    // host with one render thread per output would have it.
    EglContext::ReleaseCurrent();
    // Both threads start before either is joined, so they run at once. Report runs on the calling
    // thread only after both finish.
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    Report(c, problems);
}

} // namespace ffglvalidate
