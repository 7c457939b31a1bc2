/*
 * Saves and loads preset files for the module in the slot, reporting every outcome through
 * app.messages. A save picks its path from the typed field or the next numbered capture name. It
 * will not write over an existing file unless a Replace matching replacePending confirms it. A
 * load with no typed name takes the newest numbered preset found in the working folder.
 */
#include "tools/preview/Presets.h"

#include "tools/preview/App.h"
#include "tools/render/Preset.h"

#include <filesystem>

namespace ffglpreview
{

namespace
{

namespace fs = std::filesystem;

std::string PresetTarget(App& app)
{
    // With no name typed, the path comes from NextCaptureName with "look" and "json".
    if (app.presets.field.empty()) return NextCaptureName(app.capture, "look", "json");
    std::string path = app.presets.field;
    if (fs::path(path).extension().empty()) path += ".json";
    return path;
}

// The newest numbered preset of the module shown, in the working folder.
std::string NewestPreset(const App& app)
{
    const std::string prefix = app.capture.stem + "-look-";
    std::string best;
    std::error_code ec;
    // If the folder cannot be listed, the error code is set, nothing is found, and the caller
    // reports that there is no preset.
    for (const auto& entry : fs::directory_iterator(".", ec))
    {
        const std::string name = entry.path().filename().string();
        // The newest is the name that sorts last among the files beginning with the module's stem
        // followed by "-look-" and ending in ".json".
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".json" && name > best)
            best = name;
    }
    return best;
}

} // namespace

void SavePresetFile(App& app, bool replace)
{
    const std::string path = PresetTarget(app);
    std::string& pending = app.presets.replacePending;
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    // A file is written over only when replace is set and the file is the one already waiting, or
    // nothing is waiting. The command line passes replace with nothing waiting, so it writes at
    // once. A Replace press after the typed name has changed waits again for the new path.
    if (exists && !(replace && (pending == path || pending.empty())))
    {
        pending = path;
        app.messages.Say(
            "the preset " + path +
                " already exists; press Replace to write over it, or type another name",
            false);
        return;
    }
    pending.clear();
    std::string error;
    if (ffglrender::SavePreset(path, app.slot.MakePreset(), &error))
        app.messages.Say((exists ? "replaced the preset " : "saved the preset ") + path, false);
    else
        app.messages.Say(error, true);
}

void LoadPresetFile(App& app, const std::string& path)
{
    ffglrender::Preset preset;
    std::string error;
    if (!ffglrender::LoadPreset(path, &preset, &error))
    {
        app.messages.Say(error + "; nothing changed", true);
        return;
    }
    // A preset with no module ID, or one loaded before any module, is applied without the warning.
    if (app.slot.Loaded() && !preset.moduleId.empty() && preset.moduleId != app.slot.Info().id)
        app.messages.Say("the preset " + path + " was saved for the module " + preset.moduleId +
                             "; applying the values it shares with " + app.slot.Info().id,
                         false);
    if (app.slot.ApplyPreset(preset, &error))
        app.messages.Say("loaded the preset " + path, false);
    else
        app.messages.Say("the preset " + path + " was applied in part: " + error, true);
}

void LoadTypedOrNewestPreset(App& app)
{
    if (!app.presets.field.empty())
    {
        std::string path = app.presets.field;
        std::error_code ec;
        // ".json" is added only when the typed name does not exist as given and has no extension.
        if (!fs::exists(path, ec) && fs::path(path).extension().empty()) path += ".json";
        LoadPresetFile(app, path);
        return;
    }
    const std::string newest = NewestPreset(app);
    if (newest.empty())
        app.messages.Say("no preset of " + app.capture.stem +
                             " in this folder yet; type a file name to load",
                         true);
    else
        LoadPresetFile(app, newest);
}

} // namespace ffglpreview
