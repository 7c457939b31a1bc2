/*
 * Makes parameters that are held by shared reference and stores the live float value without any
 * checking.
 */
#include "framework/Param.h"

#include <utility>

namespace ffglqs
{

std::shared_ptr<Param> Param::Create(std::string name)
{
    return std::make_shared<Param>(std::move(name), FF_TYPE_STANDARD, 0.0f);
}

std::shared_ptr<Param> Param::Create(std::string name, float value)
{
    return std::make_shared<Param>(std::move(name), FF_TYPE_STANDARD, value);
}

std::shared_ptr<Param> Param::Create(std::string name, FFUInt32 type, float value)
{
    return std::make_shared<Param>(std::move(name), type, value);
}

Param::Param(std::string paramName, FFUInt32 paramType, float initialValue)
    : value(initialValue), name(std::move(paramName)), type(paramType)
{
}

// Any float is stored as sent, including NaN or values outside the host's range.
void Param::SetValue(float newValue)
{
    value = newValue;
}
float Param::GetValue() const
{
    return value;
}

} // namespace ffglqs
