/*
 * Runs one libobs instance for the whole test program on a private Xvfb display, and gives the
 * tests helpers to make private image sources, attach the "FFGL 2 Effect" filter with JSON
 * settings, draw a source off-screen and read its pixels back, and compare two images. The global
 * environment starts Xvfb, opens the display, starts libobs with a 640 x 360 RGBA OpenGL video
 * setup, loads the image source and filter modules, then waits for OBS's graphics thread to draw a
 * frame; TearDown undoes it in reverse. Render draws the source, and optionally a second source to
 * its right, into one target and splits the read-back into one image for each.
 */
#include "tests/obs/ObsHarness.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

// Makes glcorearb.h declare GL entry points such as glGenSamplers and glBindSampler as functions.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <X11/Xlib.h>
#include <obs-nix-platform.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace obstest
{

namespace
{

class ObsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // An ASSERT inside StartXvfb only returns from that helper, so the fatal-failure check is
        // what stops SetUp.
        StartXvfb();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        // A null name opens the display named by DISPLAY.
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "no X display";
        // The effect's shader clock follows the host time, so frames compare.
        setenv("FX_DEMO_CLOCK", "1", 1);
        // The platform and display must be set before obs_startup.
        obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
        obs_set_nix_platform_display(display_);
        // A per-process config directory keeps concurrent test programs apart.
        config_ = std::filesystem::path(::testing::TempDir()) /
                  ("obs_filter_" + std::to_string(getpid()));
        std::filesystem::create_directories(config_);
        ASSERT_TRUE(obs_startup("en-US", config_.c_str(), nullptr));

        obs_video_info video = {};
        video.graphics_module = "libobs-opengl.so.1";
        video.fps_num = 30;
        video.fps_den = 1;
        video.base_width = video.output_width = 640;
        video.base_height = video.output_height = 360;
        video.output_format = VIDEO_FORMAT_RGBA;
        video.colorspace = VIDEO_CS_SRGB;
        video.range = VIDEO_RANGE_FULL;
        // The remaining fields of video are left at zero by its initialiser.
        video.gpu_conversion = true;
        video.scale_type = OBS_SCALE_BICUBIC;
        ASSERT_EQ(obs_reset_video(&video), OBS_VIDEO_SUCCESS);

        OpenModule(OBS_IMAGE_SOURCE);
        // OpenModule returns only from itself on failure, hence the check after both calls.
        OpenModule(OBS_FILTER_MODULE);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        // Until OBS's graphics thread has drawn a frame, drawing from another
        // thread can find its state half set up.
        const std::uint64_t first = obs_get_video_frame_time();
        // Waits at most 500 x 10 ms for the frame time to change.
        for (int i = 0; i < 500 && obs_get_video_frame_time() == first; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(obs_get_video_frame_time(), first) << "OBS drew no frame";
    }

    void TearDown() override
    {
        obs_shutdown();
        if (display_) XCloseDisplay(display_);
        testsupport::StopXvfb(xvfb_);
        std::error_code ignored;
        // The error_code form means a failed removal does not throw during teardown.
        std::filesystem::remove_all(config_, ignored);
    }

private:
    void StartXvfb()
    {
        xvfb_ = testsupport::StartXvfb(XVFB_EXE, "1280x720x24");
        ASSERT_FALSE(xvfb_.display.empty()) << "Xvfb did not start";
    }

    static void OpenModule(const char* path)
    {
        obs_module_t* module = nullptr;
        // A module's data directory is the directory it sits in.
        const std::string data = std::filesystem::path(path).parent_path().string();
        ASSERT_EQ(obs_open_module(&module, path, data.c_str()), MODULE_SUCCESS) << path;
        ASSERT_TRUE(obs_init_module(module)) << path;
    }

    Display* display_ = nullptr;
    testsupport::XvfbServer xvfb_;
    std::filesystem::path config_;
};

// Reads the texture back, rows as OBS keeps them (top row first).
ffglrender::Image ReadBack(gs_texture_t* texture, std::uint32_t width, std::uint32_t height)
{
    ffglrender::Image image = ffglrender::Image::Make(int(width), int(height));
    // The texture is copied to a staging surface, which is then mapped for CPU reads.
    gs_stagesurf_t* stage = gs_stagesurface_create(width, height, GS_RGBA);
    gs_stage_texture(stage, texture);
    std::uint8_t* data = nullptr;
    std::uint32_t lineSize = 0;
    if (gs_stagesurface_map(stage, &data, &lineSize))
    {
        for (std::uint32_t y = 0; y < height; ++y)
            std::copy(data + y * lineSize, data + y * lineSize + width * 4, image.Pixel(0, int(y)));
        gs_stagesurface_unmap(stage);
    }
    gs_stagesurface_destroy(stage);
    return image;
}

} // namespace

void InstallEnvironment()
{
    // The static flag adds the environment once however often this is called; gtest owns the
    // object it is given.
    static bool installed = false;
    if (!installed) ::testing::AddGlobalTestEnvironment(new ObsEnvironment);
    installed = true;
}

obs_source_t* MakeImageSource(const std::string& path, const char* name)
{
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "file", path.c_str());
    // The settings reference is released once the source has been created from it.
    obs_source_t* source = obs_source_create_private("image_source", name, settings);
    obs_data_release(settings);
    return source;
}

obs_source_t* AddFilter(obs_source_t* source, const std::string& module, const std::string& json)
{
    obs_data_t* settings = obs_data_create_from_json(json.c_str());
    // The module path is set after parsing, so it overrides any "ffgl_module" in the JSON.
    obs_data_set_string(settings, "ffgl_module", module.c_str());
    obs_source_t* filter = obs_source_create_private("nuv_ffgl2_effect", "FFGL 2 Effect", settings);
    obs_data_release(settings);
    // The filter is attached only when it was created; a null return means creation failed.
    if (filter) obs_source_filter_add(source, filter);
    return filter;
}

ffglrender::Image Render(obs_source_t* source, obs_source_t* drawnAfter, ffglrender::Image* after,
                         bool withSamplers)
{
    const std::uint32_t width = obs_source_get_width(source);
    const std::uint32_t height = obs_source_get_height(source);
    const std::uint32_t afterWidth = drawnAfter ? obs_source_get_width(drawnAfter) : 0;
    const std::uint32_t afterHeight = drawnAfter ? obs_source_get_height(drawnAfter) : 0;
    const std::uint32_t totalWidth = width + afterWidth;
    const std::uint32_t totalHeight = std::max(height, afterHeight);
    // If both sizes are zero, for example when an image did not load, an empty image is returned
    // and nothing is drawn.
    if (totalWidth == 0 || totalHeight == 0) return {};

    obs_enter_graphics();
    gs_texrender_t* target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
    ffglrender::Image all;
    if (gs_texrender_begin(target, totalWidth, totalHeight))
    {
        vec4 clear;
        vec4_zero(&clear);
        // The target starts as transparent black, so any pixel the source leaves undrawn reads as
        // 0.
        gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
        // Top at 0 and bottom at the height, so row 0 of the target is the top of the picture.
        gs_ortho(0.0f, float(totalWidth), 0.0f, float(totalHeight), -100.0f, 100.0f);
        gs_blend_state_push();
        // ONE and ZERO write the source's colour and alpha as they are instead of blending them
        // over the cleared target.
        gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
        // Bound straight through GL: libobs unbinds its own after each draw,
        // so this plays a host (or an OBS path) that leaves one bound.
        GLuint sampler = 0;
        if (withSamplers)
        {
            glGenSamplers(1, &sampler);
            for (GLuint unit = 0; unit < 8; ++unit) glBindSampler(unit, sampler);
        }
        obs_source_video_render(source);
        // Unbound and deleted only when it was created, after the filtered source has drawn.
        if (sampler)
        {
            for (GLuint unit = 0; unit < 8; ++unit) glBindSampler(unit, 0);
            glDeleteSamplers(1, &sampler);
        }
        if (drawnAfter)
        {
            gs_matrix_push();
            // Shifts the second source right by the first one's width, so the two never overlap.
            gs_matrix_translate3f(float(width), 0.0f, 0.0f);
            obs_source_video_render(drawnAfter);
            gs_matrix_pop();
        }
        gs_blend_state_pop();
        gs_texrender_end(target);
        all = ReadBack(gs_texrender_get_texture(target), totalWidth, totalHeight);
    }
    gs_texrender_destroy(target);
    obs_leave_graphics();

    if (all.Empty()) return all;
    // Splits the read-back: the first width columns are the source's, the rest belong to the
    // second source.
    ffglrender::Image own = ffglrender::Image::Make(int(width), int(height));
    for (std::uint32_t y = 0; y < height; ++y)
        std::copy(all.Pixel(0, int(y)), all.Pixel(0, int(y)) + width * 4, own.Pixel(0, int(y)));
    if (after)
    {
        *after = ffglrender::Image::Make(int(afterWidth), int(afterHeight));
        for (std::uint32_t y = 0; y < afterHeight; ++y)
            std::copy(all.Pixel(int(width), int(y)), all.Pixel(int(width), int(y)) + afterWidth * 4,
                      after->Pixel(0, int(y)));
    }
    return own;
}

double ShareWithin(const ffglrender::Image& a, const ffglrender::Image& b, int tolerance,
                   int* worst)
{
    // Images of different sizes, or empty ones, share nothing and give 0.
    if (a.width != b.width || a.height != b.height || a.Empty()) return 0.0;
    std::size_t good = 0;
    int largest = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
    {
        int pixelWorst = 0;
        // A pixel counts by its worst channel: (10, 12, 10, 10) against (10, 10, 10, 10) differs
        // by 2.
        for (int c = 0; c < 4; ++c)
            pixelWorst = std::max(pixelWorst, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
        largest = std::max(largest, pixelWorst);
        if (pixelWorst <= tolerance) ++good;
    }
    if (worst) *worst = largest;
    // The result is the fraction of pixels within tolerance: 1.0 means all of them.
    return double(good) / double(a.rgba.size() / 4);
}

} // namespace obstest
