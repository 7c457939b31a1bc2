#pragma once
// How the panel shows a parameter's value: in the module's own words (code 7)
// when it has some, else the number as a person writes it ("30", "0.85"),
// not as printf's "%f" gives it ("30.000000"), which is what a module that
// leaves the display text to its framework answers.
//
// Plain function; any thread.

#include <string>

namespace ffglpreview
{

// moduleText: the module's display text for value (empty when it gave none);
// minimum and maximum: the parameter's range, which sets the decimals shown.
std::string ValueText(const std::string& moduleText, float value, float minimum, float maximum);

} // namespace ffglpreview
