/*
 * Builds an option parameter and maps each float the host sends to one entry of its list, keeping
 * the raw float as the value and a copy of the chosen entry.
 */
#include "framework/ParamOption.h"

#include <cmath>
#include <utility>

namespace ffglqs
{

ParamOption::ParamOption(std::string paramName, Options optionList, unsigned defaultPosition)
    : Param(std::move(paramName), FF_TYPE_OPTION, 0.0f), options(std::move(optionList))
{
    // Without this, the fallback to options[0] in SetValue would index an empty list.
    if (options.empty()) options.push_back({});
    SetValue(static_cast<float>(defaultPosition));
}

void ParamOption::SetValue(float newValue)
{
    // Truncation toward zero; negatives, NaN and huge values select nothing.
    const bool inList = newValue >= 0.0f && newValue < static_cast<float>(options.size()) &&
                        static_cast<std::size_t>(newValue) < options.size();
    if (inList)
    {
        value = newValue;
        currentOption = options[static_cast<std::size_t>(newValue)];
    }
    else
    {
        value = 0.0f;
        currentOption = options[0];
    }
}

} // namespace ffglqs
