#pragma once
// A plain-text report of a module as a host discovers it: the description
// (codes 0, 13), the input counts (code 10) and the parameter table (codes 4,
// 5, 6, 15, 31, 35, 41, 43, 44, 45, 50). No GL context is needed.

#include "tools/host/Module.h"

#include <string>

namespace standin
{

std::string DescribePlugin(const Module& module);

} // namespace standin
