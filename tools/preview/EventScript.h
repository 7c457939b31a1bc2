#pragma once
// The --events script: input events a run replays through the window's own
// queue, "FRAME:KIND:ARGS;...", so that tests drive the panel as a hand does.
// Parsing is plain text work, kept apart from the window so it can be checked
// without one; EventReplay.h turns the parsed events into window events.
//
// Plain functions; any thread.

#include <string>
#include <vector>

namespace ffglpreview
{

// One input event of the script.
struct ScriptEvent
{
    long frame = 0;     // the frame whose start replays it
    std::string kind;   // click, point, wheel, look, key, text, drop
    std::string target; // "@Label" or "X,Y"; notches; key name; text; file
    float along = 0.5f; // click and point: where across the control, 0 to 1
};

// Parses the whole list into *out (appended, in the order given; empty items
// are skipped). False with a sentence in *error that quotes the item at fault
// when an item is not FRAME:KIND:ARGS, its frame is not a whole number, its
// kind is unknown or a click's place along is not a number. What a target
// names (a key, a control on screen) is checked only when it is replayed.
bool ParseEvents(const std::string& list, std::vector<ScriptEvent>* out, std::string* error);

} // namespace ffglpreview
