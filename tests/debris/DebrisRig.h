#pragma once
// Runs the debris shaders alone on a real context: piece states, fields and
// an effect picture set by the test, each pass's uniforms set by the debris
// driver's own functions, the results read back. Also the shaders' hash in
// C++.

#include "tests/support/Pictures.h"

#include "debris/Materials.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>

namespace debris_test
{

using probe::Image;
using probe::Texel;

// The shaders' hash, as written there.
float H21(float x, float y);

struct Piece
{
    Texel s0, s1, s2, s3; // (pos, vel) (life, grav, ang, spin) (size, phase, spawned, lifeS) (z,
                          // vz, tilt, tiltSpeed)
};

struct SimInputs
{
    float dt = 1.0f / 60.0f;
    float amount = 1.0f;
    float inertia = 1.0f;
    float seed = 1.61803f;
    float aspect = 16.0f / 9.0f;
    float collide = 1.0f; // the `Collide` control
    float ground = 1.0f;  // `Ground`
    int row = 0;
    bool useMotion = false;
};

class Rig
{
public:
    bool Build(); // compiles the four programs
    void Release();

    // Scene, each uniform over its texture: the effect (premultiplied), the
    // mask field (r mask, g small blur, b wide blur) and the body velocity.
    Image fx = Image(64, 36, {0, 0, 0, 1});
    Image field = Image(48, 27, {0, 0, 0.5f, 0});
    Image phys = Image(48, 27, {0, 0, 0, 0});
    Image motion = Image(48, 27, {1, 0, 0, 1});
    std::array<Piece, 96> pieces{};

    // One simulation step (four passes) from `pieces`; answers the new state
    // and leaves it in `pieces`.
    std::array<Piece, 96> Step(const SimInputs& in);
    // The atlas pass over prev with the current pieces (as just written).
    Image Atlas(const Image& prev, float aspect);
    // The bounds pass and then the render pass at w x h with the current
    // pieces and atlas.
    Image Render(int w, int h, const Image& atlas, const nuvfx::DebrisMaterial& m, float ptime,
                 float lastDt = 1.0f / 60.0f);

private:
    ffglex::ShaderProgram sim_, atlas_, bounds_, tiles_, render_, plain_;
    ffglex::ScreenQuad quad_; // the render pass draws through the module's own two-draw driver
};

// The probes' fixture: the shared context current, the rig's programs
// built, and no GL error left behind.
class RigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::EnsureContext());
        ASSERT_TRUE(probe::EnsureContextCurrent());
        ASSERT_TRUE(rig.Build());
    }
    void TearDown() override
    {
        rig.Release();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    Rig rig;
};

} // namespace debris_test
