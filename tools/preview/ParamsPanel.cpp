/*
 * Draws the Parameters tab inside a scrolling child window, one row per visible parameter that
 * passes the filter. ParamsPanel measures a shared label column and walks the parameters in index
 * order, putting a heading where the group changes. Each row goes to ColourControl, which takes a
 * whole run of colour rows, or to ParamControl. Both write changes straight to app.slot and record
 * their boxes in app.panel.controls so replayed clicks and dropped files can find them. They must
 * run inside an ImGui frame, after the tracker has been cleared for this panel.
 */
#include "tools/preview/ParamsPanel.h"

#include "tools/preview/App.h"
#include "tools/preview/ValueText.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ffglpreview
{

namespace
{

using namespace ffglrender;

// True for the seven colour channel types; a row of one of these types only starts a picker when
// ColourControl finds a full run from it.
bool IsColourType(uint32_t type)
{
    return type == kTypeRed || type == kTypeGreen || type == kTypeBlue || type == kTypeHue ||
           type == kTypeSaturation || type == kTypeBrightness || type == kTypeAlpha;
}

// Width kept free at the right end of each row for the reset button, passed to RowLabel as
// reserveRight.
constexpr float kResetWidth = 22.0f;

void ResetButton(App& app, size_t first, size_t count = 1)
{
    ImGui::SameLine();
    // The button's label "R" is the same on every row, so the first parameter's index keeps each
    // button's ID apart.
    ImGui::PushID(int(first));
    if (ImGui::SmallButton("R"))
        for (size_t k = 0; k < count; ++k) app.slot.Reset(first + k);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("reset to the default");
    ImGui::PopID();
}

// The slider's text, built from the module's display text for the value together with the number
// and its range.
std::string ShownValue(const App& app, size_t i)
{
    const ParamInfo& info = app.slot.Params()[i].info;
    return ValueText(app.slot.DisplayText(i), app.slot.Params()[i].number, info.minimum,
                     info.maximum);
}

// A run of red, green, blue (and alpha) or hue, saturation, brightness (and
// alpha) rows in one group is one colour picker. Answers the rows it drew.
size_t ColourControl(App& app, size_t first, float column)
{
    auto& params = app.slot.Params();
    const uint32_t t0 = params[first].info.type;
    const bool hsb = t0 == kTypeHue;
    // Only a red or a hue row can start a run; a green or saturation row on its own answers 0 and
    // falls back to ParamControl.
    if (!(t0 == kTypeRed || hsb)) return 0;
    const uint32_t want[3] = {hsb ? kTypeHue : kTypeRed, hsb ? kTypeSaturation : kTypeGreen,
                              hsb ? kTypeBrightness : kTypeBlue};
    for (size_t k = 0; k < 3; ++k)
        if (first + k >= params.size() || params[first + k].info.type != want[k]) return 0;
    // A fourth row is taken as alpha only when it directly follows the three colour rows.
    const bool alpha = first + 3 < params.size() && params[first + 3].info.type == kTypeAlpha;
    const size_t count = alpha ? 4 : 3;
    // Alpha stays 1 when there is no alpha row, and ColorEdit3 never reads it.
    float c[4] = {1, 1, 1, 1};
    for (size_t k = 0; k < count; ++k)
    {
        const ParamInfo& info = params[first + k].info;
        // Each channel is mapped into 0..1 from its own range; for example, with a range of 0..255
        // a value of 51 becomes 0.2. A range whose maximum is not above its minimum uses a span of
        // 1.
        const float span = info.maximum > info.minimum ? info.maximum - info.minimum : 1.0f;
        c[k] = (params[first + k].number - info.minimum) / span;
    }
    // The picker works in RGB, so hue, saturation and brightness are converted for display here
    // and converted back after an edit.
    if (hsb) ImGui::ColorConvertHSVtoRGB(c[0], c[1], c[2], c[0], c[1], c[2]);
    const std::string label = params[first].info.displayName;
    const std::string id = "##colour" + std::to_string(first);
    RowLabel(label.c_str(), column, kResetWidth);
    const ImGuiColorEditFlags flags = ImGuiColorEditFlags_AlphaPreviewHalf;
    const bool changed =
        alpha ? ImGui::ColorEdit4(id.c_str(), c, flags) : ImGui::ColorEdit3(id.c_str(), c, flags);
    app.panel.controls.Track(label);
    if (changed)
    {
        if (hsb) ImGui::ColorConvertRGBtoHSV(c[0], c[1], c[2], c[0], c[1], c[2]);
        for (size_t k = 0; k < count; ++k)
        {
            const ParamInfo& info = params[first + k].info;
            const float span = info.maximum > info.minimum ? info.maximum - info.minimum : 1.0f;
            // Every channel of the run is written back, not only the one the user moved, each
            // scaled back into its own range.
            app.slot.SetNumber(first + k, info.minimum + c[k] * span);
        }
    }
    // One reset button restores all the rows of the run.
    ResetButton(app, first, count);
    return count;
}

void ParamControl(App& app, size_t i, float column)
{
    ParamState& p = app.slot.Params()[i];
    const ParamInfo& info = p.info;
    const std::string id = "##p" + std::to_string(i);
    std::string valueShown;
    RowLabel(info.displayName.c_str(), column, kResetWidth);
    switch (info.type)
    {
    case kTypeBoolean:
    {
        // Any nonzero value counts as on, and the checkbox writes back exactly 1 or 0.
        bool on = p.number != 0.0f;
        if (ImGui::Checkbox(id.c_str(), &on)) app.slot.SetNumber(i, on ? 1.0f : 0.0f);
        break;
    }
    case kTypeEvent:
        if (ImGui::Button(("Fire" + id).c_str())) app.slot.Fire(i);
        break;
    case kTypeOption:
    {
        // Shows the number itself unless an option has exactly that value; if several options do,
        // the last one's label is shown.
        std::string current = NumberText(p.number);
        for (const ParamOptionInfo& o : info.options)
            if (o.value == p.number) current = o.label;
        valueShown = current;
        if (ImGui::BeginCombo(id.c_str(), current.c_str()))
        {
            for (size_t k = 0; k < info.options.size(); ++k)
            {
                const ParamOptionInfo& o = info.options[k];
                ImGui::PushID(int(k));
                if (ImGui::Selectable(o.label.c_str(), o.value == p.number))
                    app.slot.SetNumber(i, o.value);
                ImGui::PopID();
                // Each option's label is recorded while the list is open, so a script can click an
                // entry by name.
                app.panel.controls.Track(o.label);
            }
            ImGui::EndCombo();
        }
        break;
    }
    case kTypeText:
    {
        std::string text = p.text;
        if (ImGui::InputText(id.c_str(), &text)) app.slot.SetText(i, text);
        break;
    }
    case kTypeFile:
    {
        std::string text = p.text;
        // With EnterReturnsTrue, typed text is applied only when Enter is pressed, not on every
        // keystroke.
        if (ImGui::InputTextWithHint(id.c_str(), "drop or type a file", &text,
                                     ImGuiInputTextFlags_EnterReturnsTrue))
            app.slot.SetText(i, text);
        // Every file field's box is kept by parameter index, even when the field is scrolled out
        // of view, so a dropped file can be matched to the field under it.
        app.panel.controls.fileBoxes.emplace_back(i, ItemBox());
        if (ImGui::IsItemHovered())
        {
            std::string kinds;
            for (const std::string& e : info.extensions) kinds += (kinds.empty() ? "." : " .") + e;
            ImGui::SetTooltip("%s%s%s%s; press Enter to load, or drop a file here", p.text.c_str(),
                              p.text.empty() ? "" : "\n", kinds.empty() ? "any file" : "",
                              kinds.c_str());
        }
        break;
    }
    default:
    {
        float v = p.number;
        // A parameter with no usable range gets a 0..1 slider.
        const float lo = info.maximum > info.minimum ? info.minimum : 0.0f;
        const float hi = info.maximum > info.minimum ? info.maximum : 1.0f;
        // The slider's format string: the value's text, '%' kept as it is.
        std::string shown = valueShown = ShownValue(app, i);
        // ImGui reads the value text as a printf format, so each '%' is doubled and the search
        // skips past the pair; for example, "50%" becomes "50%%".
        for (size_t at = 0; (at = shown.find('%', at)) != std::string::npos; at += 2)
            shown.insert(at, "%");
        bool changed = false;
        if (info.type == kTypeInteger)
        {
            // Integer parameters are stored as floats, so the value is rounded for the slider and
            // then stored back as a float.
            int n = int(std::lround(v));
            changed = ImGui::SliderInt(id.c_str(), &n, int(lo), int(hi), shown.c_str());
            v = float(n);
        }
        else
            changed = ImGui::SliderFloat(id.c_str(), &v, lo, hi, shown.c_str());
        if (changed) app.slot.SetNumber(i, v);
        break;
    }
    }
    // Rows that show no value text (checkbox, event, text, file) are recorded with an empty value.
    app.panel.controls.Track(info.displayName, valueShown);
    ResetButton(app, i);
}

bool ContainsFolded(const std::string& text, const std::string& part)
{
    // Case-insensitive substring test; the character is cast to unsigned char before tolower so
    // non-ASCII bytes stay defined.
    auto fold = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return fold(a) == fold(b); }) != text.end();
}

// A group's heading, where its first row is in the module's order.
void GroupHeading(App& app, const std::string& group)
{
    ImGui::Spacing();
    // Rows with no group get only a separator when they follow a named group, not a heading.
    if (group.empty())
    {
        ImGui::Separator();
        return;
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.55f, 0.75f, 1.0f, 1.0f));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(group.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    // Headings are recorded in brackets, so they do not share a label with a parameter of the same
    // name.
    app.panel.controls.Track("[" + group + "]");
    ImGui::Separator();
}

} // namespace

void ParamsPanel(App& app)
{
    if (!app.slot.Loaded()) return;
    auto& params = app.slot.Params();
    // Leaves 80 pixels on the filter's line for the "Reset all" button placed beside it.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 80.0f);
    ImGui::InputTextWithHint("##filter", "filter: part of a name or group", &app.panel.filter);
    app.panel.controls.Track("Filter");
    ImGui::SameLine();
    if (ImGui::Button("Reset all")) app.slot.ResetAll();
    ImGui::BeginChild("parameters", ImVec2(0, 0), false);
    float column = 60.0f;
    // The label column fits the widest label of every parameter, hidden ones included. It is at
    // least 60 pixels and at most 40% of the width, and longer labels wrap onto their own line.
    for (const ParamState& p : params)
        column = std::max(column, ImGui::CalcTextSize(p.info.displayName.c_str()).x + 12.0f);
    column = std::min(column, ImGui::GetContentRegionAvail().x * 0.4f);
    // The module's order, each group's heading where its rows start, as a
    // host lists them.
    const std::string* shownGroup = nullptr;
    size_t matches = 0;
    for (size_t i = 0; i < params.size(); ++i)
    {
        const ParamInfo& info = params[i].info;
        if (!info.visible) continue;
        if (!app.panel.filter.empty() && !ContainsFolded(info.displayName, app.panel.filter) &&
            !ContainsFolded(info.group, app.panel.filter))
            continue;
        ++matches;
        // Compares with the last row actually drawn. The first drawn row gets a heading only if it
        // has a group, and a row skipped by the filter never starts one.
        if (shownGroup ? *shownGroup != info.group : !info.group.empty())
            GroupHeading(app, info.group);
        shownGroup = &info.group;
        if (IsColourType(info.type))
        {
            const size_t used = ColourControl(app, i, column);
            if (used)
            {
                // Skips the rows the picker drew; the loop's own increment moves past the last of
                // them.
                i += used - 1;
                continue;
            }
        }
        ParamControl(app, i, column);
    }
    // Also shown when the module has no visible parameters and the filter is empty.
    if (matches == 0) ImGui::TextDisabled("no parameter matches \"%s\"", app.panel.filter.c_str());
    ImGui::EndChild();
}

} // namespace ffglpreview
