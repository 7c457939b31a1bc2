#pragma once
// Presets from the window: saving the module's values as a preset file
// (named as typed, or numbered after the module) without replacing a file
// unasked, and loading a named, dropped or the newest numbered one.
//
// Thread: the window's thread (the values go to the module's instance, so its
// GL context is current).

#include <string>

namespace ffglpreview
{

struct App;

struct PresetFields
{
    std::string field;          // the name the user typed; empty: the next numbered name
    std::string replacePending; // a save that would replace this file waits for the user
};

// Saves to the name typed (".json" added when it has no extension), else to
// the module's next numbered name. An existing file is replaced only when
// replace is set (the Replace button, or a name given on the command line);
// otherwise the save waits in replacePending and it is said.
void SavePresetFile(App& app, bool replace = false);
// Applies the preset at path to the module shown; says what came of it (a
// preset of another module lends the values it shares).
void LoadPresetFile(App& app, const std::string& path);
// The name typed, else the newest numbered preset of the module shown in the
// working folder.
void LoadTypedOrNewestPreset(App& app);

} // namespace ffglpreview
