// A steady frame of the real module makes no heap allocation: once an
// instance has drawn a few frames at fixed parameters (its programs, targets
// and variants made), the frame call allocates nothing, whatever layers are
// on. This program replaces the global operator new, which the module's own
// C++ code reaches through the dynamic linker, and counts the calls made
// while a frame call runs on this thread.
//
// The exceptions are two checks on disk that allocate their paths: every two
// seconds the brand logo's rule looks for a new or changed logo file, and
// every three the diagnostics look for their switch file. So the test allows
// that many allocating frames for the time it ran, and fails when frames
// allocate as a habit.
//
// FX_ALLOC_TRACE=1 prints a stack at each counted allocation, to find it.

#include "platform/GLLoader.h"
#include "tests/support/ModuleParams.h"
#include "tools/host/EglContext.h"
#include "tools/host/HostGL.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"

#include <GL/glew.h>
#include <execinfo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Counting is per thread: llvmpipe's own threads and gtest stay out of it.
thread_local bool tCounting = false;
std::atomic<long> gCounted{0};
const bool kTrace = std::getenv("FX_ALLOC_TRACE") != nullptr;

void* Allocate(std::size_t size, std::size_t align)
{
    if (tCounting)
    {
        gCounted.fetch_add(1, std::memory_order_relaxed);
        if (kTrace)
        {
            tCounting = false;
            void* frames[32];
            const int n = backtrace(frames, 32);
            backtrace_symbols_fd(frames, n, 2);
            tCounting = true;
        }
    }
    void* p = align > alignof(std::max_align_t)
                  ? std::aligned_alloc(align, (size + align - 1) / align * align)
                  : std::malloc(size ? size : 1);
    return p;
}

} // namespace

// The replacements allocate with malloc and aligned_alloc, so free is the
// matching release; GCC sees only the operator names where it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size)
{
    if (void* p = Allocate(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = Allocate(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align)
{
    if (void* p = Allocate(size, static_cast<std::size_t>(align))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    if (void* p = Allocate(size, static_cast<std::size_t>(align))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, 0);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

namespace
{

using Settings = std::vector<std::pair<const char*, float>>;

struct Case
{
    const char* name;
    Settings settings;
};

class FrameAlloc : public ::testing::TestWithParam<Case>
{
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        context_ = standin::EglContext::Create({}, &error);
        ASSERT_TRUE(context_) << error;
        ASSERT_TRUE(standin::LoadHostGL(&error)) << error;
        ASSERT_TRUE(platform::LoadGLEntryPoints());
        module_ = standin::Module::Load(NUV_EFFECT_MODULE, &error);
        ASSERT_TRUE(module_) << error;
        ASSERT_EQ(module_->Initialise(), standin::kSuccess);
    }
    static void TearDownTestSuite()
    {
        if (module_) module_->Deinitialise();
        module_.reset();
        context_.reset();
    }

    static inline std::unique_ptr<standin::EglContext> context_;
    static inline std::unique_ptr<standin::Module> module_;
};

// A round person on transparent black, so every layer has a body to work on.
std::vector<std::uint8_t> Person(std::uint32_t w, std::uint32_t h)
{
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4, 0);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
        {
            const float dx = (float(x) - 0.5f * w) / (0.3f * h);
            const float dy = (float(y) - 0.5f * h) / (0.4f * h);
            if (dx * dx + dy * dy > 1.0f) continue;
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            p[0] = 200;
            p[1] = std::uint8_t(x * 255 / w);
            p[2] = 90;
            p[3] = 255;
        }
    return px;
}

TEST_P(FrameAlloc, SteadyFramesAllocateNothing)
{
    const std::uint32_t w = 320, h = 180;
    auto inst = standin::Instance::Create(*module_, {0, 0, w, h});
    ASSERT_TRUE(inst);
    for (const auto& [name, value] : GetParam().settings)
        ASSERT_EQ(inst->SetParam(probe::ParamIndex(*module_, name), value), standin::kSuccess)
            << name;
    const std::vector<std::uint8_t> picture = Person(w, h);
    auto input = standin::HostTexture::FromRGBA8(picture.data(), w, h);
    auto target = standin::HostTarget::Create(w, h);
    ASSERT_TRUE(input && target);

    // The host's side of the frame call is made once, outside the count.
    standin::TextureRecord record = input->Record();
    standin::TextureRecord* inputs[1] = {&record};
    standin::ProcessRecord process{1, inputs, target->FBO()};
    glBindFramebuffer(GL_FRAMEBUFFER, target->FBO());
    glViewport(0, 0, GLsizei(w), GLsizei(h));

    double t = 5.0;
    for (int f = 0; f < 6; ++f)
    {
        inst->SetTime(t += 1.0 / 30.0);
        ASSERT_EQ(inst->Process(process), standin::kSuccess);
    }
    const int kFrames = 8;
    int allocating = 0;
    long total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f)
    {
        inst->SetTime(t += 1.0 / 30.0);
        gCounted = 0;
        tCounting = true;
        const std::uint64_t answer = inst->Process(process);
        tCounting = false;
        ASSERT_EQ(answer, standin::kSuccess);
        total += gCounted.load();
        if (gCounted.load() > 0) ++allocating;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const int allowed = std::min(kFrames - 1, 2 + static_cast<int>(seconds / 2.0) +
                                                  static_cast<int>(seconds / 3.0));
    EXPECT_LE(allocating, allowed)
        << total << " heap allocations in " << allocating << " of " << kFrames
        << " steady frames over " << seconds << " s (FX_ALLOC_TRACE=1 prints where)";
}

INSTANTIATE_TEST_SUITE_P(
    Looks, FrameAlloc,
    ::testing::Values(Case{"defaults", {}},
                      Case{
                          "layers_off",
                          {{"Cursors", 0.0f}, {"Windows", 0.0f}, {"Drag", 0.0f}, {"Blocks", 0.0f}}},
                      Case{"debris", {{"Material", 1.0f}, {"Debris", 0.35f}}},
                      Case{"studio3d_reveal_half",
                           {{"Studio_3D", 0.5f}, {"Motion_Mode", 1.0f}, {"Render_Scale", 3.0f}}}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

} // namespace
