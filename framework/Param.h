#pragma once
// A plug-in parameter: the live value the host sets, a name that is both the
// host's label and the GLSL uniform name, and an FFGL type code.
//
// Parameters are made through the Create functions and held by shared
// reference: the plug-in base keeps one in its list, the code that reads the
// value usually keeps another. The host-visible metadata (default, range,
// elements, group, display name) lives in the instance's table rows, filled
// from the object when the plug-in adds it; later changes to the object do not
// reach the table.
//
// Values are not validated: the host may set any float and the shader sees it
// as sent. Only the host's render thread touches a parameter.
//
// No class of this family has a virtual destructor: every object is created
// with its shared reference's control block (std::make_shared), which destroys
// it as the class it was made as. Never delete one through a base pointer.

#include "host/FFGL.h"

#include <memory>
#include <string>

namespace ffglqs
{

class Param
{
public:
    // Value 0, type FF_TYPE_STANDARD.
    static std::shared_ptr<Param> Create(std::string name);
    static std::shared_ptr<Param> Create(std::string name, float value);
    static std::shared_ptr<Param> Create(std::string name, FFUInt32 type, float value);

    Param(std::string name, FFUInt32 type, float value);
    // Subclasses (range, option, text, file) are held and dropped through
    // this base.
    virtual ~Param() = default;

    virtual void SetValue(float newValue);
    virtual float GetValue() const;

    const std::string& GetName() const { return name; }
    FFUInt32 GetType() const { return type; }

protected:
    float value = 0.0f;
    std::string name;
    FFUInt32 type = FF_TYPE_STANDARD;
};

} // namespace ffglqs
