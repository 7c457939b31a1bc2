#pragma once
// A stand-in for the plug-in instance around the frame pipeline: parameters
// in a map, a main program built from a small test effect, the screen quad,
// and a host framebuffer to draw into. Also GL state snapshots and live GL
// name counts for the leak and state checks.

#include "engine/FrameHost.h"
#include "engine/FramePipeline.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace probe
{

// The effect vertex stage: i_uv = vUV * maxUV.
extern const char* const kEffectVS;
// Declarations every test effect text gets ahead of its own code.
extern const char* const kTestHeader;

class TestHost : public nuvfx::FrameHost
{
public:
    std::map<std::string, float, std::less<>> params;
    std::string mainCode;
    int afterFields = 0, bindExtras = 0, unbindExtras = 0, beforeMain = 0, afterMain = 0;

    bool Create(); // builds the main program and the quad
    void Release();

    std::optional<float> ParamValue(std::string_view name) const override;
    bool BuildLikeMain(ffglex::ShaderProgram& program, const std::string& code) override;
    void SendBaseUniforms(ffglex::ShaderProgram& program) override;
    ffglex::ShaderProgram& MainProgram() override { return main_; }
    const ffglex::ScreenQuad& Quad() const override { return quad_; }
    void AfterFields() override { ++afterFields; }
    void BindExtras(GLuint) override { ++bindExtras; }
    // Like the brand layer: unbinds units 14 and 13 and leaves unit 1 active.
    void UnbindExtras() override
    {
        ++unbindExtras;
        for (GLenum unit : {GL_TEXTURE14, GL_TEXTURE13})
        {
            glActiveTexture(unit);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE1);
    }
    void BeforeMainDraw() override { ++beforeMain; }
    void AfterMainDraw() override { ++afterMain; }

    float time = 0.0f;
    int viewportW = 0, viewportH = 0;

private:
    ffglex::ShaderProgram main_;
    ffglex::ScreenQuad quad_;
};

// The GL state a host may rely on finding again after a plug-in call.
struct GLStateSnapshot
{
    GLint drawFbo = 0, readFbo = 0, program = 0, activeTexture = 0, vao = 0, arrayBuffer = 0;
    std::array<GLint, 4> viewport{};
    std::array<GLfloat, 4> clearColor{};
    std::array<GLint, 16> textures{};
    bool blend = false, depth = false, scissor = false, cull = false;
    static GLStateSnapshot Take();
    bool operator==(const GLStateSnapshot&) const = default;
};

// Live GL objects among the first `range` names of each kind.
struct GLNameCount
{
    int textures = 0, framebuffers = 0, programs = 0, shaders = 0, buffers = 0, vertexArrays = 0;
    static GLNameCount Take(GLuint range = 2048);
    bool operator==(const GLNameCount&) const = default;
};

} // namespace probe
