/*
 * Serves the effect's shader texts to the shader tests from one shared Osko_Brindlecast, so each
 * text is the one that instance assembles. ProbeProgramText and MainDefines cut pieces out of the
 * pre-pass and main texts by searching for fixed markers.
 */
#include "EffectPrograms.h"

#include "effect/Osko_Brindlecast.h"
#include "shaders/PassWrappers.h"

#include <stdexcept>

namespace effect_test
{

namespace
{

// One instance of the effect, built the way the factory builds it; its texts
// are what a host instance compiles.
const Osko_Brindlecast& Instance()
{
    // Built on first use and shared by every function here.
    static const Osko_Brindlecast instance;
    return instance;
}

std::string Main()
{
    return Instance().AssembleFragmentShader();
}
std::string Pre()
{
    return Instance().ProgramTextFor(Instance().EngineConfig().preText);
}

} // namespace

std::string MainProgramText()
{
    return Main();
}

std::string PrePassProgramText()
{
    return Pre();
}

std::string TablesProgramText()
{
    return Instance().ProgramTextFor(Instance().EngineConfig().tablesText);
}

std::pair<int, int> TablesSize(int width, int height)
{
    const nuvfx::Size size = Instance().TablesSize(width, height);
    return {size.width, size.height};
}

std::string ProbeProgramText(std::string_view probeMain)
{
    std::string text = Pre();
    // rfind takes the last occurrence of the wrapper; a text without it throws instead of
    // returning a program that would run the pre-pass unchanged.
    const size_t at = text.rfind(shaders::kPreWrapper);
    if (at == std::string::npos) throw std::logic_error("pre-pass text without its wrapper");
    return text.replace(at, std::string_view(shaders::kPreWrapper).size(),
                        "\n" + std::string(probeMain));
}

std::string MainDefines()
{
    const std::string text = Main();
    // Keeps the text from the FX_GENERIC_INERTIA line to the end of the FX_BRAND line, or returns
    // empty if either is missing; if the brand line has no newline after it, find gives npos and
    // substr keeps the rest of the text.
    const size_t from = text.find("#define FX_GENERIC_INERTIA");
    const size_t to = text.find("#define FX_BRAND");
    if (from == std::string::npos || to == std::string::npos) return {};
    return text.substr(from, text.find('\n', to) - from);
}

std::string EffectVertexText()
{
    return Instance().VertexShader();
}

} // namespace effect_test
