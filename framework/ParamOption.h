#pragma once
// A choice among named options (FF_TYPE_OPTION). The host sends the option's
// position as a float; the value keeps that float exactly as received (2.7
// selects option 2 and stays 2.7), and the current option is a copy of the
// selected entry. A position outside the list selects option 0 with value 0.

#include "framework/Param.h"

#include <vector>

namespace ffglqs
{

class ParamOption : public Param
{
public:
    struct Option
    {
        std::string name;
        float value = 0.0f;
    };
    using Options = std::vector<Option>;

    // The list is taken over. An empty list gets one unnamed option so that a
    // selection always exists.
    static std::shared_ptr<ParamOption> Create(std::string name, Options options,
                                               unsigned defaultPosition = 0)
    {
        return std::make_shared<ParamOption>(std::move(name), std::move(options), defaultPosition);
    }

    ParamOption(std::string paramName, Options optionList, unsigned defaultPosition);

    void SetValue(float newValue) override;

    const Options& GetOptions() const { return options; }
    const Option& GetCurrentOption() const { return currentOption; }
    const std::string& GetCurrentName() const { return currentOption.name; }
    float GetCurrentValue() const { return currentOption.value; }

protected:
    Options options;
    Option currentOption;
};

} // namespace ffglqs
