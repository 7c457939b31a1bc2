#pragma once
// A GPU probe: evaluates a piece of GLSL once per pixel of a float target, on
// a real (headless) context, with the library in place exactly as the engine
// places it. Case i reads its inputs `a` and `b` from texel i of two float
// textures and leaves its answer in `r`; the rig reads every `r` back.
//
// Library samplers are parked on units of their own (kUnit* below) with
// nothing bound, so they read (0, 0, 0, 1) unless a test binds a texture.

#include "tools/glprobe/GLProbe.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace probe
{

struct V4
{
    float x = 0, y = 0, z = 0, w = 0;
};

enum Unit : int
{
    kUnitInput = 2,
    kUnitMask = 3,
    kUnitMotion = 4,
    kUnitPhys = 5,
    kUnitState = 6,
    kUnitPre = 7,
    kUnitEcho0 = 8,
    kUnitReveal = 12,
    kUnitBrandLogo = 13,
    kUnitBrandTex = 14,
    kUnitInertia = 15,
};

class ProbeRig
{
public:
    static std::unique_ptr<ProbeRig> Create(std::string* error);
    ~ProbeRig();

    // Runs `body` (GLSL statements using `a`, `b`, writing vec4 `r`) for every
    // case. `setup` runs with the program bound, to set uniforms and bind
    // textures. On a build failure returns empty and writes the log to *error.
    std::vector<V4> Run(const std::string& body, const std::vector<V4>& a,
                        const std::vector<V4>& b = {},
                        const std::function<void(GLuint program)>& setup = {},
                        std::string* error = nullptr);

    // Draws `program` (built against the effect vertex text) over a w x h
    // float target and reads it back, row-major, bottom row first. `setup`
    // runs with the program bound, after the library samplers are parked and
    // maxUV is (1, 1) and resolution (w, h).
    std::vector<V4> Render(GLuint program, int w, int h,
                           const std::function<void(GLuint program)>& setup = {});

    // A float texture of w x h texels (row-major, bottom row first), clamped
    // at the edges. Owned by the rig.
    GLuint MakeTexture(int w, int h, const std::vector<V4>& texels, GLenum filter = GL_NEAREST);

    // Compiles and links a vertex and a fragment text; 0 and the log on failure.
    static GLuint Link(const std::string& vertex, const std::string& fragment, std::string* log)
    {
        return glprobe::LinkProgram(vertex, fragment, log);
    }

private:
    ProbeRig() = default;
    GLuint ProgramFor(const std::string& body, std::string* error);

    std::unique_ptr<standin::HostContext> context_;
    glprobe::Quad quad_;
    std::map<std::string, GLuint> programs_;
    std::vector<GLuint> textures_;
};

// A test suite sharing one rig: made before the suite's first test, gone
// after its last. A suite whose rig could not be made fails every test with
// the reason.
class ProbeRigTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        rig_ = ProbeRig::Create(&error).release();
        if (!rig_) setupError_ = error;
    }
    static void TearDownTestSuite()
    {
        delete rig_;
        rig_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(rig_, nullptr) << setupError_; }

    static void SetFloat(GLuint program, const char* name, float v)
    {
        glUniform1f(glGetUniformLocation(program, name), v);
    }

    static inline ProbeRig* rig_ = nullptr;
    static inline std::string setupError_;
};

} // namespace probe
