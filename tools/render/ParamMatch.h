#pragma once
// Turning "Name=Value" as a user types it into an FFGL parameter number and
// the value the module expects. Names match the way a host shows them: case,
// blanks and underscores do not matter, so "Cursor Size", "cursor_size" and
// "CursorSize" all find Cursor_Size.

#include "tools/render/ParamInfo.h"

#include <string>
#include <vector>

namespace ffglrender
{

struct ParamAssignment
{
    std::string name;
    std::string value;
};

// Splits at the first '='. False when there is none or the name is empty.
bool SplitAssignment(const std::string& text, ParamAssignment* out);

// Lower case with blanks, '_' and '-' removed.
std::string NormalizeName(const std::string& name);

// Index into params of the parameter a user name means, or -1. A match on the
// display name wins over one on the internal name.
int FindParam(const std::vector<ParamInfo>& params, const std::string& userName);

// Up to max display names closest to userName, best first, for an "unknown
// parameter" message.
std::vector<std::string> ClosestNames(const std::vector<ParamInfo>& params,
                                      const std::string& userName, size_t max = 3);

// A resolved value: the float for numeric rows, the text for text and file
// rows.
struct ParamValue
{
    bool isText = false;
    float number = 0.0f;
    std::string text;
};

// Parses text for the parameter: an option label (or its position), on/off
// and true/false for booleans, a number for the numeric types (in the
// parameter's own range units, as a host slider shows them), the text as is
// for text and file parameters. False with a message in *error otherwise.
bool ParseParamValue(const ParamInfo& param, const std::string& text, ParamValue* out,
                     std::string* error);

size_t EditDistance(const std::string& a, const std::string& b);

} // namespace ffglrender
