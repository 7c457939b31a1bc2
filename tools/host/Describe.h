#pragma once
// A plain-text report of a module as a host discovers it: the description
// (codes 0, 13), the input counts (code 10) and the parameter table (codes 4,
// 5, 6, 15, 31, 35, 41, 43, 44, 45, 50). No GL context is needed.

#include "tools/host/Module.h"

#include <cstdint>
#include <string>

namespace standin
{

std::string DescribePlugin(const Module& module);

// The name of an FFGL parameter type code, "unknown" for a code without one.
const char* ParamTypeName(std::uint32_t type);

} // namespace standin
