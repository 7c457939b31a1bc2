#include "tools/preview/Preview.h"

#include "platform/Environment.h"
#include "tools/host/HostGL.h"
#include "tools/preview/ClipRecorder.h"
#include "tools/preview/InputFeed.h"
#include "tools/preview/ModuleSlot.h"
#include "tools/preview/ValueText.h"
#include "tools/preview/ViewPass.h"
#include "tools/render/Preset.h"
#include "tools/render/Render.h"
#include "tools/render/Terminal.h"
#include "tools/render/Video.h"

#include <GL/glew.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>

namespace ffglpreview
{

namespace
{

namespace fs = std::filesystem;
using namespace ffglrender;
using Clock = std::chrono::steady_clock;

// The panel grows with the window, within what its rows need and what
// leaves the picture room.
float PanelWidth(int windowW)
{
    return std::clamp(float(windowW) * 0.34f, 420.0f, 560.0f);
}
constexpr size_t kGraphLength = 120;
constexpr size_t kMessagesKept = 6;

// A control's place on screen, window pixels.
struct Box
{
    ImVec2 min, max;
    bool Contains(ImVec2 p) const
    {
        return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y;
    }
};

// The last control's box. Controls are drawn without their own label (the
// label is a column of its own), so "along" is along the slider itself.
Box ItemBox()
{
    return Box{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
}

// One input event of a --events list, replayed through SDL's own queue.
struct ScriptEvent
{
    long frame = 0;
    std::string kind;   // click, point, wheel, look, key, text, drop
    std::string target; // "@Label" or "X,Y"; notches; key name; text; file
    float along = 0.5f; // click: where across the control, 0 to 1
};

bool ParseEvents(const std::string& list, std::vector<ScriptEvent>* out, std::string* error)
{
    size_t start = 0;
    while (start < list.size())
    {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        const std::string item = list.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        const size_t a = item.find(':');
        size_t b = a == std::string::npos ? a : item.find(':', a + 1);
        // "FRAME:look" has nothing after its kind.
        if (b == std::string::npos && a != std::string::npos && item.substr(a + 1) == "look")
            b = item.size();
        if (b == std::string::npos)
        {
            *error = "--events: \"" + item + "\" is not FRAME:KIND:ARGS";
            return false;
        }
        ScriptEvent e;
        e.frame = std::strtol(item.substr(0, a).c_str(), nullptr, 10);
        e.kind = item.substr(a + 1, b - a - 1);
        e.target = b < item.size() ? item.substr(b + 1) : std::string();
        if (e.kind == "click" || e.kind == "point")
        {
            const size_t at = e.target.rfind('|');
            if (at != std::string::npos)
            {
                e.along = std::strtof(e.target.c_str() + at + 1, nullptr);
                e.target.resize(at);
            }
        }
        else if (e.kind != "key" && e.kind != "text" && e.kind != "drop" && e.kind != "wheel" &&
                 e.kind != "look")
        {
            *error = "--events: unknown kind \"" + e.kind +
                     "\" (click, point, wheel, look, key, text, drop)";
            return false;
        }
        out->push_back(e);
    }
    return true;
}

struct Stats
{
    std::array<float, kGraphLength> cpuMs{}, gpuMs{}, frameMs{};
    size_t next = 0;
    double fps = 0.0;
    Clock::time_point last = Clock::now();
    uint32_t queries[2] = {0, 0};
    bool queryUsed[2] = {false, false};
    long queryFrame = 0;
    float lastGpuMs = 0.0f, lastCpuMs = 0.0f;

    void Push(float cpu)
    {
        const auto now = Clock::now();
        const float frame = std::chrono::duration<float, std::milli>(now - last).count();
        last = now;
        fps = fps <= 0 ? 1000.0 / std::max(0.01f, frame)
                       : fps * 0.9 + 0.1 * 1000.0 / std::max(0.01f, frame);
        cpuMs[next] = lastCpuMs = cpu;
        frameMs[next] = frame;
        gpuMs[next] = lastGpuMs;
        next = (next + 1) % kGraphLength;
    }
};

// The host side of the preview: everything the loop and the panel share.
struct App
{
    PreviewOptions options;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ModuleSlot slot;
    std::unique_ptr<InputFeed> feed;
    std::unique_ptr<standin::HostTexture> input;
    std::unique_ptr<standin::HostTarget> target;
    std::vector<uint8_t> flip; // upload rows, reused
    ViewPass view;
    Backdrop backdrop = Backdrop::Checker;
    Stats stats;

    int renderW = 640, renderH = 360;
    double fps = 30.0;
    bool playing = true;
    bool stepOnce = false;
    float speed = 1.0f;
    double hostTime = 0.0; // seconds since the start time
    float tempo = 120.0f;
    bool pixelSize = false;
    bool haveOutput = false;

    std::string inputField, captureStem;
    // A preset name the user typed; empty: the next free numbered name.
    std::string presetField;
    // A save that would replace this file waits for the user to say so.
    std::string replacePending;
    std::string filter;
    int sizeField[2] = {640, 360};
    bool recording = false;
    std::string recordingPath;
    std::unique_ptr<ClipRecorder> recorder; // opened with the first frame recorded
    double recordStart = 0.0;               // host time of the recording's first frame
    double recordLast = -1.0;               // the last frame's time in the recording
    long frameIndex = 0;
    int captureCount = 0;

    std::vector<double> benchLoopMs, benchModuleMs;

    std::deque<std::string> messages;
    bool messagesAdded = false; // the message box scrolls to the newest
    bool hadError = false;

    // Controls' boxes by label, for replayed clicks and dropped files, and
    // in drawing order with whether they show, for the "look" event.
    struct Tracked
    {
        std::string label;
        Box box;
        bool shown = false;   // inside the visible part of the panel
        bool clipped = false; // cut off by the panel's right edge
        std::string value;    // the text a slider or list shows, if any
    };
    bool trackAll = false;
    std::map<std::string, Box> boxes;
    std::vector<Tracked> drawn;
    std::vector<std::pair<size_t, Box>> fileBoxes;

    void Say(const std::string& text, bool isError)
    {
        std::fprintf(stderr, "ffglpreview: %s%s\n", isError ? "error: " : "", text.c_str());
        messages.push_back((isError ? "error: " : "") + text);
        messagesAdded = true;
        while (messages.size() > kMessagesKept) messages.pop_front();
        hadError = hadError || isError;
    }
    void Track(const std::string& label, const std::string& value = {})
    {
        if (!trackAll) return;
        const Box box = ItemBox();
        // Whole within the visible part of its (scrolling) region.
        const ImVec2 top = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        const bool shown = ImGui::IsItemVisible() && box.min.y >= top.y - 0.5f &&
                           box.max.y <= top.y + size.y + 0.5f;
        // Only a control the user can see is there to click.
        if (shown) boxes[label] = box;
        const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        drawn.push_back({label, box, shown, shown && box.max.x > right + 0.5f, value});
    }
};

bool Ordered(const App& app)
{
    return app.options.frames > 0;
}

std::string DefaultInput()
{
    // Installed next to the tool, or in the source tree it was built from.
    const fs::path beside = fs::path(ExecutableDirectory()) / "assets" / "sample" / "astronaut.png";
    std::error_code ec;
    if (fs::is_regular_file(beside, ec)) return beside.string();
    return NUV_SOURCE_SAMPLE;
}

bool StartFeed(App& app, const std::string& inputName, std::string* error)
{
    FeedSettings s;
    s.inputName = inputName;
    s.width = app.renderW;
    s.height = app.renderH;
    s.fit = app.options.fit;
    s.mattePerson = app.options.mattePerson;
    s.motion = app.options.motion;
    s.fps = app.fps;
    s.ordered = Ordered(app);
    // The sample sways as in the sample render unless told otherwise.
    if (!app.options.motionGiven && app.options.input.empty() && inputName == DefaultInput())
        s.motion.path = MotionPath::Sway;
    auto feed = InputFeed::Start(s, error);
    if (!feed) return false;
    app.feed = std::move(feed);
    app.inputField = inputName;
    return true;
}

void OpenInput(App& app, const std::string& inputName)
{
    std::string error;
    if (StartFeed(app, inputName, &error))
        app.Say("input: " + inputName, false);
    else
        app.Say(error + "; the input stays " + (app.feed ? app.feed->Settings().inputName : "none"),
                true);
}

bool MakeTarget(App& app, std::string* error)
{
    app.target = standin::HostTarget::Create(uint32_t(app.renderW), uint32_t(app.renderH));
    if (!app.target)
    {
        *error = "cannot make a " + std::to_string(app.renderW) + "x" +
                 std::to_string(app.renderH) + " output";
        return false;
    }
    return true;
}

void ToggleRecording(App& app);

void ApplyRenderSize(App& app, int w, int h)
{
    if (w == app.renderW && h == app.renderH) return;
    // A clip has one frame size: it ends here, complete.
    if (app.recording) ToggleRecording(app);
    const int oldW = app.renderW, oldH = app.renderH;
    app.renderW = w;
    app.renderH = h;
    std::string error;
    if (!MakeTarget(app, &error) || (app.slot.Loaded() && !app.slot.Resize(w, h, &error)))
    {
        app.Say(error, true);
        app.renderW = oldW;
        app.renderH = oldH;
        MakeTarget(app, &error);
        return;
    }
    app.input.reset();
    if (app.feed) OpenInput(app, app.feed->Settings().inputName);
}

// Uploads a premultiplied top-row-first frame into the input texture,
// reusing it while the size holds.
void Upload(App& app, const Image& frame)
{
    if (!app.input || app.flip.size() != frame.rgba.size())
    {
        app.input = standin::HostTexture::FromRGBA8(frame.rgba.data(), uint32_t(frame.width),
                                                    uint32_t(frame.height), 0, 0, true);
        app.flip.resize(frame.rgba.size());
        return;
    }
    const size_t row = size_t(frame.width) * 4;
    for (int y = 0; y < frame.height; ++y)
        std::copy_n(frame.rgba.data() + size_t(frame.height - 1 - y) * row, row,
                    app.flip.data() + size_t(y) * row);
    GLint bound = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, app.input->Name());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    app.flip.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

Image ReadOutput(const App& app)
{
    Image image;
    image.width = int(app.target->Width());
    image.height = int(app.target->Height());
    image.rgba = app.target->ReadRGBA8(true);
    return image;
}

// Captures (stills, clips, presets) are named after the module shown now,
// numbered on from the last, and never take a name already used.
std::string NextCaptureName(App& app, const char* kind, const char* extension)
{
    std::error_code ec;
    for (;;)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "-%s-%03d.%s", kind, ++app.captureCount, extension);
        const std::string path = app.captureStem + name;
        if (!fs::exists(path, ec)) return path;
    }
}

// The module's id as the start of a file name.
std::string CaptureStem(const std::string& moduleId)
{
    std::string stem = moduleId.empty() ? "ffglpreview" : moduleId;
    for (char& c : stem)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) c = '_';
    return stem;
}

void SaveStill(App& app, const std::string& path)
{
    Image out = ReadOutput(app);
    Unpremultiply(out);
    std::string error;
    if (SavePng(path, out, &error))
        app.Say("saved " + path, false);
    else
        app.Say(error, true);
}

bool SaveScreenshot(App& app, const std::string& path)
{
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(app.window, &w, &h);
    Image shot = Image::Make(w, h);
    std::vector<uint8_t> rows(shot.rgba.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const size_t row = size_t(w) * 4;
    for (int y = 0; y < h; ++y)
        std::copy_n(rows.data() + size_t(h - 1 - y) * row, row, shot.rgba.data() + size_t(y) * row);
    for (size_t i = 3; i < shot.rgba.size(); i += 4) shot.rgba[i] = 255;
    std::string error;
    if (SavePng(path, shot, &error)) return true;
    app.Say(error, true);
    return false;
}

void ToggleRecording(App& app)
{
    if (!app.recording)
    {
        app.recording = true;
        app.recordingPath = NextCaptureName(app, "clip", "mp4");
        app.Say("recording to " + app.recordingPath, false);
        return;
    }
    app.recording = false;
    std::string error;
    std::unique_ptr<ClipRecorder> recorder = std::move(app.recorder);
    if (!recorder)
    {
        app.Say("nothing was drawn while recording " + app.recordingPath + "; no file made", true);
        return;
    }
    char summary[96];
    std::snprintf(summary, sizeof(summary), " (%ld frames, %.2f s)", recorder->Frames(),
                  recorder->Seconds());
    if (recorder->Finish(&error))
        app.Say("recorded " + app.recordingPath + summary, false);
    else
        app.Say(error, true);
}

// Called for every frame drawn while recording: the frame goes in at its host
// time, and the first one opens the file with the input's sound from there.
void RecordFrame(App& app)
{
    const double t = app.hostTime;
    if (!app.recorder)
    {
        RecordingSound sound;
        if (app.feed && app.feed->ClipFps() > 0 && HasAudio(app.feed->Settings().inputName))
        {
            sound.file = app.feed->Settings().inputName;
            sound.loops = true;
            // Live, the clip shows the host time; in order, frame i is the
            // clip's frame i.
            sound.from = Ordered(app) ? double(app.frameIndex) / app.feed->ClipFps() : t;
        }
        std::string error;
        app.recorder =
            ClipRecorder::Open(app.recordingPath, app.renderW, app.renderH, sound, &error);
        if (!app.recorder)
        {
            app.recording = false;
            app.Say(error, true);
            return;
        }
        if (!sound.file.empty())
            app.Say("recording with the sound of " + fs::path(sound.file).filename().string(),
                    false);
        app.recordStart = t;
        app.recordLast = -1.0;
    }
    double at = t - app.recordStart;
    if (at <= app.recordLast)
    {
        // Time went back (rewound, or set by hand): the recording goes on
        // from where it was, one frame later.
        at = app.recordLast + 1.0 / app.fps;
        app.recordStart = t - at;
    }
    app.recordLast = at;
    Image out = ReadOutput(app);
    const uint8_t black[3] = {0, 0, 0};
    FlattenOver(out, black);
    if (!app.recorder->Write(out, at)) ToggleRecording(app);
}

// Where Save preset writes: the name typed (".json" added when it has no
// extension), else the module's next numbered name.
std::string PresetTarget(App& app)
{
    if (app.presetField.empty()) return NextCaptureName(app, "look", "json");
    std::string path = app.presetField;
    if (fs::path(path).extension().empty()) path += ".json";
    return path;
}

// replace: the user has said that an existing file may be replaced (the
// Replace button, or a name given on the command line).
void SavePresetFile(App& app, bool replace = false)
{
    const std::string path = PresetTarget(app);
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    if (exists && !(replace && (app.replacePending == path || app.replacePending.empty())))
    {
        app.replacePending = path;
        app.Say("the preset " + path +
                    " already exists; press Replace to write over it, or type another name",
                false);
        return;
    }
    app.replacePending.clear();
    std::string error;
    if (SavePreset(path, app.slot.MakePreset(), &error))
        app.Say((exists ? "replaced the preset " : "saved the preset ") + path, false);
    else
        app.Say(error, true);
}

// The newest numbered preset of the module shown, in the working folder.
std::string NewestPreset(const App& app)
{
    const std::string prefix = app.captureStem + "-look-";
    std::string best;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(".", ec))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".json" && name > best)
            best = name;
    }
    return best;
}

void LoadTypedOrNewestPreset(App& app);

void LoadPresetFile(App& app, const std::string& path)
{
    Preset preset;
    std::string error;
    if (!LoadPreset(path, &preset, &error))
    {
        app.Say(error + "; nothing changed", true);
        return;
    }
    if (app.slot.Loaded() && !preset.moduleId.empty() && preset.moduleId != app.slot.Info().id)
        app.Say("the preset " + path + " was saved for the module " + preset.moduleId +
                    "; applying the values it shares with " + app.slot.Info().id,
                false);
    if (app.slot.ApplyPreset(preset, &error))
        app.Say("loaded the preset " + path, false);
    else
        app.Say("the preset " + path + " was applied in part: " + error, true);
}

void LoadModule(App& app, const std::string& given)
{
    std::string error;
    const std::string path = ResolveModulePath(given, &error);
    if (path.empty() || !app.slot.Load(path, app.renderW, app.renderH, &error))
    {
        app.Say(error, true);
        return;
    }
    app.captureStem = CaptureStem(app.slot.Info().id);
}

void LoadTypedOrNewestPreset(App& app)
{
    if (!app.presetField.empty())
    {
        std::string path = app.presetField;
        std::error_code ec;
        if (!fs::exists(path, ec) && fs::path(path).extension().empty()) path += ".json";
        LoadPresetFile(app, path);
        return;
    }
    const std::string newest = NewestPreset(app);
    if (newest.empty())
        app.Say("no preset of " + app.captureStem + " in this folder yet; type a file name to load",
                true);
    else
        LoadPresetFile(app, newest);
}

// ---- the panel -------------------------------------------------------------

bool IsColourType(uint32_t type)
{
    return type == kTypeRed || type == kTypeGreen || type == kTypeBlue || type == kTypeHue ||
           type == kTypeSaturation || type == kTypeBrightness || type == kTypeAlpha;
}

constexpr float kResetWidth = 22.0f;

// A row of the panel: its label in the left column, wrapped when longer than
// the column, and the control after it filling the row up to the reset
// button. Answers with the control's width set.
void RowLabel(const char* label, float column, float reserveRight)
{
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    if (ImGui::CalcTextSize(label).x > column - 6.0f)
    {
        // Too long for the column: on its own line, whole.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + avail);
        ImGui::TextUnformatted(label);
        ImGui::PopTextWrapPos();
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + column);
    }
    else
    {
        ImGui::TextUnformatted(label);
        ImGui::SameLine(column);
    }
    ImGui::SetNextItemWidth(std::max(40.0f, avail - column - reserveRight));
}

void ResetButton(App& app, size_t first, size_t count = 1)
{
    ImGui::SameLine();
    ImGui::PushID(int(first));
    if (ImGui::SmallButton("R"))
        for (size_t k = 0; k < count; ++k) app.slot.Reset(first + k);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("reset to the default");
    ImGui::PopID();
}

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
    if (!(t0 == kTypeRed || hsb)) return 0;
    const uint32_t want[3] = {hsb ? kTypeHue : kTypeRed, hsb ? kTypeSaturation : kTypeGreen,
                              hsb ? kTypeBrightness : kTypeBlue};
    for (size_t k = 0; k < 3; ++k)
        if (first + k >= params.size() || params[first + k].info.type != want[k]) return 0;
    const bool alpha = first + 3 < params.size() && params[first + 3].info.type == kTypeAlpha;
    const size_t count = alpha ? 4 : 3;
    float c[4] = {1, 1, 1, 1};
    for (size_t k = 0; k < count; ++k)
    {
        const ParamInfo& info = params[first + k].info;
        const float span = info.maximum > info.minimum ? info.maximum - info.minimum : 1.0f;
        c[k] = (params[first + k].number - info.minimum) / span;
    }
    if (hsb) ImGui::ColorConvertHSVtoRGB(c[0], c[1], c[2], c[0], c[1], c[2]);
    const std::string label = params[first].info.displayName;
    const std::string id = "##colour" + std::to_string(first);
    RowLabel(label.c_str(), column, kResetWidth);
    const ImGuiColorEditFlags flags = ImGuiColorEditFlags_AlphaPreviewHalf;
    const bool changed =
        alpha ? ImGui::ColorEdit4(id.c_str(), c, flags) : ImGui::ColorEdit3(id.c_str(), c, flags);
    app.Track(label);
    if (changed)
    {
        if (hsb) ImGui::ColorConvertRGBtoHSV(c[0], c[1], c[2], c[0], c[1], c[2]);
        for (size_t k = 0; k < count; ++k)
        {
            const ParamInfo& info = params[first + k].info;
            const float span = info.maximum > info.minimum ? info.maximum - info.minimum : 1.0f;
            app.slot.SetNumber(first + k, info.minimum + c[k] * span);
        }
    }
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
        bool on = p.number != 0.0f;
        if (ImGui::Checkbox(id.c_str(), &on)) app.slot.SetNumber(i, on ? 1.0f : 0.0f);
        break;
    }
    case kTypeEvent:
        if (ImGui::Button(("Fire" + id).c_str())) app.slot.Fire(i);
        break;
    case kTypeOption:
    {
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
                app.Track(o.label);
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
        if (ImGui::InputTextWithHint(id.c_str(), "drop or type a file", &text,
                                     ImGuiInputTextFlags_EnterReturnsTrue))
            app.slot.SetText(i, text);
        app.fileBoxes.emplace_back(i, ItemBox());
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
        const float lo = info.maximum > info.minimum ? info.minimum : 0.0f;
        const float hi = info.maximum > info.minimum ? info.maximum : 1.0f;
        // The slider's format string: the value's text, '%' kept as it is.
        std::string shown = valueShown = ShownValue(app, i);
        for (size_t at = 0; (at = shown.find('%', at)) != std::string::npos; at += 2)
            shown.insert(at, "%");
        bool changed = false;
        if (info.type == kTypeInteger)
        {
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
    app.Track(info.displayName, valueShown);
    ResetButton(app, i);
}

bool ContainsFolded(const std::string& text, const std::string& part)
{
    auto fold = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return fold(a) == fold(b); }) != text.end();
}

// A group's heading, where its first row is in the module's order.
void GroupHeading(App& app, const std::string& group)
{
    ImGui::Spacing();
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
    app.Track("[" + group + "]");
    ImGui::Separator();
}

void ParamsPanel(App& app)
{
    if (!app.slot.Loaded()) return;
    auto& params = app.slot.Params();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 80.0f);
    ImGui::InputTextWithHint("##filter", "filter: part of a name or group", &app.filter);
    app.Track("Filter");
    ImGui::SameLine();
    if (ImGui::Button("Reset all")) app.slot.ResetAll();
    ImGui::BeginChild("parameters", ImVec2(0, 0), false);
    float column = 60.0f;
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
        if (!app.filter.empty() && !ContainsFolded(info.displayName, app.filter) &&
            !ContainsFolded(info.group, app.filter))
            continue;
        ++matches;
        if (shownGroup ? *shownGroup != info.group : !info.group.empty())
            GroupHeading(app, info.group);
        shownGroup = &info.group;
        if (IsColourType(info.type))
        {
            const size_t used = ColourControl(app, i, column);
            if (used)
            {
                i += used - 1;
                continue;
            }
        }
        ParamControl(app, i, column);
    }
    if (matches == 0) ImGui::TextDisabled("no parameter matches \"%s\"", app.filter.c_str());
    ImGui::EndChild();
}

void HostPanel(App& app)
{
    const float column = 110.0f;
    RowLabel("Speed", column, 0);
    ImGui::SliderFloat("##speed", &app.speed, 0.0f, 4.0f, "%.2fx");
    float shown = float(app.options.startTime + app.hostTime);
    RowLabel("Host time (s)", column, 0);
    if (ImGui::DragFloat("##time", &shown, 0.05f))
        app.hostTime = std::max(0.0, double(shown) - app.options.startTime);
    RowLabel("Tempo (BPM)", column, 0);
    ImGui::SliderFloat("##tempo", &app.tempo, 20.0f, 300.0f, "%.1f");
    const double beats = app.hostTime * app.tempo / 60.0;
    const double bar = beats / 4.0;
    ImGui::Text("beat %.2f, bar phase %.2f", beats - 4.0 * std::floor(bar), bar - std::floor(bar));
    const float apply = ImGui::CalcTextSize("Apply").x + ImGui::GetStyle().FramePadding.x * 2 +
                        ImGui::GetStyle().ItemSpacing.x;
    RowLabel("Render size", column, apply);
    ImGui::InputInt2("##size", app.sizeField);
    app.Track("Render size");
    ImGui::SameLine();
    if (ImGui::Button("Apply"))
        ApplyRenderSize(app, std::clamp(app.sizeField[0], 16, 8192),
                        std::clamp(app.sizeField[1], 16, 8192));
    app.Track("Apply");
    ImGui::Checkbox("Output at pixel size", &app.pixelSize);
    int b = int(app.backdrop);
    RowLabel("Backdrop", column, 0);
    ImGui::Combo("##backdrop", &b, "Checkerboard\0Black\0Green\0");
    app.backdrop = Backdrop(b);
    // The input in use, whole (wrapped), above the field that changes it.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Input");
    ImGui::SameLine(column);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(app.feed ? app.feed->Settings().inputName.c_str() : "none");
    ImGui::PopTextWrapPos();
    app.Track("Input in use");
    ImGui::SetNextItemWidth(-1.0f);
    const bool enter =
        ImGui::InputTextWithHint("##input", "a picture, clip, /dev/video0 or pattern",
                                 &app.inputField, ImGuiInputTextFlags_EnterReturnsTrue);
    app.Track("Input");
    if (enter || ImGui::Button("Open input")) OpenInput(app, app.inputField);
    ImGui::SameLine();
    if (ImGui::Button("Sample")) OpenInput(app, DefaultInput());
    ImGui::SameLine();
    if (ImGui::Button("Pattern")) OpenInput(app, "pattern");
    ImGui::SameLine();
    if (ImGui::Button("Camera")) OpenInput(app, "/dev/video0");
    app.Track("Camera");
}

void StatsPanel(App& app)
{
    const Stats& s = app.stats;
    ImGui::TextWrapped("%.1f fps   frame call %.2f ms CPU   %.2f ms GPU", s.fps, s.lastCpuMs,
                       s.lastGpuMs);
    // Both graphs on one scale, so the GPU and CPU lines compare at a glance.
    float top = 1.0f;
    for (size_t i = 0; i < kGraphLength; ++i) top = std::max({top, s.cpuMs[i], s.gpuMs[i]});
    char overlay[32];
    std::snprintf(overlay, sizeof(overlay), "CPU ms (0 to %.0f)", double(top));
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
    if (ImGui::Button(app.playing ? "Pause" : "Play")) app.playing = !app.playing;
    app.Track("Play");
    ImGui::SameLine();
    if (ImGui::Button("Step")) app.stepOnce = true;
    ImGui::SameLine();
    if (ImGui::Button("Rewind")) app.hostTime = 0.0;
    ImGui::SameLine();
    if (ImGui::Button("Save still (PNG)")) SaveStill(app, NextCaptureName(app, "still", "png"));
    app.Track("Save still (PNG)");
    ImGui::SameLine();
    const bool recording = app.recording; // the button may change it
    const char* record = recording ? "Stop recording" : "Record (MP4)";
    if (recording) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.7f, 0.15f, 0.15f, 1.0f));
    if (ImGui::Button(record)) ToggleRecording(app);
    if (recording) ImGui::PopStyleColor();
    app.Track(record);

    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttons = ImGui::CalcTextSize("Save presetLoad preset").x +
                          style.FramePadding.x * 4 + style.ItemSpacing.x * 2;
    ImGui::SetNextItemWidth(std::max(60.0f, ImGui::GetContentRegionAvail().x - buttons));
    const std::string hint = app.captureStem + "-look-NNN.json";
    ImGui::InputTextWithHint("##preset", hint.c_str(), &app.presetField);
    app.Track("Preset file");
    if (ImGui::IsItemEdited()) app.replacePending.clear();
    ImGui::SameLine();
    if (ImGui::Button("Save preset")) SavePresetFile(app);
    app.Track("Save preset");
    ImGui::SameLine();
    if (ImGui::Button("Load preset")) LoadTypedOrNewestPreset(app);
    app.Track("Load preset");
    if (!app.replacePending.empty())
    {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.8f, 0.4f, 1));
        ImGui::TextWrapped("%s exists.", app.replacePending.c_str());
        ImGui::PopStyleColor();
        ImGui::SameLine();
        if (ImGui::SmallButton("Replace")) SavePresetFile(app, true);
        app.Track("Replace");
        ImGui::SameLine();
        if (ImGui::SmallButton("Cancel")) app.replacePending.clear();
    }
    if (app.recording)
        ImGui::TextColored(ImVec4(1, 0.3f, 0.3f, 1), "REC %s", app.recordingPath.c_str());
}

void Panel(App& app, int windowW, int windowH)
{
    app.fileBoxes.clear();
    app.drawn.clear();
    app.boxes.clear();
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
    if (!app.messages.empty())
    {
        // The newest messages, in a box of their own so that the controls
        // below never move far; older ones by scrolling it.
        const float line = ImGui::GetTextLineHeightWithSpacing();
        ImGui::BeginChild("messages", ImVec2(0, line * 3.2f), true);
        for (const std::string& m : app.messages)
        {
            const bool error = m.rfind("error: ", 0) == 0;
            ImGui::PushStyleColor(ImGuiCol_Text, error ? ImVec4(1, 0.45f, 0.45f, 1)
                                                       : ImVec4(0.6f, 0.85f, 0.6f, 1));
            ImGui::TextWrapped("%s", m.c_str());
            ImGui::PopStyleColor();
        }
        if (app.messagesAdded)
        {
            ImGui::SetScrollHereY(1.0f);
            app.messagesAdded = false;
        }
        ImGui::EndChild();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("right-click to clear");
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) app.messages.clear();
    }
    Toolbar(app);
    if (ImGui::BeginTabBar("sections"))
    {
        const char* tabs[] = {"Parameters", "Host", "Stats"};
        for (const char* tab : tabs)
        {
            const bool open = ImGui::BeginTabItem(tab);
            app.Track(tab);
            if (!open) continue;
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

// ---- input events ----------------------------------------------------------

void Replay(App& app, const ScriptEvent& e)
{
    SDL_Event ev{};
    if (e.kind == "key")
    {
        const SDL_Keycode key = SDL_GetKeyFromName(e.target.c_str());
        if (key == SDLK_UNKNOWN)
        {
            app.Say("--events: no key named \"" + e.target + "\"", true);
            return;
        }
        for (const Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)})
        {
            ev = {};
            ev.type = type;
            ev.key.windowID = SDL_GetWindowID(app.window);
            ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            ev.key.keysym.sym = key;
            ev.key.keysym.scancode = SDL_GetScancodeFromKey(key);
            SDL_PushEvent(&ev);
        }
        return;
    }
    if (e.kind == "text")
    {
        ev.type = SDL_TEXTINPUT;
        ev.text.windowID = SDL_GetWindowID(app.window);
        std::snprintf(ev.text.text, sizeof(ev.text.text), "%s", e.target.c_str());
        SDL_PushEvent(&ev);
        return;
    }
    if (e.kind == "wheel")
    {
        ev.type = SDL_MOUSEWHEEL;
        ev.wheel.windowID = SDL_GetWindowID(app.window);
        ev.wheel.y = int(std::strtol(e.target.c_str(), nullptr, 10));
        ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&ev);
        return;
    }
    if (e.kind == "look")
    {
        // What the last frame showed of the panel, in drawing order.
        std::string shown, clipped;
        for (const App::Tracked& t : app.drawn)
        {
            if (t.shown)
                shown += (shown.empty() ? "" : " | ") + t.label +
                         (t.value.empty() ? "" : " = " + t.value);
            if (t.clipped) clipped += (clipped.empty() ? "" : " | ") + t.label;
        }
        std::fprintf(stderr, "ffglpreview: on screen: %s\n", shown.c_str());
        if (!clipped.empty()) std::fprintf(stderr, "ffglpreview: cut off: %s\n", clipped.c_str());
        return;
    }
    if (e.kind == "drop")
    {
        ev.type = SDL_DROPFILE;
        ev.drop.file = SDL_strdup(e.target.c_str()); // freed by whoever handles it
        ev.drop.windowID = SDL_GetWindowID(app.window);
        SDL_PushEvent(&ev);
        return;
    }
    // A click or the pointer alone: move there; a click's press follows.
    float x = 0, y = 0;
    if (!e.target.empty() && e.target[0] == '@')
    {
        const auto it = app.boxes.find(e.target.substr(1));
        if (it == app.boxes.end())
        {
            app.Say("--events: no control \"" + e.target.substr(1) + "\" on screen", true);
            return;
        }
        x = it->second.min.x + (it->second.max.x - it->second.min.x) * e.along;
        y = (it->second.min.y + it->second.max.y) * 0.5f;
    }
    else if (std::sscanf(e.target.c_str(), "%f,%f", &x, &y) != 2)
    {
        app.Say("--events: \"" + e.target + "\" is neither @Label nor X,Y", true);
        return;
    }
    // The pointer goes there now; the press follows a frame later and the
    // release a frame after that, as a hand would.
    SDL_WarpMouseInWindow(app.window, int(x), int(y));
    ev.type = SDL_MOUSEMOTION;
    ev.motion.windowID = SDL_GetWindowID(app.window);
    ev.motion.x = int(x);
    ev.motion.y = int(y);
    SDL_PushEvent(&ev);
}

void MouseButton(App& app, bool down)
{
    SDL_Event ev{};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.windowID = SDL_GetWindowID(app.window);
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.button.clicks = 1;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    ev.button.x = x;
    ev.button.y = y;
    SDL_PushEvent(&ev);
}

void Dropped(App& app, const std::string& path)
{
    // A file over a file field goes to that parameter; a preset is loaded;
    // anything else becomes the input.
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    for (const auto& [index, box] : app.fileBoxes)
    {
        if (box.Contains(ImVec2(float(mx), float(my))))
        {
            app.slot.SetText(index, path);
            app.Say(app.slot.Params()[index].info.displayName + ": " + path, false);
            return;
        }
    }
    if (fs::path(path).extension() == ".json")
        LoadPresetFile(app, path);
    else
        OpenInput(app, path);
}

bool HandleEvents(App& app)
{
    SDL_Event ev;
    bool quit = false;
    while (SDL_PollEvent(&ev))
    {
        if (ev.type == SDL_DROPFILE)
        {
            const std::string path = ev.drop.file ? ev.drop.file : "";
            SDL_free(ev.drop.file);
            if (!path.empty()) Dropped(app, path);
            continue;
        }
        ImGui_ImplSDL2_ProcessEvent(&ev);
        if (ev.type == SDL_QUIT) quit = true;
        if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
        if (ev.type == SDL_KEYDOWN && !ImGui::GetIO().WantTextInput)
        {
            const bool ctrl = (ev.key.keysym.mod & KMOD_CTRL) != 0;
            switch (ev.key.keysym.sym)
            {
            case SDLK_SPACE:
                app.playing = !app.playing;
                break;
            case SDLK_RIGHT:
                app.stepOnce = true;
                break;
            case SDLK_F12:
                SaveStill(app, NextCaptureName(app, "still", "png"));
                break;
            case SDLK_s:
                if (ctrl) SavePresetFile(app);
                break;
            case SDLK_o:
                if (ctrl) LoadTypedOrNewestPreset(app);
                break;
            default:
                break;
            }
        }
    }
    return !quit;
}

// ---- one frame -------------------------------------------------------------

void RunEffect(App& app, long frameIndex)
{
    app.frameIndex = frameIndex;
    double t = app.hostTime;
    if (Ordered(app)) t = app.hostTime = double(frameIndex) / app.fps; // as ffglrender's clock
    Image frame;
    if (app.feed)
    {
        if (!Ordered(app)) app.feed->SetTime(t);
        if (app.feed->Take(frameIndex, &frame)) Upload(app, frame);
        const std::string error = app.feed->TakeError();
        if (!error.empty()) app.Say(error + "; showing the last frame", true);
    }
    if (!app.input || !app.slot.Loaded()) return;
    if (!app.playing && !app.stepOnce && app.haveOutput && !Ordered(app)) return;

    FfglInstance* instance = app.slot.Instance();
    instance->SetTime(app.options.startTime + t);
    const double phase = t * double(app.tempo) / 60.0 / 4.0;
    instance->SetBeat(app.tempo, float(phase - std::floor(phase)));
    app.target->Clear(0, 0, 0, 0);

    Stats& s = app.stats;
    const int q = int(s.queryFrame & 1);
    // Last frame's GPU time: read only once it is there, so nothing waits.
    const int other = q ^ 1;
    if (s.queryUsed[other])
    {
        GLint available = 0;
        glGetQueryObjectiv(s.queries[other], GL_QUERY_RESULT_AVAILABLE, &available);
        if (available)
        {
            GLuint64 ns = 0;
            glGetQueryObjectui64v(s.queries[other], GL_QUERY_RESULT, &ns);
            s.lastGpuMs = float(double(ns) / 1e6);
            s.queryUsed[other] = false;
        }
    }
    const bool timing = !s.queryUsed[q];
    if (timing) glBeginQuery(GL_TIME_ELAPSED, s.queries[q]);
    const auto c0 = Clock::now();
    const bool ok = instance->Process(*app.input, *app.target);
    if (app.options.bench) glFinish();
    const float cpu = std::chrono::duration<float, std::milli>(Clock::now() - c0).count();
    if (timing)
    {
        glEndQuery(GL_TIME_ELAPSED);
        s.queryUsed[q] = true;
    }
    ++s.queryFrame;
    s.Push(cpu);
    if (app.options.bench) app.benchModuleMs.push_back(double(cpu));
    app.slot.AfterFrame();
    if (!ok)
    {
        if (!app.haveOutput || app.messages.empty() ||
            app.messages.back().find("failed to draw") == std::string::npos)
            app.Say("the module failed to draw frame " + std::to_string(frameIndex), true);
        return;
    }
    app.haveOutput = true;
    if (app.recording) RecordFrame(app);
}

void DrawWindow(App& app)
{
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(app.window, &w, &h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    glClearColor(0.08f, 0.08f, 0.09f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const int areaW = std::max(1, w - int(PanelWidth(w)));
    if (app.target && app.haveOutput)
    {
        int x, y, bw, bh;
        if (app.pixelSize)
        {
            bw = app.renderW;
            bh = app.renderH;
            x = (areaW - bw) / 2;
            y = (h - bh) / 2;
        }
        else
            FitBox(8, 8, areaW - 16, h - 16, app.renderW, app.renderH, &x, &y, &bw, &bh);
        app.view.Draw(app.target->Texture(), x, y, bw, bh, app.backdrop);
        glViewport(0, 0, w, h);
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    Panel(app, w, h);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

double Median(std::vector<double> v, size_t skip)
{
    if (v.size() <= skip) return 0.0;
    v.erase(v.begin(), v.begin() + long(skip));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void PrintBench(const App& app)
{
    // The first frames build programs and fill caches: not the steady loop.
    const size_t frames = std::min(app.benchLoopMs.size(), app.benchModuleMs.size());
    const size_t warmup = std::min<size_t>(10, frames / 2);
    // The preview's own work is told frame by frame (loop minus the module's
    // frame inside it), so a slow moment of a shared machine counts once.
    std::vector<double> own;
    for (size_t i = 0; i < frames; ++i) own.push_back(app.benchLoopMs[i] - app.benchModuleMs[i]);
    const double loop = Median(app.benchLoopMs, warmup);
    const double module = Median(app.benchModuleMs, warmup);
    const double added = Median(own, warmup);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("preview bench %dx%d, %zu frames after %zu warm-up, on %s\n", app.renderW,
                app.renderH, frames - warmup, warmup, renderer ? renderer : "an unknown renderer");
    std::printf("  module frame      median %8.2f ms\n", module);
    std::printf("  preview loop      median %8.2f ms\n", loop);
    std::printf("  preview's own work median %7.2f ms\n", added);
    if (module > 0)
        std::printf("  the preview adds %.1f %% to the module's frame\n", 100.0 * added / module);
}

void WriteRequested(App& app)
{
    const PreviewOptions& o = app.options;
    if (!o.still.empty())
    {
        if (app.haveOutput)
            SaveStill(app, o.still);
        else
            app.Say("no output to write to " + o.still, true);
    }
    if (!o.screenshot.empty() && SaveScreenshot(app, o.screenshot))
        app.Say("saved " + o.screenshot, false);
    if (!o.savePreset.empty())
    {
        // Named on the command line: replaced if it is there, and said so.
        app.presetField = o.savePreset;
        SavePresetFile(app, true);
    }
}

} // namespace

int RunPreview(const PreviewOptions& o)
{
    App app;
    app.options = o;
    app.renderW = o.width > 0 ? o.width : 640;
    app.renderH = o.height > 0 ? o.height : 360;
    app.sizeField[0] = app.renderW;
    app.sizeField[1] = app.renderH;
    app.fps = o.fps > 0 ? o.fps : 30.0;
    app.tempo = o.tempo;
    std::vector<ScriptEvent> script;
    std::string error;
    if (!ParseEvents(o.events, &script, &error))
    {
        std::fprintf(stderr, "ffglpreview: error: %s\n", error.c_str());
        return 2;
    }
    app.trackAll = !script.empty();

    // The module follows the host clock, so pause and step hold it still.
    platform::SetEnvironmentDefault("FX_DEMO_CLOCK", "1");

    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr,
                     "ffglpreview: error: cannot open a window: %s\n"
                     "  It needs a display; without one run it under a virtual X server, e.g.\n"
                     "  xvfb-run -s '-screen 0 1280x720x24' ffglpreview --frames 60 "
                     "--screenshot shot.png\n",
                     SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    app.window =
        SDL_CreateWindow("ffglpreview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         o.windowWidth, o.windowHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (app.window) app.context = SDL_GL_CreateContext(app.window);
    if (!app.context || SDL_GL_MakeCurrent(app.window, app.context) != 0 ||
        !standin::LoadHostGL(&error))
    {
        std::fprintf(stderr, "ffglpreview: error: cannot make an OpenGL 4.1 core window: %s\n",
                     error.empty() ? SDL_GetError() : error.c_str());
        if (app.context) SDL_GL_DeleteContext(app.context);
        if (app.window) SDL_DestroyWindow(app.window);
        SDL_Quit();
        return 1;
    }
    SDL_GL_SetSwapInterval(Ordered(app) ? 0 : 1);
    // Without a window manager (a bare X server) nobody else gives the new
    // window the keyboard, and the panel follows the pointer only in a
    // window that has it.
    SDL_SetWindowInputFocus(app.window);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr; // no layout file left in the user's folder
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(app.window, app.context);
    ImGui_ImplOpenGL3_Init("#version 410 core");

    int status = 0;
    {
        if (!app.view.Create(&error) || !MakeTarget(app, &error))
        {
            std::fprintf(stderr, "ffglpreview: error: %s\n", error.c_str());
            status = 1;
        }
        glGenQueries(2, app.stats.queries);

        LoadModule(app, o.module);
        if (!o.preset.empty()) LoadPresetFile(app, o.preset);
        if (!o.params.empty() && !app.slot.Assign(o.params, &error)) app.Say(error, true);

        const std::string inputName = o.input.empty() ? DefaultInput() : o.input;
        if (!StartFeed(app, inputName, &error))
        {
            app.Say(error + "; showing the test pattern instead", true);
            StartFeed(app, "pattern", &error);
        }

        if (app.slot.Loaded() && app.feed)
            app.Say("running " + app.slot.Info().name + " on " +
                        fs::path(app.feed->Settings().inputName).filename().string(),
                    false);

        auto last = Clock::now();
        for (long frame = 0; status == 0; ++frame)
        {
            const auto loopStart = Clock::now();
            for (const ScriptEvent& e : script)
            {
                if (e.frame == frame) Replay(app, e);
                if (e.kind == "click" && e.frame + 1 == frame) MouseButton(app, true);
                if (e.kind == "click" && e.frame + 2 == frame) MouseButton(app, false);
            }
            if (!HandleEvents(app))
            {
                // Closed early (or told to stop): what was asked for is
                // still written, from the last frame drawn.
                if (Ordered(app))
                {
                    DrawWindow(app);
                    WriteRequested(app);
                }
                break;
            }

            std::string message;
            bool reloaded = false;
            if (app.slot.PollReload(&message, &reloaded))
            {
                app.Say(message, !reloaded);
                // Captures are named after the module shown now.
                if (reloaded) app.captureStem = CaptureStem(app.slot.Info().id);
            }

            const auto now = Clock::now();
            const double dt = std::chrono::duration<double>(now - last).count();
            last = now;
            if (!Ordered(app))
            {
                if (app.playing)
                    app.hostTime += std::min(dt, 0.25) * app.speed;
                else if (app.stepOnce)
                    app.hostTime += 1.0 / app.fps;
            }
            RunEffect(app, frame);
            app.stepOnce = false;
            DrawWindow(app);

            if (Ordered(app) && frame + 1 >= o.frames)
            {
                WriteRequested(app);
                SDL_GL_SwapWindow(app.window);
                break;
            }
            SDL_GL_SwapWindow(app.window);
            if (o.bench)
            {
                glFinish();
                app.benchLoopMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - loopStart).count());
            }
        }
        if (o.bench) PrintBench(app);
        if (app.recording) ToggleRecording(app);
        if (Ordered(app) && app.hadError) status = 1;

        glDeleteQueries(2, app.stats.queries);
        app.feed.reset();
        app.input.reset();
        app.target.reset();
        app.view.Release();
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    // The module's objects go while its context is still current.
    app.slot.Release();
    SDL_GL_DeleteContext(app.context);
    SDL_DestroyWindow(app.window);
    SDL_Quit();
    return status;
}

} // namespace ffglpreview
