#pragma once
// Replays a parsed --events script through SDL's own event queue, so the
// panel sees the events as it sees a hand's. A click moves the pointer at its
// frame, presses a frame later and releases a frame after that; "look"
// prints the controls the last panel showed (and those cut off) on standard
// error. A target that names no key or no control on screen is said as an
// error and the event dropped.
//
// Thread: the window's thread, at the start of a frame, before the window's
// events are handled.

#include "tools/preview/EventScript.h"

#include <vector>

namespace ffglpreview
{

struct App;

// Pushes the window events that the script has for this frame.
void ReplayFrame(App& app, const std::vector<ScriptEvent>& script, long frame);

} // namespace ffglpreview
