// Times, at 1280x720 in libobs with its OpenGL back end (on Xvfb):
//   copy     the image source drawn alone: one textured copy of the frame
//   filter   the source through the filter with a copy module
//   product  the source through the filter with the product module
// Each is the mean of --frames frames (default 10) after 5 unmeasured ones,
// drawn into an sRGB target as OBS draws a source for a scene, with one
// read-back at the end so the GPU's work is inside the time. The three are
// timed in turn, --rounds times (default 5), and each keeps its fastest
// round: on a shared machine the slow rounds are other people's work.
//
// The filter's cost (drawing the source into a texture, the flip into the
// module's input, the hand-over with OBS's GL state kept, drawing the module's
// picture back) is filter - copy; it includes the copy module's own pass, so
// it is an upper bound. The product module's frame beyond a copy module is
// product - filter. Both as ratios to the copy pass in the same run, so the
// figures carry from machine to machine better than milliseconds.
#include "tests/support/Xvfb.h"
#include "tools/render/Image.h"

#include <X11/Xlib.h>
#include <obs-nix-platform.h>
#include <obs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

bool OpenModule(const char* path)
{
    obs_module_t* module = nullptr;
    const std::string data = std::filesystem::path(path).parent_path().string();
    return obs_open_module(&module, path, data.c_str()) == MODULE_SUCCESS &&
           obs_init_module(module);
}

obs_source_t* ImageSource(const std::string& path)
{
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "file", path.c_str());
    obs_source_t* source = obs_source_create_private("image_source", "bench", settings);
    obs_data_release(settings);
    return source;
}

obs_source_t* WithFilter(obs_source_t* source, const char* module)
{
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "ffgl_module", module);
    obs_source_t* filter = obs_source_create_private("nuv_ffgl2_effect", "bench", settings);
    obs_data_release(settings);
    obs_source_filter_add(source, filter);
    return filter;
}

// Mean milliseconds per frame of drawing source.
double TimeFrames(obs_source_t* source, int frames)
{
    obs_enter_graphics();
    gs_texrender_t* target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
    gs_stagesurf_t* stage = gs_stagesurface_create(kWidth, kHeight, GS_RGBA);
    auto drawOnce = [&]
    {
        gs_texrender_reset(target);
        if (!gs_texrender_begin(target, kWidth, kHeight)) return;
        vec4 clear;
        vec4_zero(&clear);
        gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
        gs_ortho(0.0f, float(kWidth), 0.0f, float(kHeight), -100.0f, 100.0f);
        obs_source_video_render(source);
        gs_texrender_end(target);
    };
    auto sync = [&]
    {
        gs_stage_texture(stage, gs_texrender_get_texture(target));
        std::uint8_t* data = nullptr;
        std::uint32_t lineSize = 0;
        if (gs_stagesurface_map(stage, &data, &lineSize)) gs_stagesurface_unmap(stage);
    };
    for (int i = 0; i < 5; ++i) drawOnce();
    sync();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) drawOnce();
    sync();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    gs_stagesurface_destroy(stage);
    gs_texrender_destroy(target);
    obs_leave_graphics();
    return ms / frames;
}

} // namespace

int main(int argc, char** argv)
{
    int frames = 10;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::string(argv[i]) == "--frames") frames = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    }

    testsupport::XvfbServer xvfb = testsupport::StartXvfb(XVFB_EXE, "1280x720x24");
    Display* display = xvfb.display.empty() ? nullptr : XOpenDisplay(nullptr);
    if (!display)
    {
        std::fprintf(stderr, "bench_obs_filter: no X display (Xvfb did not start)\n");
        return 1;
    }
    base_set_log_handler([](int, const char*, va_list, void*) {}, nullptr);
    setenv("FX_DEMO_CLOCK", "1", 1);
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(display);
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("bench_obs_filter_" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    int status = 1;
    if (obs_startup("en-US", scratch.c_str(), nullptr))
    {
        obs_video_info video = {};
        video.graphics_module = "libobs-opengl.so.1";
        video.fps_num = 30;
        video.fps_den = 1;
        video.base_width = video.output_width = kWidth;
        video.base_height = video.output_height = kHeight;
        video.output_format = VIDEO_FORMAT_RGBA;
        video.colorspace = VIDEO_CS_SRGB;
        video.range = VIDEO_RANGE_FULL;
        video.gpu_conversion = true;
        video.scale_type = OBS_SCALE_BICUBIC;
        std::string error;
        // The sample placed on a 1280x720 frame, as a file the image source reads.
        const ffglrender::Image sample = ffglrender::LoadImageFile(SAMPLE_PICTURE, &error);
        const std::string picture = (scratch / "frame.png").string();
        if (obs_reset_video(&video) == OBS_VIDEO_SUCCESS && OpenModule(OBS_IMAGE_SOURCE) &&
            OpenModule(OBS_FILTER_MODULE) && !sample.Empty() &&
            ffglrender::SavePng(
                picture, ffglrender::PlaceImage(sample, kWidth, kHeight, ffglrender::Fit::Contain),
                &error))
        {
            const std::uint64_t first = obs_get_video_frame_time();
            for (int i = 0; i < 500 && obs_get_video_frame_time() == first; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));

            obs_source_t* plain = ImageSource(picture);
            obs_source_t* copied = ImageSource(picture);
            obs_source_t* product = ImageSource(picture);
            obs_source_t* copyFilter = WithFilter(copied, COPY_MODULE);
            obs_source_t* productFilter = WithFilter(product, PRODUCT_MODULE);
            double copyMs = 1e30, filterMs = 1e30, productMs = 1e30;
            for (int round = 0; round < rounds; ++round)
            {
                copyMs = std::min(copyMs, TimeFrames(plain, frames));
                filterMs = std::min(filterMs, TimeFrames(copied, frames));
                productMs = std::min(productMs, TimeFrames(product, frames));
            }
            const double filterOwn = (filterMs - copyMs) / copyMs;
            const double moduleOwn = (productMs - filterMs) / copyMs;
            std::printf("1280x720, fastest of %d rounds of %d frames, ms per frame:\n", rounds,
                        frames);
            std::printf("  copy pass (source alone)      %8.2f\n", copyMs);
            std::printf("  filter with a copy module     %8.2f\n", filterMs);
            std::printf("  filter with the product       %8.2f\n", productMs);
            std::printf("in copy passes:\n");
            std::printf("  the filter (copy module's pass included)  %8.2f x\n", filterOwn);
            std::printf("  the product beyond a copy module          %8.2f x\n", moduleOwn);
            obs_source_release(copyFilter);
            obs_source_release(productFilter);
            obs_source_release(plain);
            obs_source_release(copied);
            obs_source_release(product);
            status = 0;
        }
        else
            std::fprintf(stderr, "bench_obs_filter: libobs did not start (%s)\n", error.c_str());
        obs_shutdown();
    }
    XCloseDisplay(display);
    testsupport::StopXvfb(xvfb);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return status;
}
