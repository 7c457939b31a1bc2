/*
 * Drains SDL's event queue once a frame. Dropped files are handled here and never reach ImGui;
 * every other event goes to ImGui first and then, for keys while no text field has focus, to the
 * preview's shortcuts. A quit or a close is only noted, so the rest of the queue is still handled.
 */
#include "tools/preview/WindowEvents.h"

#include "tools/preview/App.h"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <filesystem>

namespace ffglpreview
{

namespace
{

namespace fs = std::filesystem;

void Dropped(App& app, const std::string& path)
{
    // A file over a file field goes to that parameter; a preset is loaded;
    // anything else becomes the input.
    int mx = 0, my = 0;
    // The pointer's position in window pixels, tested against the file boxes the panel recorded.
    SDL_GetMouseState(&mx, &my);
    for (const auto& [index, box] : app.panel.controls.fileBoxes)
    {
        if (box.Contains(ImVec2(float(mx), float(my))))
        {
            app.slot.SetText(index, path);
            app.messages.Say(app.slot.Params()[index].info.displayName + ": " + path, false);
            return;
        }
    }
    // Only an exact ".json" extension is read as a preset; any other file becomes the input.
    if (fs::path(path).extension() == ".json")
        LoadPresetFile(app, path);
    else
        OpenInput(app, path);
}

} // namespace

bool HandleEvents(App& app)
{
    SDL_Event ev;
    bool quit = false;
    while (SDL_PollEvent(&ev))
    {
        if (ev.type == SDL_DROPFILE)
        {
            const std::string path = ev.drop.file ? ev.drop.file : "";
            // SDL allocates the dropped name; it is copied and freed before anything can return.
            SDL_free(ev.drop.file);
            if (!path.empty()) Dropped(app, path);
            continue;
        }
        ImGui_ImplSDL2_ProcessEvent(&ev);
        if (ev.type == SDL_QUIT) quit = true;
        if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
        // While a text field has focus, keys such as space and S type into it instead of acting on
        // the preview.
        if (ev.type == SDL_KEYDOWN && !ImGui::GetIO().WantTextInput)
        {
            // KMOD_CTRL covers either Ctrl key.
            const bool ctrl = (ev.key.keysym.mod & KMOD_CTRL) != 0;
            switch (ev.key.keysym.sym)
            {
            case SDLK_SPACE:
                app.clock.playing = !app.clock.playing;
                break;
            case SDLK_RIGHT:
                app.clock.stepOnce = true;
                break;
            case SDLK_F12:
                SaveStill(app, NextCaptureName(app.capture, "still", "png"));
                break;
            case SDLK_s:
                if (ctrl) SavePresetFile(app);
                break;
            case SDLK_o:
                if (ctrl) LoadTypedOrNewestPreset(app);
                break;
            default:
                break;
            }
        }
    }
    // The quit is answered only after the whole queue is drained, so no event of this frame is
    // left behind.
    return !quit;
}

} // namespace ffglpreview
