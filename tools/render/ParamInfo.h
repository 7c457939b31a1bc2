#pragma once
// A module's parameter as a host sees it, gathered once from the FFGL
// parameter queries. Plain data; the render tool matches names and parses
// values against it.

#include "tools/host/FFGLRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ffglrender
{

// FFGL parameter type codes: the stand-in host's.
using namespace standin::types;

struct ParamOptionInfo
{
    std::string label;
    float value = 0.0f;
};

struct ParamInfo
{
    uint32_t number = 0;
    std::string name;        // code 5
    std::string displayName; // code 51, or the name with '_' shown as ' '
    uint32_t type = kTypeStandard;
    float defaultValue = 0.0f;
    std::string defaultText;
    float minimum = 0.0f;
    float maximum = 1.0f;
    std::vector<ParamOptionInfo> options; // option rows only
    std::vector<std::string> extensions;  // file rows only: the kinds a host's chooser offers
    std::string group;
    bool visible = true;
};

bool IsTextType(uint32_t type);

} // namespace ffglrender
