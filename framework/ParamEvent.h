#pragma once
// A button-like parameter (FF_TYPE_EVENT). It keeps whatever value the host
// last sent; ParamTrigger falls back to 0 after one frame.

#include "framework/Param.h"

namespace ffglqs
{

class ParamEvent : public Param
{
public:
    static std::shared_ptr<ParamEvent> Create(std::string name)
    {
        return std::make_shared<ParamEvent>(std::move(name));
    }
    explicit ParamEvent(std::string paramName) : Param(std::move(paramName), FF_TYPE_EVENT, 0.0f) {}
};

} // namespace ffglqs
