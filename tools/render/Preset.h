#pragma once
// A look saved as a small JSON file: every parameter value of one module, by
// the parameter's own name, in the units a host shows (numbers in their range,
// options by label, switches on/off, text as typed). The live preview writes
// it and both tools read it, so a look set up live renders the same in batch.
//
//   {"module": "NBRC", "name": "Nuv Brindlecast",
//    "params": {"Cursor_Size": 40, "Background": "Green", "Mirror": "on"}}
//
// The file is JSON (RFC 8259) both ways: every text is written as a JSON
// string, so that a title "007", "+1" or " 42" comes back exactly as it was,
// and a file that is not JSON is refused rather than half read.
//
// Plain functions on plain data; any thread.

#include <set>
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
    // Names of the values that are numbers (a slider's, an integer's), which
    // the file holds as JSON numbers; every other value is a JSON string.
    // Loading fills it; a value named here whose text is no JSON number is
    // still written as a string.
    std::set<std::string> numbers;
};

// False with a message in *error when the file cannot be read or is not a
// preset (not a regular file, larger than 4 MiB, not JSON, no "params"
// object, a value that is neither a number, a string nor true/false). The
// size is checked before anything is read. Numbers keep the text the file
// gives them; true/false read as "on"/"off".
bool LoadPreset(const std::string& path, Preset* out, std::string* error);

// Writes through a temporary file renamed over the target, so a crash or a
// full disk never leaves half a preset where a good one was. False with a
// message when a text is not valid UTF-8 (JSON cannot hold it) or the file
// cannot be written.
bool SavePreset(const std::string& path, const Preset& preset, std::string* error);

// The file name a preset of this module gets by default: "<id>-<stem>.json",
// with characters unsafe in file names replaced.
std::string PresetFileName(const std::string& moduleId, const std::string& stem);

} // namespace ffglrender
