#pragma once
// What the plug-in base puts ahead of every engine text when it builds a
// program: its fragment header, the effect's header lines, and one float
// uniform per parameter. Kept here as the tests' own copy so the shader texts
// can be checked on their own.

#include <string>
#include <vector>

namespace probe
{

inline std::string FragmentHeader()
{
    std::string h;
    for (const char* line : {"#version 410 core", "out vec4 fragColor;", "uniform vec2 resolution;",
                             "uniform float time;", "uniform float deltaTime;",
                             "uniform int frame;", "uniform float bpm;", "uniform float phase;"})
    {
        h += "\n\t\t";
        h += line;
    }
    h += "\n\t";
    h += "\n\t\tin vec2 i_uv;\n\t\tuniform sampler2D inputTexture;\n\t";
    return h;
}

inline constexpr const char* kEffectVertex = R"GLSL(
		#version 410 core
		uniform vec2 maxUV;

		layout( location = 0 ) in vec4 vPosition;
		layout( location = 1 ) in vec2 vUV;

		out vec2 i_uv;

		void main()
		{
			gl_Position = vPosition;
			i_uv = vUV * maxUV;
		}
)GLSL";

inline std::string FloatUniforms(const std::vector<std::string>& names)
{
    std::string s;
    for (const std::string& n : names) s += "uniform float " + n + ";\n";
    return s;
}

} // namespace probe
