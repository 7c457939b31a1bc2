#pragma once
// An event the shader sees for exactly one frame: the plug-in base sets it
// back to 0 after every frame's Render.

#include "framework/ParamEvent.h"

namespace ffglqs
{

class ParamTrigger : public ParamEvent
{
public:
    static std::shared_ptr<ParamTrigger> Create(std::string name)
    {
        return std::make_shared<ParamTrigger>(std::move(name));
    }
    explicit ParamTrigger(std::string paramName) : ParamEvent(std::move(paramName)) {}

    // Called by the plug-in base after each frame.
    void Reset() { value = 0.0f; }
};

} // namespace ffglqs
