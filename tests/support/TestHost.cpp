/*
 * Builds test programs the way the engine builds its main one, engine declarations first and
 * effect code after, and uploads the base uniforms: time, the viewport size as resolution, and
 * every entry of the parameter map.
 */
#include "tests/support/TestHost.h"

#include "tests/support/EngineText.h"

namespace probe
{

bool TestHost::Create()
{
    // The quad is set up only when the main program builds, since && stops at the first failure.
    return main_.Build(EffectVertex(), MainDeclarations() + mainCode) && quad_.Initialise(false);
}

void TestHost::Release()
{
    main_.Release();
    quad_.Release();
}

std::optional<float> TestHost::ParamValue(std::string_view name) const
{
    auto it = params.find(name);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

bool TestHost::BuildLikeMain(ffglex::ShaderProgram& program, const std::string& code,
                             const char* vertex)
{
    // A null vertex text picks the effect vertex text that Create uses.
    return program.Build(vertex ? std::string(vertex) : EffectVertex(), MainDeclarations() + code);
}

void TestHost::SendBaseUniforms(ffglex::ShaderProgram& program)
{
    program.SetFloat("time", time);
    program.SetVec2("resolution", static_cast<float>(viewportW), static_cast<float>(viewportH));
    for (const auto& [name, value] : params) program.SetFloat(name.c_str(), value);
}

} // namespace probe
