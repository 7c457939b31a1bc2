#include "PipelineHarness.h"

namespace probe
{

// Vertex stage for every program built here: the position passes through unchanged and the UV is
// multiplied by the maxUV uniform before it reaches the fragment stage.
const char* const kEffectVS = R"(#version 410 core
uniform vec2 maxUV;
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 i_uv;
void main()
{
    gl_Position = vPosition;
    i_uv = vUV * maxUV;
}
)";

// Prepended to each fragment body, so a body can use these inputs, outputs and uniforms without
// declaring them itself.
const char* const kTestHeader = R"(#version 410 core
out vec4 fragColor;
in vec2 i_uv;
uniform vec2 resolution;
uniform float time;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform sampler2D maskField;
uniform vec2 fieldTexel;
uniform float beatClock;
uniform sampler2D motionField;
uniform sampler2D physField;
uniform sampler2D stateTex;
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;
uniform vec2 preTexel;
uniform sampler2D revealField;
uniform sampler2D inertiaField;
uniform float fxInertiaPre;
uniform float Inertia;
)";

bool TestHost::Create()
{
    // The && short-circuits, so quad_ is initialised only after the main program builds, and a
    // failed build returns false.
    return main_.Build(std::string(kEffectVS), std::string(kTestHeader) + mainCode) &&
           quad_.Initialise(false);
}

void TestHost::Release()
{
    main_.Release();
    quad_.Release();
}

std::optional<float> TestHost::ParamValue(std::string_view name) const
{
    // A name absent from params yields nullopt rather than a default value.
    auto it = params.find(name);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

bool TestHost::BuildLikeMain(ffglex::ShaderProgram& program, const std::string& code)
{
    // Uses the same vertex shader and header as Create, so extra programs share the main program's
    // declarations.
    return program.Build(std::string(kEffectVS), std::string(kTestHeader) + code);
}

void TestHost::SendBaseUniforms(ffglex::ShaderProgram& program)
{
    program.SetFloat("time", time);
    program.SetVec2("resolution", static_cast<float>(viewportW), static_cast<float>(viewportH));
    // Each entry in params is sent as a float uniform whose name is the map key.
    for (const auto& [name, value] : params) program.SetFloat(name.c_str(), value);
}

GLStateSnapshot GLStateSnapshot::Take()
{
    GLStateSnapshot s;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFbo);
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor.data());
    for (int i = 0; i < 16; ++i)
    {
        glActiveTexture(GL_TEXTURE0 + i);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.textures[i]);
    }
    glActiveTexture(static_cast<GLenum>(s.activeTexture));
    s.blend = glIsEnabled(GL_BLEND);
    s.depth = glIsEnabled(GL_DEPTH_TEST);
    s.scissor = glIsEnabled(GL_SCISSOR_TEST);
    s.cull = glIsEnabled(GL_CULL_FACE);
    return s;
}

GLNameCount GLNameCount::Take(GLuint range)
{
    GLNameCount c;
    // Name 0 is skipped because it never names a GL object; a range of 0 leaves every count at
    // zero.
    for (GLuint n = 1; n <= range; ++n)
    {
        c.textures += glIsTexture(n) ? 1 : 0;
        c.framebuffers += glIsFramebuffer(n) ? 1 : 0;
        c.programs += glIsProgram(n) ? 1 : 0;
        c.shaders += glIsShader(n) ? 1 : 0;
        c.buffers += glIsBuffer(n) ? 1 : 0;
        c.vertexArrays += glIsVertexArray(n) ? 1 : 0;
    }
    return c;
}

} // namespace probe
