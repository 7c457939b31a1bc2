/*
 * Picks the text the panel shows for a value. A module's text is kept unless it is nothing but
 * that same number; then, or when there is no text, ShortNumber writes the number with decimals
 * set by the parameter's range and trailing zeros removed.
 */
#include "tools/preview/ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ffglpreview
{

namespace
{

std::string ShortNumber(float value, float span)
{
    char buf[64];
    // Whole numbers below 1e7 print with no decimals, and a negative zero's "-0" becomes "0".
    if (std::fabs(value) < 1e7f && value == std::round(value))
    {
        std::snprintf(buf, sizeof(buf), "%.0f", double(value));
        return buf[0] == '-' && buf[1] == '0' && buf[2] == '\0' ? "0" : buf;
    }
    // Finer ranges get more decimals; trailing zeros go.
    const int decimals = span >= 100.0f ? 1 : span >= 10.0f ? 2 : 3;
    std::snprintf(buf, sizeof(buf), "%.*f", decimals, double(value));
    std::string text = buf;
    // Only text with a decimal point is trimmed, so zeros before the point stay.
    if (text.find('.') != std::string::npos && text.find('e') == std::string::npos)
    {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

} // namespace

std::string ValueText(const std::string& moduleText, float value, float minimum, float maximum)
{
    // An empty or reversed range counts as span 1, which gives three decimals.
    const float span = maximum > minimum ? maximum - minimum : 1.0f;
    if (moduleText.empty()) return ShortNumber(value, span);
    // Only the number, and the value's own: the framework's text, shortened.
    char* end = nullptr;
    const double parsed = std::strtod(moduleText.c_str(), &end);
    while (end && *end == ' ') ++end;
    // The text must parse completely as a number, spaces aside, and match the value within 1e-4
    // relative (at least 1e-4 absolute). "30.000000" for 30 is shortened; "30 Hz" keeps its unit
    // and is shown as the module wrote it.
    const bool onlyNumber =
        end != moduleText.c_str() && end && *end == '\0' &&
        std::fabs(parsed - double(value)) <= 1e-4 * std::max(1.0, std::fabs(double(value)));
    return onlyNumber ? ShortNumber(value, span) : moduleText;
}

} // namespace ffglpreview
