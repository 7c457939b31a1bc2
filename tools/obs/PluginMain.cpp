// The OBS plug-in module: registers the FFGL 2 effect filter.
#include "tools/obs/FfglFilter.h"

#include <obs-module.h>

OBS_DECLARE_MODULE()

MODULE_EXPORT const char* obs_module_description(void)
{
    return "Runs any FFGL 2 video effect module as an OBS filter.";
}

MODULE_EXPORT const char* obs_module_name(void)
{
    return "FFGL 2 Effect";
}

bool obs_module_load(void)
{
    // Resolves a file inside the plug-in's data folder; the returned string is released with bfree
    // right after SetBundledModule.
    char* bundled = obs_module_file("effects/NuvBrindlecast.so");
    obsffgl::SetBundledModule(bundled);
    bfree(bundled);
    // Registers the filter's source description; returning true tells OBS the module loaded.
    obs_register_source(&obsffgl::FfglFilterInfo());
    return true;
}
