/*
 * Runs the preview window: sets up SDL, an OpenGL 4.1 core context, ImGui and the module, then
 * loops once per frame. Each frame replays script events, handles window events, polls for a
 * module reload, advances the host clock, runs the module and draws the output beside the panel.
 * In order (a fixed frame count), time comes from the frame index and the loop ends after the last
 * frame, writing the still, screenshot or preset that was asked for. Shutdown releases the GL
 * objects, ImGui and then the module while the context is still current.
 */
#include "tools/preview/Preview.h"

#include "platform/Environment.h"
#include "tools/host/HostGL.h"
#include "tools/preview/App.h"
#include "tools/preview/EventReplay.h"
#include "tools/preview/EventScript.h"
#include "tools/preview/WindowEvents.h"
#include "tools/render/Render.h"

#include <GL/glew.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace ffglpreview
{

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void LoadModule(App& app, const std::string& given)
{
    std::string error;
    const std::string path = ffglrender::ResolveModulePath(given, &error);
    // On failure, the slot's state and the capture stem are left as they were, and only the error
    // is reported.
    if (path.empty() || !app.slot.Load(path, app.output.width, app.output.height, &error))
    {
        app.messages.Say(error, true);
        return;
    }
    // Captures and numbered presets are named after the module's ID.
    app.capture.stem = CaptureStem(app.slot.Info().id);
}

// One frame of the module at the host clock's time: the input's frame in,
// the module's frame timed, and the output recorded while a recording runs.
// Paused, the module is not asked again (the last output stays), unless
// stepped or in order.
void RunEffect(App& app, long frameIndex)
{
    app.clock.frameIndex = frameIndex;
    double t = app.clock.hostTime;
    if (app.Ordered())
        t = app.clock.hostTime = double(frameIndex) / app.clock.fps; // as ffglrender's clock
    TakeInputFrame(app, frameIndex, t);
    // With no input frame or no module, nothing is drawn and the last output stays.
    if (!app.input.texture || !app.slot.Loaded()) return;
    if (!app.clock.playing && !app.clock.stepOnce && app.output.drawn && !app.Ordered()) return;

    ffglrender::FfglInstance* instance = app.slot.Instance();
    instance->SetTime(app.options.startTime + t);
    // Beat phase as a fraction of a four-beat bar: t × tempo / 60 beats, divided by 4. For
    // example, at 120 beats per minute and t = 1 s, that is 2 beats, a phase of 0.5.
    const double phase = t * double(app.clock.tempo) / 60.0 / 4.0;
    instance->SetBeat(app.clock.tempo, float(phase - std::floor(phase)));
    app.output.target->Clear(0, 0, 0, 0);

    const bool timing = app.stats.StartGpuTimer();
    const auto c0 = Clock::now();
    const bool ok = instance->Process(*app.input.texture, *app.output.target);
    // When benchmarking, glFinish waits for the GPU, so the CPU time covers the module's GPU work
    // and not just its submission.
    if (app.options.bench) glFinish();
    const float cpu = std::chrono::duration<float, std::milli>(Clock::now() - c0).count();
    app.stats.EndFrame(timing, cpu);
    if (app.options.bench) app.bench.moduleMs.push_back(double(cpu));
    // AfterFrame runs even when Process failed.
    app.slot.AfterFrame();
    if (!ok)
    {
        // A repeated failure is reported only if the last kept message is not already a draw
        // failure, so a module that fails every frame does not flood the messages.
        if (!app.output.drawn || app.messages.kept.empty() ||
            app.messages.kept.back().find("failed to draw") == std::string::npos)
            app.messages.Say("the module failed to draw frame " + std::to_string(frameIndex), true);
        return;
    }
    app.output.drawn = true;
    if (app.capture.recording) RecordFrame(app);
}

// The window: the output in the area left of the panel, then the panel.
void DrawWindow(App& app)
{
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(app.window, &w, &h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    glClearColor(0.08f, 0.08f, 0.09f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The output gets what the panel leaves, but at least 1 pixel even when the panel is wider
    // than the window.
    const int areaW = std::max(1, w - int(PanelWidth(w)));
    app.output.Draw(areaW, h);
    // The viewport is set again to the whole drawable before ImGui draws, after the output has
    // drawn into its area.
    glViewport(0, 0, w, h);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    DrawPanel(app, w, h);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// What the command line asked to be written at the end of a --frames run.
void WriteRequested(App& app)
{
    const PreviewOptions& o = app.options;
    if (!o.still.empty())
    {
        if (app.output.drawn)
            SaveStill(app, o.still);
        else
            app.messages.Say("no output to write to " + o.still, true);
    }
    if (!o.screenshot.empty() && SaveScreenshot(app, o.screenshot))
        app.messages.Say("saved " + o.screenshot, false);
    if (!o.savePreset.empty())
    {
        // Named on the command line: replaced if it is there, and said so.
        app.presets.field = o.savePreset;
        // replace is true, so a file already at that name is written over without the wait that a
        // button save gets.
        SavePresetFile(app, true);
    }
}

} // namespace

int RunPreview(const PreviewOptions& o)
{
    App app;
    app.options = o;
    // A size of zero or less on the command line falls back to 640×360, and the Host tab's size
    // field starts from the size chosen.
    app.output.width = o.width > 0 ? o.width : 640;
    app.output.height = o.height > 0 ? o.height : 360;
    app.panel.sizeField[0] = app.output.width;
    app.panel.sizeField[1] = app.output.height;
    app.clock.fps = o.fps > 0 ? o.fps : 30.0;
    app.clock.tempo = o.tempo;
    std::vector<ScriptEvent> script;
    std::string error;
    if (!ParseEvents(o.events, &script, &error))
    {
        std::fprintf(stderr, "ffglpreview: error: %s\n", error.c_str());
        // A malformed event script exits with status 2 before any window is opened.
        return 2;
    }
    // Control boxes are recorded only when a script runs, because only replayed events read them.
    app.panel.controls.trackAll = !script.empty();

    // The module follows the host clock, so pause and step hold it still.
    platform::SetEnvironmentDefault("FX_DEMO_CLOCK", "1");

    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr,
                     "ffglpreview: error: cannot open a window: %s\n"
                     "  It needs a display; without one run it under a virtual X server, e.g.\n"
                     "  xvfb-run -s '-screen 0 1280x720x24' ffglpreview --frames 60 "
                     "--screenshot shot.png\n",
                     SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    app.window =
        SDL_CreateWindow("ffglpreview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         o.windowWidth, o.windowHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (app.window) app.context = SDL_GL_CreateContext(app.window);
    if (!app.context || SDL_GL_MakeCurrent(app.window, app.context) != 0 ||
        !standin::LoadHostGL(&error))
    {
        std::fprintf(stderr, "ffglpreview: error: cannot make an OpenGL 4.1 core window: %s\n",
                     error.empty() ? SDL_GetError() : error.c_str());
        if (app.context) SDL_GL_DeleteContext(app.context);
        if (app.window) SDL_DestroyWindow(app.window);
        SDL_Quit();
        return 1;
    }
    // In order, no vsync, so frames run as fast as they can be drawn; otherwise swaps wait for the
    // display.
    SDL_GL_SetSwapInterval(app.Ordered() ? 0 : 1);
    // Without a window manager (a bare X server) nobody else gives the new
    // window the keyboard, and the panel follows the pointer only in a
    // window that has it.
    SDL_SetWindowInputFocus(app.window);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // A null IniFilename stops ImGui from reading or writing its layout file.
    ImGui::GetIO().IniFilename = nullptr; // no layout file left in the user's folder
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(app.window, app.context);
    ImGui_ImplOpenGL3_Init("#version 410 core");

    int status = 0;
    {
        // If the view or the target cannot be made, status becomes 1 and the frame loop never
        // runs, though the module is still loaded and released.
        if (!app.output.view.Create(&error) || !app.output.MakeTarget(&error))
        {
            std::fprintf(stderr, "ffglpreview: error: %s\n", error.c_str());
            status = 1;
        }
        app.stats.CreateQueries();

        LoadModule(app, o.module);
        if (!o.preset.empty()) LoadPresetFile(app, o.preset);
        if (!o.params.empty() && !app.slot.Assign(o.params, &error)) app.messages.Say(error, true);

        const std::string inputName = o.input.empty() ? DefaultInput() : o.input;
        if (!StartFeed(app, inputName, &error))
        {
            app.messages.Say(error + "; showing the test pattern instead", true);
            // The test pattern is the fallback, and its own result is not checked.
            StartFeed(app, "pattern", &error);
        }

        if (app.slot.Loaded() && app.input.feed)
            app.messages.Say("running " + app.slot.Info().name + " on " +
                                 fs::path(app.input.feed->Settings().inputName).filename().string(),
                             false);

        auto last = Clock::now();
        for (long frame = 0; status == 0; ++frame)
        {
            const auto loopStart = Clock::now();
            ReplayFrame(app, script, frame);
            if (!HandleEvents(app))
            {
                // Closed early (or told to stop): what was asked for is
                // still written, from the last frame drawn.
                if (app.Ordered())
                {
                    DrawWindow(app);
                    WriteRequested(app);
                }
                break;
            }

            std::string message;
            bool reloaded = false;
            if (app.slot.PollReload(&message, &reloaded))
            {
                // A message after a failed reload is reported as an error.
                app.messages.Say(message, !reloaded);
                // Captures are named after the module shown now.
                if (reloaded) app.capture.stem = CaptureStem(app.slot.Info().id);
            }

            const auto now = Clock::now();
            const double dt = std::chrono::duration<double>(now - last).count();
            last = now;
            if (!app.Ordered())
            {
                if (app.clock.playing)
                    app.clock.hostTime += std::min(dt, 0.25) * app.clock.speed;
                else if (app.clock.stepOnce)
                    app.clock.hostTime += 1.0 / app.clock.fps;
            }
            RunEffect(app, frame);
            // stepOnce is cleared after RunEffect has used it, so a step draws exactly one frame.
            app.clock.stepOnce = false;
            DrawWindow(app);

            // With o.frames of N, frames 0 to N−1 are drawn and the requested files are written
            // after the last of them is drawn.
            if (app.Ordered() && frame + 1 >= o.frames)
            {
                WriteRequested(app);
                SDL_GL_SwapWindow(app.window);
                break;
            }
            SDL_GL_SwapWindow(app.window);
            if (o.bench)
            {
                // Waits for the GPU, so each loop time includes the swap and the work behind it.
                glFinish();
                app.bench.loopMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - loopStart).count());
            }
        }
        if (o.bench) PrintBench(app.bench, app.output.width, app.output.height);
        // A recording still running is stopped through the same toggle the user presses.
        if (app.capture.recording) ToggleRecording(app);
        // In order, any error reported during the run makes the exit status 1.
        if (app.Ordered() && app.messages.hadError) status = 1;

        app.stats.ReleaseQueries();
        app.input.Release();
        app.output.Release();
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    // The module's objects go while its context is still current.
    app.slot.Release();
    SDL_GL_DeleteContext(app.context);
    SDL_DestroyWindow(app.window);
    SDL_Quit();
    return status;
}

} // namespace ffglpreview
