#pragma once
// An FFGL module's parameter table as OBS properties, and OBS settings as the
// values to send to the module.
//
// Settings are keyed by the parameter's name (code 5), never by its number,
// so a scene collection keeps its look when a module gains or reorders
// parameters. Options are stored by their label for the same reason. A colour
// group (red, green, blue or hue, saturation, brightness, each optionally
// followed by alpha) becomes one colour picker, stored as OBS's colour integer
// under the group's first parameter's name followed by kColourSuffix.
//
// Plain functions of the table; no module calls, no GL. Call from any thread.

#include "tools/render/ParamInfo.h"

#include <obs-module.h>

#include <cstdint>
#include <string>
#include <vector>

namespace obsffgl
{

inline constexpr const char* kModuleKey = "ffgl_module";
inline constexpr const char* kStatusKey = "ffgl_status";
inline constexpr const char* kColourSuffix = " (colour)";

// One value to send: a number (codes 8 / 37 for options) or a text.
struct ParamValue
{
    std::uint32_t number = 0;
    bool isText = false;
    float value = 0.0f;
    std::string text;
};

// A run of parameters shown as one colour picker: first, count (3 or 4), and
// whether they are hue, saturation, brightness rather than red, green, blue.
struct ColourGroup
{
    std::size_t first = 0;
    std::size_t count = 0;
    bool hsb = false;
};
std::vector<ColourGroup> FindColourGroups(const std::vector<ffglrender::ParamInfo>& params);

// Writes every parameter's default into settings (obs_data_set_default_*),
// so a setting never touched reads as the module's default.
void SetParamDefaults(obs_data_t* settings, const std::vector<ffglrender::ParamInfo>& params);

// The values settings hold for the table, in table order (events excluded:
// they are pulses, sent by the button).
std::vector<ParamValue> ReadParamValues(obs_data_t* settings,
                                        const std::vector<ffglrender::ParamInfo>& params);

// Adds the table's properties to props, in the module's order, in one OBS
// group per module group. Events become buttons that call onEvent(data,
// parameter number); sliders call onSlider so the caller can show the
// module's own value text in the label.
void AddParamProperties(obs_properties_t* props, const std::vector<ffglrender::ParamInfo>& params,
                        obs_property_clicked_t onEvent, obs_property_modified2_t onSlider,
                        void* data);

} // namespace obsffgl
