#pragma once
// "FFGL 2 Effect": an OBS video filter that runs any FFGL 2 effect module on
// the source it is attached to, through the stand-in host library.
//
// Per frame, on OBS's graphics thread: the source is rendered into an 8-bit
// linear texture (GS_RGBA_UNORM: OBS's GS_RGBA is sRGB and would darken the
// picture), turned into what FFGL expects (bottom row first; OBS keeps the
// top row first; both sides premultiplied), handed to the module with OBS's
// video clock as host time, and the module's picture is drawn back, flipped
// again, as the filter's output.
// OBS's GL state is saved and restored around the module (OBSGLState).
//
// A module that does not load, does not start or fails a frame leaves the
// source as it is; the reason, one line, is in the filter's properties and
// in OBS's log.

#include <string>

struct obs_source_info;

namespace obsffgl
{

// The filter's registration record (id "nuv_ffgl2_effect").
const obs_source_info& FfglFilterInfo();

// The effect module shipped in the plug-in's data folder, offered as a new
// filter's module; empty when there is none. Call before registering.
void SetBundledModule(const char* path);

} // namespace obsffgl
