/*
 * Turns script events into SDL events on the window's own queue, one frame's worth per call to
 * ReplayFrame. Replay handles an event at its own frame: a key becomes a down and an up, text a
 * text-input event, wheel a vertical scroll, drop a dropped file, and a click or point a pointer
 * warp plus a motion event. A look event only prints what the panel's tracker recorded for the
 * last frame. MouseButton makes a click's press or release at wherever the pointer is now, so it
 * relies on the warp done one frame earlier.
 */
#include "tools/preview/EventReplay.h"

#include "tools/preview/App.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ffglpreview
{

namespace
{

void Replay(App& app, const ScriptEvent& e)
{
    SDL_Event ev{};
    if (e.kind == "key")
    {
        const SDL_Keycode key = SDL_GetKeyFromName(e.target.c_str());
        if (key == SDLK_UNKNOWN)
        {
            app.messages.Say("--events: no key named \"" + e.target + "\"", true);
            return;
        }
        // The down and the up are pushed together, so the key is pressed and released within the
        // same frame's event handling.
        for (const Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)})
        {
            ev = {};
            ev.type = type;
            ev.key.windowID = SDL_GetWindowID(app.window);
            ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            ev.key.keysym.sym = key;
            ev.key.keysym.scancode = SDL_GetScancodeFromKey(key);
            SDL_PushEvent(&ev);
        }
        return;
    }
    if (e.kind == "text")
    {
        ev.type = SDL_TEXTINPUT;
        ev.text.windowID = SDL_GetWindowID(app.window);
        // snprintf cuts text longer than SDL's fixed text buffer and keeps it terminated.
        std::snprintf(ev.text.text, sizeof(ev.text.text), "%s", e.target.c_str());
        SDL_PushEvent(&ev);
        return;
    }
    if (e.kind == "wheel")
    {
        ev.type = SDL_MOUSEWHEEL;
        ev.wheel.windowID = SDL_GetWindowID(app.window);
        // A target that is not a number scrolls by 0 notches.
        ev.wheel.y = int(std::strtol(e.target.c_str(), nullptr, 10));
        ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&ev);
        return;
    }
    if (e.kind == "look")
    {
        // What the last frame showed of the panel, in drawing order.
        std::string shown, clipped;
        for (const ControlTracker::Tracked& t : app.panel.controls.drawn)
        {
            if (t.shown)
                shown += (shown.empty() ? "" : " | ") + t.label +
                         (t.value.empty() ? "" : " = " + t.value);
            if (t.clipped) clipped += (clipped.empty() ? "" : " | ") + t.label;
        }
        std::fprintf(stderr, "ffglpreview: on screen: %s\n", shown.c_str());
        if (!clipped.empty()) std::fprintf(stderr, "ffglpreview: cut off: %s\n", clipped.c_str());
        return;
    }
    if (e.kind == "drop")
    {
        ev.type = SDL_DROPFILE;
        ev.drop.file = SDL_strdup(e.target.c_str()); // freed by whoever handles it
        ev.drop.windowID = SDL_GetWindowID(app.window);
        SDL_PushEvent(&ev);
        return;
    }
    // A click or the pointer alone: move there; a click's press follows.
    float x = 0, y = 0;
    // @Label looks up the box the panel recorded for that label in the last frame drawn, so a
    // control not drawn then is reported as not on screen.
    if (!e.target.empty() && e.target[0] == '@')
    {
        const auto it = app.panel.controls.boxes.find(e.target.substr(1));
        if (it == app.panel.controls.boxes.end())
        {
            app.messages.Say("--events: no control \"" + e.target.substr(1) + "\" on screen", true);
            return;
        }
        // x runs across the box by along, where 0 is the left edge and 1 the right; y is the box's
        // vertical middle. Example: a box from 100 to 300 with along 0.25 gives x = 100 + 200 *
        // 0.25 = 150.
        x = it->second.min.x + (it->second.max.x - it->second.min.x) * e.along;
        y = (it->second.min.y + it->second.max.y) * 0.5f;
    }
    else if (std::sscanf(e.target.c_str(), "%f,%f", &x, &y) != 2)
    {
        app.messages.Say("--events: \"" + e.target + "\" is neither @Label nor X,Y", true);
        return;
    }
    // The pointer goes there now; the press follows a frame later and the
    // release a frame after that, as a hand would.
    SDL_WarpMouseInWindow(app.window, int(x), int(y));
    ev.type = SDL_MOUSEMOTION;
    ev.motion.windowID = SDL_GetWindowID(app.window);
    ev.motion.x = int(x);
    ev.motion.y = int(y);
    SDL_PushEvent(&ev);
}

void MouseButton(App& app, bool down)
{
    SDL_Event ev{};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.windowID = SDL_GetWindowID(app.window);
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.button.clicks = 1;
    int x = 0, y = 0;
    // The press or release lands where the pointer is now, which is where Replay warped it one
    // frame before.
    SDL_GetMouseState(&x, &y);
    ev.button.x = x;
    ev.button.y = y;
    SDL_PushEvent(&ev);
}

} // namespace

// Every event is checked on every frame, so the script may list events in any order. A click at
// frame F moves the pointer at F, presses at F+1 and releases at F+2.
void ReplayFrame(App& app, const std::vector<ScriptEvent>& script, long frame)
{
    for (const ScriptEvent& e : script)
    {
        if (e.frame == frame) Replay(app, e);
        if (e.kind == "click" && e.frame + 1 == frame) MouseButton(app, true);
        if (e.kind == "click" && e.frame + 2 == frame) MouseButton(app, false);
    }
}

} // namespace ffglpreview
