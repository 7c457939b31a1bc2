#pragma once
// A look saved as a small JSON file: every parameter value of one module, by
// the parameter's own name, in the units a host shows (numbers in their range,
// options by label, switches on/off, text as typed). The live preview writes
// it and both tools read it, so a look set up live renders the same in batch.
//
//   {"module": "NBRC", "name": "Nuv Brindlecast",
//    "params": {"Cursor_Size": 40, "Background": "Green", "Mirror": "on"}}
//
// Plain functions on plain data; any thread.

#include <string>
#include <utility>
#include <vector>

namespace ffglrender
{

struct Preset
{
    std::string moduleId;   // the module's four-character id
    std::string moduleName; // for people reading the file
    // Parameter name and value as "--param NAME=VALUE" would take it.
    std::vector<std::pair<std::string, std::string>> values;
};

// False with a message in *error when the file cannot be read or is not a
// preset (bad JSON, no "params" object, a value that is neither a number, a
// string nor true/false).
bool LoadPreset(const std::string& path, Preset* out, std::string* error);

// Writes through a temporary file renamed over the target, so a crash or a
// full disk never leaves half a preset where a good one was.
bool SavePreset(const std::string& path, const Preset& preset, std::string* error);

// The file name a preset of this module gets by default: "<id>-<stem>.json",
// with characters unsafe in file names replaced.
std::string PresetFileName(const std::string& moduleId, const std::string& stem);

} // namespace ffglrender
