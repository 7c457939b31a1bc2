#pragma once
// A text parameter (FF_TYPE_TEXT). The host sets and reads the text; the
// float value stays 0 and is what the shader's float uniform receives.

#include "framework/Param.h"

namespace ffglqs
{

class ParamText : public Param
{
public:
    static std::shared_ptr<ParamText> Create(std::string name, std::string text = {})
    {
        return std::make_shared<ParamText>(std::move(name), FF_TYPE_TEXT, std::move(text));
    }
    ParamText(std::string paramName, FFUInt32 paramType, std::string initialText)
        : Param(std::move(paramName), paramType, 0.0f), text(std::move(initialText))
    {
    }

    const std::string& GetText() const { return text; }
    // Null is taken as the empty text.
    void SetText(const char* newText) { text = newText ? newText : ""; }
    void SetText(std::string newText) { text = std::move(newText); }

protected:
    std::string text;
};

} // namespace ffglqs
