/*
 * Draws the side panel each frame as an ImGui window pinned to the window's right edge. It shows
 * the module's name or a warning, the message box, the toolbar, and the Parameters, Host and Stats
 * tabs. Controls write straight into the App's clock, output, input and preset fields, and buttons
 * call actions such as OpenInput, ApplyRenderSize, SaveStill, ToggleRecording and the preset
 * functions. panel.controls is cleared at the start of DrawPanel, and Track is called with a name
 * right after each tracked control.
 */
#include "tools/preview/Panel.h"

#include "tools/preview/App.h"
#include "tools/preview/ParamsPanel.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace ffglpreview
{

namespace
{

namespace fs = std::filesystem;

void HostPanel(App& app)
{
    const float column = 110.0f;
    RowLabel("Speed", column, 0);
    ImGui::SliderFloat("##speed", &app.clock.speed, 0.0f, 4.0f, "%.2fx");
    // The field shows time counted from the start offset. Dragging writes back the shown time
    // minus that offset, floored at 0: with startTime 10, dragging to 12.5 gives hostTime 2.5, and
    // dragging to 8 gives 0.
    float shown = float(app.options.startTime + app.clock.hostTime);
    RowLabel("Host time (s)", column, 0);
    if (ImGui::DragFloat("##time", &shown, 0.05f))
        app.clock.hostTime = std::max(0.0, double(shown) - app.options.startTime);
    RowLabel("Tempo (BPM)", column, 0);
    ImGui::SliderFloat("##tempo", &app.clock.tempo, 20.0f, 300.0f, "%.1f");
    // At 120 BPM after 5 s, beats is 10 and bar is 2.5, shown as "beat 2.00, bar phase 0.50": the
    // beat within the current bar and the fraction of the bar passed.
    const double beats = app.clock.hostTime * app.clock.tempo / 60.0;
    const double bar = beats / 4.0;
    ImGui::Text("beat %.2f, bar phase %.2f", beats - 4.0 * std::floor(bar), bar - std::floor(bar));
    // Room for the Apply button is kept so the size field and the button fit on one row.
    const float apply = ImGui::CalcTextSize("Apply").x + ImGui::GetStyle().FramePadding.x * 2 +
                        ImGui::GetStyle().ItemSpacing.x;
    RowLabel("Render size", column, apply);
    ImGui::InputInt2("##size", app.panel.sizeField);
    app.panel.controls.Track("Render size");
    ImGui::SameLine();
    if (ImGui::Button("Apply"))
        ApplyRenderSize(app, std::clamp(app.panel.sizeField[0], 16, 8192),
                        std::clamp(app.panel.sizeField[1], 16, 8192));
    app.panel.controls.Track("Apply");
    ImGui::Checkbox("Output at pixel size", &app.output.pixelSize);
    int b = int(app.output.backdrop);
    RowLabel("Backdrop", column, 0);
    // The combo works on an int index, so the order of these labels must match the values of
    // Backdrop.
    ImGui::Combo("##backdrop", &b, "Checkerboard\0Black\0Green\0");
    app.output.backdrop = Backdrop(b);
    // The input in use, whole (wrapped), above the field that changes it.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Input");
    ImGui::SameLine(column);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(app.input.feed ? app.input.feed->Settings().inputName.c_str() : "none");
    ImGui::PopTextWrapPos();
    app.panel.controls.Track("Input in use");
    ImGui::SetNextItemWidth(-1.0f);
    // EnterReturnsTrue makes pressing Enter in the field open the input.
    const bool enter =
        ImGui::InputTextWithHint("##input", "a picture, clip, /dev/video0 or pattern",
                                 &app.input.field, ImGuiInputTextFlags_EnterReturnsTrue);
    app.panel.controls.Track("Input");
    // When Enter was pressed, the || skips drawing the Open input button for that frame.
    if (enter || ImGui::Button("Open input")) OpenInput(app, app.input.field);
    ImGui::SameLine();
    if (ImGui::Button("Sample")) OpenInput(app, DefaultInput());
    ImGui::SameLine();
    if (ImGui::Button("Pattern")) OpenInput(app, "pattern");
    ImGui::SameLine();
    if (ImGui::Button("Camera")) OpenInput(app, "/dev/video0");
    app.panel.controls.Track("Camera");
}

void StatsPanel(App& app)
{
    const FrameStats& s = app.stats;
    ImGui::TextWrapped("%.1f fps   frame call %.2f ms CPU   %.2f ms GPU", s.fps, s.lastCpuMs,
                       s.lastGpuMs);
    // Both graphs on one scale, so the GPU and CPU lines compare at a glance.
    float top = 1.0f;
    // top starts at 1 so an idle graph still spans 1 ms, and it takes the largest sample of either
    // array so both graphs share a scale.
    for (size_t i = 0; i < kGraphLength; ++i) top = std::max({top, s.cpuMs[i], s.gpuMs[i]});
    char overlay[32];
    std::snprintf(overlay, sizeof(overlay), "CPU ms (0 to %.0f)", double(top));
    // s.next is the offset, so the samples draw from that index, wrapping around the array.
    ImGui::PlotLines("##cpu", s.cpuMs.data(), int(kGraphLength), int(s.next), overlay, 0.0f, top,
                     ImVec2(ImGui::GetContentRegionAvail().x, 40));
    std::snprintf(overlay, sizeof(overlay), "GPU ms (0 to %.0f)", double(top));
    ImGui::PlotLines("##gpu", s.gpuMs.data(), int(kGraphLength), int(s.next), overlay, 0.0f, top,
                     ImVec2(ImGui::GetContentRegionAvail().x, 40));
}

// Always in view above the tabs: the transport, captures and presets a VJ
// reaches for while the look runs.
void Toolbar(App& app)
{
    if (ImGui::Button(app.clock.playing ? "Pause" : "Play")) app.clock.playing = !app.clock.playing;
    app.panel.controls.Track("Play");
    ImGui::SameLine();
    if (ImGui::Button("Step")) app.clock.stepOnce = true;
    ImGui::SameLine();
    if (ImGui::Button("Rewind")) app.clock.hostTime = 0.0;
    ImGui::SameLine();
    if (ImGui::Button("Save still (PNG)"))
        SaveStill(app, NextCaptureName(app.capture, "still", "png"));
    app.panel.controls.Track("Save still (PNG)");
    ImGui::SameLine();
    const bool recording = app.capture.recording; // the button may change it
    const char* record = recording ? "Stop recording" : "Record (MP4)";
    // Push and pop both test the same local, so they stay paired even when the button flips the
    // recording.
    if (recording) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.7f, 0.15f, 0.15f, 1.0f));
    if (ImGui::Button(record)) ToggleRecording(app);
    if (recording) ImGui::PopStyleColor();
    app.panel.controls.Track(record);

    const ImGuiStyle& style = ImGui::GetStyle();
    // Both labels are measured as one string, plus frame padding on both sides of two buttons and
    // the two gaps between the items.
    const float buttons = ImGui::CalcTextSize("Save presetLoad preset").x +
                          style.FramePadding.x * 4 + style.ItemSpacing.x * 2;
    ImGui::SetNextItemWidth(std::max(60.0f, ImGui::GetContentRegionAvail().x - buttons));
    const std::string hint = app.capture.stem + "-look-NNN.json";
    ImGui::InputTextWithHint("##preset", hint.c_str(), &app.presets.field);
    app.panel.controls.Track("Preset file");
    // Editing the name drops any replace prompt, so the prompt never names a file other than the
    // one typed.
    if (ImGui::IsItemEdited()) app.presets.replacePending.clear();
    ImGui::SameLine();
    if (ImGui::Button("Save preset")) SavePresetFile(app);
    app.panel.controls.Track("Save preset");
    ImGui::SameLine();
    if (ImGui::Button("Load preset")) LoadTypedOrNewestPreset(app);
    app.panel.controls.Track("Load preset");
    if (!app.presets.replacePending.empty())
    {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.8f, 0.4f, 1));
        ImGui::TextWrapped("%s exists.", app.presets.replacePending.c_str());
        ImGui::PopStyleColor();
        ImGui::SameLine();
        if (ImGui::SmallButton("Replace")) SavePresetFile(app, true);
        app.panel.controls.Track("Replace");
        ImGui::SameLine();
        if (ImGui::SmallButton("Cancel")) app.presets.replacePending.clear();
    }
    if (app.capture.recording)
        ImGui::TextColored(ImVec4(1, 0.3f, 0.3f, 1), "REC %s", app.capture.recordingPath.c_str());
}

} // namespace

void DrawPanel(App& app, int windowW, int windowH)
{
    app.panel.controls.Clear();
    // The panel is placed at the right edge with the full window height, sized by PanelWidth.
    const float width = PanelWidth(windowW);
    ImGui::SetNextWindowPos(ImVec2(float(windowW) - width, 0));
    ImGui::SetNextWindowSize(ImVec2(width, float(windowH)));
    ImGui::Begin("panel", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PushTextWrapPos(0.0f);
    if (app.slot.Loaded())
        ImGui::Text("%s (%s)  %s", app.slot.Info().name.c_str(), app.slot.Info().id.c_str(),
                    fs::path(app.slot.Path()).filename().string().c_str());
    else
        ImGui::TextColored(ImVec4(1, 0.4f, 0.4f, 1), "no module loaded");
    ImGui::PopTextWrapPos();
    if (!app.messages.kept.empty())
    {
        // The newest messages, in a box of their own so that the controls
        // below never move far; older ones by scrolling it.
        const float line = ImGui::GetTextLineHeightWithSpacing();
        // The box is about three lines tall, so the controls below it move little as messages
        // arrive.
        ImGui::BeginChild("messages", ImVec2(0, line * 3.2f), true);
        for (const std::string& m : app.messages.kept)
        {
            // rfind with position 0 is a prefix test, matching the "error: " that Say puts on
            // errors.
            const bool error = m.rfind("error: ", 0) == 0;
            ImGui::PushStyleColor(ImGuiCol_Text, error ? ImVec4(1, 0.45f, 0.45f, 1)
                                                       : ImVec4(0.6f, 0.85f, 0.6f, 1));
            ImGui::TextWrapped("%s", m.c_str());
            ImGui::PopStyleColor();
        }
        if (app.messages.added)
        {
            // The box scrolls to the newest message once, then the flag is cleared so the user can
            // scroll back.
            ImGui::SetScrollHereY(1.0f);
            app.messages.added = false;
        }
        ImGui::EndChild();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("right-click to clear");
        // Right-click clears the kept messages only; hadError is not touched.
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) app.messages.kept.clear();
    }
    Toolbar(app);
    if (ImGui::BeginTabBar("sections"))
    {
        const char* tabs[] = {"Parameters", "Host", "Stats"};
        for (const char* tab : tabs)
        {
            const bool open = ImGui::BeginTabItem(tab);
            // Track runs for closed tabs as well, so every tab header is named.
            app.panel.controls.Track(tab);
            if (!open) continue;
            // The test compares pointers, which works because tab walks this same array.
            if (tab == tabs[0])
                ParamsPanel(app);
            else if (tab == tabs[1])
                HostPanel(app);
            else
                StatsPanel(app);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::End();
}

} // namespace ffglpreview
