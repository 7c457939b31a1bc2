#pragma once
// The preview's state, by the part that owns it: the loop in Preview.cpp,
// the panel and the window's events all work on one App.
//
// Thread: the window's thread, which has the window's GL context current from
// set-up to tear-down. Everything here that holds GL objects (the module, the
// input texture, the output, the view, the stats' queries) is made and
// released in that context, before the context goes.

#include "tools/preview/Capture.h"
#include "tools/preview/LiveInput.h"
#include "tools/preview/Messages.h"
#include "tools/preview/ModuleSlot.h"
#include "tools/preview/Output.h"
#include "tools/preview/Panel.h"
#include "tools/preview/Presets.h"
#include "tools/preview/PreviewOptions.h"
#include "tools/preview/Stats.h"

#include <SDL.h>

namespace ffglpreview
{

// The host's clock and transport, as the toolbar, the Host tab and the keys
// set them and the loop advances them.
struct HostClock
{
    double fps = 30.0;
    bool playing = true;
    bool stepOnce = false;
    float speed = 1.0f;
    double hostTime = 0.0; // seconds since the start time
    float tempo = 120.0f;
    long frameIndex = 0; // the frame being drawn
};

struct App
{
    PreviewOptions options; // the command line, as given
    // Made and destroyed by RunPreview; the context is current throughout.
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ModuleSlot slot;      // the module, its instance and its values
    LiveInput input;      // the feed and the input texture
    Output output;        // the render size, the output target and its view
    HostClock clock;      // time, tempo and transport
    Captures capture;     // capture names and the recording running
    PresetFields presets; // the preset name typed and a replace waiting
    PanelState panel;     // the panel's fields and its controls' boxes
    Messages messages;    // what was said, and whether an error was
    FrameStats stats;     // the Stats tab's figures and the GPU timer
    BenchTimes bench;     // --bench's frame times

    // A --frames run: frame i shows host time i / fps, whatever the wall
    // clock does, as ffglrender draws it.
    bool Ordered() const { return options.frames > 0; }
};

} // namespace ffglpreview
