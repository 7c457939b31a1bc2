#pragma once
// What the plug-in base puts ahead of every engine text when it builds a
// program: the effect's fragment header and vertex text (taken from a real
// ffglqs::Effect), and one float uniform per parameter.

#include "framework/Effect.h"

#include <string>
#include <vector>

namespace probe
{

// The effect's fragment header: with no parameters, no snippets and no code,
// the base's fragment text is exactly that.
inline std::string FragmentHeader()
{
    static const std::string header = ffglqs::Effect().AssembleFragmentShader();
    return header;
}

inline std::string EffectVertex()
{
    static const std::string vertex = ffglqs::Effect().VertexShader();
    return vertex;
}

inline std::string FloatUniforms(const std::vector<std::string>& names)
{
    std::string s;
    for (const std::string& n : names) s += "uniform float " + n + ";\n";
    return s;
}

} // namespace probe
