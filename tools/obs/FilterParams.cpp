/*
 * Maps an FFGL parameter table onto OBS: it writes defaults into settings, reads settings back as
 * values to send, and builds the filter's properties. FindColourGroups finds runs of red, green,
 * blue or hue, saturation, brightness, each with an optional alpha. Each public function
 * recomputes those runs and walks the table once, handling a run at its first index and then
 * jumping past its members. A run is stored as one packed colour whose components are each
 * member's value scaled to 0..1 against its minimum and maximum. All three functions must see the
 * same table, so that the keys they write, read and show line up.
 */
#include "tools/obs/FilterParams.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace obsffgl
{

using namespace ffglrender;

namespace
{

// True for the types shown as a float slider and stored as a double. The colour types are here so
// that a red, hue or alpha parameter outside a complete run still gets a slider.
bool IsSlider(std::uint32_t type)
{
    switch (type)
    {
    case kTypeStandard:
    case kTypeRed:
    case kTypeGreen:
    case kTypeBlue:
    case kTypeHue:
    case kTypeSaturation:
    case kTypeBrightness:
    case kTypeAlpha:
    case kTypeInteger:
        return true;
    default:
        return false;
    }
}

// OBS colours are 0xAABBGGRR.
long long PackColour(const float rgba[4])
{
    long long packed = 0;
    // Walking from alpha down to red puts alpha in the top byte and red in the lowest. Each
    // component is clamped to 0..1 and rounded, so {1, 0, 0, 1} packs to 0xFF0000FF and 0.5
    // becomes 128.
    for (int i = 3; i >= 0; --i)
        packed = (packed << 8) | std::lround(std::clamp(rgba[i], 0.0f, 1.0f) * 255.0f);
    return packed;
}

void UnpackColour(long long packed, float rgba[4])
{
    // Byte i, counted from the low end, becomes component i, so 0xFF0000FF unpacks to {1, 0, 0,
    // 1}; only the low 32 bits are read.
    for (int i = 0; i < 4; ++i) rgba[i] = float((packed >> (8 * i)) & 0xFF) / 255.0f;
}

void HsvToRgb(const float hsv[3], float rgb[3])
{
    // Dropping the hue's integer part wraps it into 0..1, and it is then scaled to six sectors.
    // For {0.5, 1, 1}: h = 3, c = 1, x = 1, and sector 3 gives {0, 1, 1} plus m = 0.
    const float h = (hsv[0] - std::floor(hsv[0])) * 6.0f, s = hsv[1], v = hsv[2];
    const float c = v * s, x = c * (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f)), m = v - c;
    // std::min keeps the sector at 5 should h round up to 6.
    const int sector = std::min(int(h), 5);
    const float table[6][3] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
    for (int i = 0; i < 3; ++i) rgb[i] = table[sector][i] + m;
}

void RgbToHsv(const float rgb[3], float hsv[3])
{
    const float mx = std::max({rgb[0], rgb[1], rgb[2]}), mn = std::min({rgb[0], rgb[1], rgb[2]});
    const float d = mx - mn;
    float h = 0.0f;
    // When red is largest, the +6 inside fmod keeps the hue non-negative; red is tested first on a
    // tie. A grey (d == 0) gets hue 0 and black gets saturation 0. For {0, 1, 1}, green wins: h =
    // 1 + 2 = 3, so hue is 0.5, undoing the HsvToRgb example.
    if (d > 0.0f)
    {
        if (mx == rgb[0])
            h = std::fmod((rgb[1] - rgb[2]) / d + 6.0f, 6.0f);
        else if (mx == rgb[1])
            h = (rgb[2] - rgb[0]) / d + 2.0f;
        else
            h = (rgb[0] - rgb[1]) / d + 4.0f;
    }
    hsv[0] = h / 6.0f;
    hsv[1] = mx > 0.0f ? d / mx : 0.0f;
    hsv[2] = mx;
}

std::string ColourKey(const ParamInfo& first)
{
    // One settings key holds the whole run, built from its first member's name; the later members'
    // names are never used as keys.
    return first.name + kColourSuffix;
}

// The group's components (0..1 each, alpha 1 when absent) as OBS's colour.
long long GroupColour(const ColourGroup& group, const float* values)
{
    // The values are already 0..1. Alpha stays 1 for a three-member run, and for a hue,
    // saturation, brightness run the first three are converted to red, green, blue before packing.
    float rgba[4] = {0, 0, 0, 1};
    if (group.hsb)
        HsvToRgb(values, rgba);
    else
        std::copy(values, values + 3, rgba);
    if (group.count == 4) rgba[3] = values[3];
    return PackColour(rgba);
}

const ColourGroup* GroupStartingAt(const std::vector<ColourGroup>& groups, std::size_t index)
{
    // A linear search that returns null for any index not starting a run, including a run's later
    // members, which callers skip past anyway.
    for (const ColourGroup& g : groups)
        if (g.first == index) return &g;
    return nullptr;
}

float Normalised(const ParamInfo& p, float value)
{
    // Maps the parameter's range onto 0..1; when maximum is not above minimum the value passes
    // through unchanged. With range 0..255, 127.5 gives 0.5.
    return p.maximum > p.minimum ? (value - p.minimum) / (p.maximum - p.minimum) : value;
}

float FromNormalised(const ParamInfo& p, float value)
{
    // The inverse of Normalised, with the same pass-through when the range is empty or inverted.
    return p.maximum > p.minimum ? p.minimum + value * (p.maximum - p.minimum) : value;
}

} // namespace

std::vector<ColourGroup> FindColourGroups(const std::vector<ParamInfo>& params)
{
    std::vector<ColourGroup> groups;
    // Needs three parameters from i on, so a table shorter than three yields no runs.
    for (std::size_t i = 0; i + 2 < params.size(); ++i)
    {
        const std::uint32_t t0 = params[i].type, t1 = params[i + 1].type, t2 = params[i + 2].type;
        const bool rgb = t0 == kTypeRed && t1 == kTypeGreen && t2 == kTypeBlue;
        const bool hsb = t0 == kTypeHue && t1 == kTypeSaturation && t2 == kTypeBrightness;
        if (!rgb && !hsb) continue;
        ColourGroup group{i, 3, hsb};
        // Alpha joins only when it directly follows the third member.
        if (i + 3 < params.size() && params[i + 3].type == kTypeAlpha) group.count = 4;
        groups.push_back(group);
        // Together with the loop's ++i this jumps past the run, so runs never overlap: types R, G,
        // B, A, R, G, B give runs at 0 (count 4) and at 4 (count 3).
        i += group.count - 1;
    }
    return groups;
}

void SetParamDefaults(obs_data_t* settings, const std::vector<ParamInfo>& params)
{
    const std::vector<ColourGroup> groups = FindColourGroups(params);
    for (std::size_t i = 0; i < params.size(); ++i)
    {
        const ParamInfo& p = params[i];
        if (const ColourGroup* g = GroupStartingAt(groups, i))
        {
            // Members' defaults are scaled to 0..1 before packing; alpha is 1 unless the run has a
            // fourth member.
            float values[4] = {0, 0, 0, 1};
            for (std::size_t k = 0; k < g->count; ++k)
                values[k] = Normalised(params[i + k], params[i + k].defaultValue);
            obs_data_set_default_int(settings, ColourKey(p).c_str(), GroupColour(*g, values));
            i += g->count - 1;
            continue;
        }
        const char* key = p.name.c_str();
        // Only text, boolean, option and slider types get a default here. Booleans default to true
        // from 0.5 up, and sliders store the raw default in the parameter's own range; any other
        // type, such as an event, gets none.
        if (IsTextType(p.type))
            obs_data_set_default_string(settings, key, p.defaultText.c_str());
        else if (p.type == kTypeBoolean)
            obs_data_set_default_bool(settings, key, p.defaultValue >= 0.5f);
        else if (p.type == kTypeOption)
        {
            // The option whose value is nearest the default.
            const ParamOptionInfo* best = nullptr;
            // The strict < keeps the earliest option on a tie; with no options the default is the
            // empty label.
            for (const ParamOptionInfo& o : p.options)
                if (!best ||
                    std::fabs(o.value - p.defaultValue) < std::fabs(best->value - p.defaultValue))
                    best = &o;
            obs_data_set_default_string(settings, key, best ? best->label.c_str() : "");
        }
        else if (IsSlider(p.type))
            obs_data_set_default_double(settings, key, p.defaultValue);
    }
}

std::vector<ParamValue> ReadParamValues(obs_data_t* settings, const std::vector<ParamInfo>& params)
{
    std::vector<ParamValue> values;
    const std::vector<ColourGroup> groups = FindColourGroups(params);
    for (std::size_t i = 0; i < params.size(); ++i)
    {
        const ParamInfo& p = params[i];
        if (const ColourGroup* g = GroupStartingAt(groups, i))
        {
            // The packed colour splits into 0..1 components, turned back into hue, saturation,
            // brightness for such a run. Each member then gets its component scaled into its own
            // range. Going through 8 bits per component quantises each value to 256 steps of its
            // range.
            float rgba[4];
            UnpackColour(obs_data_get_int(settings, ColourKey(p).c_str()), rgba);
            float components[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
            if (g->hsb) RgbToHsv(rgba, components);
            for (std::size_t k = 0; k < g->count; ++k)
            {
                ParamValue v;
                v.number = params[i + k].number;
                v.value = FromNormalised(params[i + k], components[k]);
                values.push_back(v);
            }
            i += g->count - 1;
            continue;
        }
        ParamValue v;
        v.number = p.number;
        const char* key = p.name.c_str();
        if (IsTextType(p.type))
        {
            v.isText = true;
            v.text = obs_data_get_string(settings, key);
        }
        else if (p.type == kTypeBoolean)
            v.value = obs_data_get_bool(settings, key) ? 1.0f : 0.0f;
        else if (p.type == kTypeOption)
        {
            // The first option with this label supplies the number, so a duplicated label always
            // maps to its first occurrence.
            const std::string label = obs_data_get_string(settings, key);
            const auto found =
                std::find_if(p.options.begin(), p.options.end(),
                             [&](const ParamOptionInfo& o) { return o.label == label; });
            // A label the module no longer offers falls back to its default.
            v.value = found != p.options.end() ? found->value : p.defaultValue;
        }
        else if (IsSlider(p.type))
            v.value = float(obs_data_get_double(settings, key));
        else
            continue; // events and buffers carry no stored value
        values.push_back(v);
    }
    return values;
}

void AddParamProperties(obs_properties_t* props, const std::vector<ParamInfo>& params,
                        obs_property_clicked_t onEvent, obs_property_modified2_t onSlider,
                        void* data)
{
    // Runs are found once up front, so the loop can replace a run's members with a single picker.
    const std::vector<ColourGroup> colourGroups = FindColourGroups(params);
    // Maps a module group name to its OBS sub-properties, so each group is made once and filled in
    // table order.
    std::map<std::string, obs_properties_t*> groups;
    for (std::size_t i = 0; i < params.size(); ++i)
    {
        const ParamInfo& p = params[i];
        obs_properties_t* into = props;
        if (!p.group.empty())
        {
            // A reference into the map: assigning sub below stores the new properties there for
            // later parameters of the same group.
            obs_properties_t*& sub = groups[p.group];
            if (!sub)
            {
                sub = obs_properties_create();
                // Prefixed so that the group property's name differs from a parameter that shares
                // the group's name.
                const std::string key = "ffgl_group " + p.group;
                obs_properties_add_group(props, key.c_str(), p.group.c_str(), OBS_GROUP_NORMAL,
                                         sub);
            }
            into = sub;
        }
        const char* key = p.name.c_str();
        const char* label = p.displayName.c_str();
        obs_property_t* prop = nullptr;
        // A run goes into its first member's group, with an alpha-capable picker only for a
        // four-member run. Its other members get no property of their own, and their group fields
        // are not consulted.
        if (const ColourGroup* g = GroupStartingAt(colourGroups, i))
        {
            const std::string colourKey = ColourKey(p);
            prop = g->count == 4 ? obs_properties_add_color_alpha(into, colourKey.c_str(), label)
                                 : obs_properties_add_color(into, colourKey.c_str(), label);
            i += g->count - 1;
        }
        else if (p.type == kTypeBoolean)
            prop = obs_properties_add_bool(into, key, label);
        else if (p.type == kTypeEvent)
            prop = obs_properties_add_button2(into, key, label, onEvent, data);
        else if (p.type == kTypeOption)
        {
            prop = obs_properties_add_list(into, key, label, OBS_COMBO_TYPE_LIST,
                                           OBS_COMBO_FORMAT_STRING);
            for (const ParamOptionInfo& o : p.options)
                obs_property_list_add_string(prop, o.label.c_str(), o.label.c_str());
        }
        else if (p.type == kTypeFile)
        {
            // Tested before the text branch, so a file parameter gets a path picker whatever
            // IsTextType says of it.
            std::string filter;
            // Each extension gets a leading * and they are joined by spaces; with none, the filter
            // offers all files.
            for (const std::string& e : p.extensions) filter += (filter.empty() ? "*" : " *") + e;
            filter = filter.empty() ? std::string("All files (*.*)") : "Files (" + filter + ")";
            prop =
                obs_properties_add_path(into, key, label, OBS_PATH_FILE, filter.c_str(), nullptr);
        }
        else if (IsTextType(p.type))
            prop = obs_properties_add_text(into, key, label, OBS_TEXT_DEFAULT);
        else if (p.type == kTypeInteger)
        {
            // Integers are tested before IsSlider, which also accepts them, so that they get a
            // step of 1.
            prop = obs_properties_add_float_slider(into, key, label, p.minimum, p.maximum, 1.0);
            obs_property_set_modified_callback2(prop, onSlider, data);
        }
        else if (IsSlider(p.type))
        {
            // A thousandth of the range per step, so 0..10 steps by 0.01; an empty or inverted
            // range steps by 0.001.
            const double step = p.maximum > p.minimum ? (p.maximum - p.minimum) / 1000.0 : 0.001;
            prop = obs_properties_add_float_slider(into, key, label, p.minimum, p.maximum, step);
            obs_property_set_modified_callback2(prop, onSlider, data);
        }
        // Hidden parameters still get a property, made invisible rather than left out.
        if (prop && !p.visible) obs_property_set_visible(prop, false);
    }
}

} // namespace obsffgl
