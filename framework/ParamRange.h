#pragma once
// A number in its own units with a range the host shows (FF_TYPE_STANDARD, or
// FF_TYPE_INTEGER for the integer form). The host sends values in the range's
// units; values outside the range are passed on unchanged.

#include "framework/Param.h"

namespace ffglqs
{

class ParamRange : public Param
{
public:
    struct Range
    {
        float min = 0.0f;
        float max = 1.0f;
    };

    static std::shared_ptr<ParamRange> Create(std::string name, float value, Range range)
    {
        return std::make_shared<ParamRange>(std::move(name), FF_TYPE_STANDARD, value, range);
    }
    static std::shared_ptr<ParamRange> CreateInteger(std::string name, int value, Range range)
    {
        return std::make_shared<ParamRange>(std::move(name), FF_TYPE_INTEGER,
                                            static_cast<float>(value), range);
    }

    ParamRange(std::string paramName, FFUInt32 paramType, float initialValue, Range paramRange)
        : Param(std::move(paramName), paramType, initialValue), range(paramRange)
    {
    }

    Range GetRange() const { return range; }

protected:
    Range range;
};

} // namespace ffglqs
