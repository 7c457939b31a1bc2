#pragma once
// What the plug-in base and the engine put ahead of effect code when they
// build a program, taken from the real code (a default ffglqs::Effect, the
// shader library and the main template), so a uniform added there shows up in
// every test program at once.

#include <string>
#include <vector>

namespace probe
{

// Float uniforms the library and template read from the engine's parameters.
inline const std::vector<std::string> kEngineParams = {
    "Scope", "Mask_Source", "Luma_Key", "Inertia", "Studio_3D", "Motion_Mode", "Motion"};

// The effect's fragment header: with no parameters, no snippets and no code,
// the base's fragment text is exactly that.
const std::string& FragmentHeader();

// The effect's vertex text: the quad's position, i_uv = uv * maxUV.
const std::string& EffectVertex();

std::string FloatUniforms(const std::vector<std::string>& names);

// The header, the engine parameters' uniforms, the safe maths and the library
// (with its calls redirected to the safe maths), as the engine joins them.
const std::string& EngineDeclarations();

// EngineDeclarations and then the main template's own declarations: what a
// test effect's plain `main()` may read, as the engine's main program does.
const std::string& MainDeclarations();

} // namespace probe
