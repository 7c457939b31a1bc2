#pragma once
// What the frame pipeline needs from the plug-in instance it runs in. The
// engine class implements it over the plug-in base (parameters, main program,
// screen quad, uniform upload) and its own hooks; tests implement it directly.
//
// Every call comes from the pipeline, on the host's render thread, inside
// Init, Render or Clean, with the instance's GL context current.

#include "engine/EngineParams.h"
#include "engine/FrameLayer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

#include <optional>
#include <string>
#include <string_view>

namespace nuvfx
{

class FrameHost
{
public:
    virtual ~FrameHost() = default;

    // The current value of the parameter with exactly this name, or nothing
    // when the effect has no such parameter.
    virtual std::optional<float> ParamValue(std::string_view name) const = 0;

    // The current value of the engine's own parameter id (engine/EngineParams.h),
    // or nothing when the effect has no such parameter. How the pipeline reads
    // its parameters, every frame: no look-up by name.
    virtual std::optional<float> EngineParamValue(EngineParam id) const = 0;

    // Builds program like the main program: the effect vertex text (or
    // vertex, when given), and the base's fragment header and parameter
    // declarations ahead of code.
    virtual bool BuildLikeMain(ffglex::ShaderProgram& program, const std::string& code,
                               const char* vertex = nullptr) = 0;

    // Sends the base's standard uniforms (time, resolution, ...) and one
    // uniform per parameter to program, which is in use.
    virtual void SendBaseUniforms(ffglex::ShaderProgram& program) = 0;

    // The general main program, built on this call if it is not yet (the
    // pipeline asks only when it draws with it); not IsBuilt() when it cannot
    // be built. And the screen quad.
    virtual ffglex::ShaderProgram& MainProgram() = 0;
    virtual const ffglex::ScreenQuad& Quad() const = 0;

    // What a layer above the engine adds to the frame (engine/FrameLayer.h),
    // or null for none.
    virtual FrameLayer* Layer() { return nullptr; }
};

} // namespace nuvfx
