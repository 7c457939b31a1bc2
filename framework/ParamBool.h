#pragma once
// An on/off parameter (FF_TYPE_BOOLEAN). The shader sees a bool that is true
// for any value other than 0.

#include "framework/Param.h"

namespace ffglqs
{

class ParamBool : public Param
{
public:
    static std::shared_ptr<ParamBool> Create(std::string name, bool defaultValue = false)
    {
        return std::make_shared<ParamBool>(std::move(name), defaultValue);
    }
    ParamBool(std::string paramName, bool defaultValue)
        : Param(std::move(paramName), FF_TYPE_BOOLEAN, defaultValue ? 1.0f : 0.0f)
    {
    }
};

} // namespace ffglqs
