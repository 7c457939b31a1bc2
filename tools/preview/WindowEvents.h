#pragma once
// The window's own events, a hand's or a replayed script's: they go to the
// panel, and the keys the panel does not take act on the preview (space
// plays and pauses, right arrow steps, F12 saves a still, Ctrl+S saves a
// preset, Ctrl+O loads one). A file dropped on a file field goes to that
// parameter; a preset is loaded; anything else becomes the input.
//
// Thread: the window's thread, its GL context current, once a frame before
// the module's frame and before the panel's ImGui frame starts.

namespace ffglpreview
{

struct App;

// Handles every event queued. False when the window was closed or the
// process told to quit.
bool HandleEvents(App& app);

} // namespace ffglpreview
