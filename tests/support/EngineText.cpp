/*
 * Builds the test programs' shared shader preamble from the product's own code, and caches each
 * piece in a function-local static on first use.
 */
#include "tests/support/EngineText.h"

#include "engine/ShaderAssembly.h"
#include "framework/Effect.h"
#include "shaders/CommonLibrary.h"
#include "shaders/MainTemplate.h"
#include "shaders/SafeMath.h"

namespace probe
{

const std::string& FragmentHeader()
{
    // A default Effect has no parameters, snippets or code, so its assembled fragment text is only
    // the header.
    static const std::string header = ffglqs::Effect().AssembleFragmentShader();
    return header;
}

const std::string& EffectVertex()
{
    static const std::string vertex = ffglqs::Effect().VertexShader();
    return vertex;
}

std::string FloatUniforms(const std::vector<std::string>& names)
{
    std::string s;
    for (const std::string& n : names) s += "uniform float " + n + ";\n";
    return s;
}

const std::string& EngineDeclarations()
{
    // The order matters: the header, the parameter uniforms and the safe maths must come before
    // the library, because MakeSafeMath has rewritten the library's calls to use them.
    static const std::string text = FragmentHeader() + FloatUniforms(kEngineParams) +
                                    shaders::kSafeMath +
                                    nuvfx::MakeSafeMath(shaders::CommonLibraryText());
    return text;
}

const std::string& MainDeclarations()
{
    // The main template's declarations come last, after everything they may refer to.
    static const std::string text = EngineDeclarations() + shaders::kMainHeader;
    return text;
}

} // namespace probe
