#pragma once
// The panel at the window's right: the module's name, the message box, the
// toolbar (transport, captures, presets: always in view) and the tabs
// (Parameters, Host, Stats). What the user does there acts at once, through
// the parts of App that own it.
//
// Thread: the window's thread, inside an ImGui frame, the window's GL
// context current (a button may save a still or load a preset).

#include "tools/preview/PanelLayout.h"

#include <string>

namespace ffglpreview
{

struct App;

// The panel's own fields and what it drew last.
struct PanelState
{
    ControlTracker controls;
    std::string filter;            // the Parameters tab's filter
    int sizeField[2] = {640, 360}; // the Host tab's render size, applied by its button
};

// Draws the panel along the right edge of a windowW x windowH window.
void DrawPanel(App& app, int windowW, int windowH);

} // namespace ffglpreview
