// The main template's finishing steps and the pass wrappers, run as complete
// assembled programs over a small float target.
#include "engine/ShaderAssembly.h"
#include "tests/support/EngineText.h"
#include "tests/support/ProbeRig.h"

#include <gtest/gtest.h>

#include <cmath>

using probe::V4;

namespace
{

// An 8x8 target, so texel (x, y) has its centre at uv ((x+0.5)/8, (y+0.5)/8).
constexpr int kSize = 8;

class TemplateProbe : public probe::ProbeRigTest
{
protected:
    // Links the assembled template after the header and the engine float uniforms, without the
    // kSafeMath prefix that ProgramFor adds. A failed link is reported with its log and returns 0,
    // which callers check with ASSERT.
    static GLuint Build(const std::string& assembled)
    {
        std::string log;
        const GLuint p = probe::ProbeRig::Link(
            probe::EffectVertex(),
            probe::FragmentHeader() + probe::FloatUniforms(probe::kEngineParams) + assembled, &log);
        EXPECT_NE(p, 0u) << log;
        return p;
    }

    // A 1x1 texture of one value, bound to unit.
    static void BindConstant(int unit, V4 value)
    {
        // The 1x1 clamp-to-edge texture returns value at every uv. It stays in the rig's texture
        // list, and Render unbinds the unit after drawing.
        const GLuint t = rig_->MakeTexture(1, 1, {value});
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, t);
        glActiveTexture(GL_TEXTURE0);
    }
};

// A smoothstep from 0.0015 to 0.005 in displacement length. For dl = 0.003, t is about 0.4286 and
// the weight is about 0.3936, which gives the "moves in part" case an expected shift of about
// 0.00118.
float Weight(float dl)
{
    const float t = std::clamp((dl - 0.0015f) / 0.0035f, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

TEST_F(TemplateProbe, GenericInertiaMovesTheEffectWithLowPassedCappedDisplacement)
{
    // The effect reports the coordinate it was given and the undisplaced one.
    const std::string code = "void main() { fragColor = vec4(i_uv, fxUV0); }";
    // The two programs differ only in the first option flag: generic moves the effect's
    // coordinate, while own leaves it to the effect.
    const GLuint generic = Build(nuvfx::AssembleMainText(code, {true, false, false, false}));
    const GLuint own = Build(nuvfx::AssembleMainText(code, {false, false, false, false}));
    ASSERT_TRUE(generic && own);
    struct Case
    {
        const char* name;
        GLuint program;
        float inertia;
        V4 phys;         // ba: displacement in uv
        float pre;       // fxInertiaPre
        V4 inertiaField; // rg: the low-passed displacement
        float shiftX, shiftY;
    };
    // The cases expect the shift to be capped at 0.02 times Inertia and taken from phys.ba. When
    // fxInertiaPre is 1, it is taken from inertiaField.rg instead. The diagonal case has length
    // 0.01, which is under the cap and past the fade, so it moves in full.
    const Case cases[] = {
        {"at rest", generic, 1, {}, 0, {}, 0, 0},
        {"Inertia 0", generic, 0, {0, 0, 0.05f, 0}, 0, {}, 0, 0},
        {"0.05 uv is capped at 0.02", generic, 1, {0, 0, 0.05f, 0}, 0, {}, 0.02f, 0},
        {"Inertia 2 doubles it", generic, 2, {0, 0, 0.05f, 0}, 0, {}, 0.04f, 0},
        {"below 0.0015 nothing moves", generic, 1, {0, 0, 0.001f, 0}, 0, {}, 0, 0},
        {"0.003 moves in part", generic, 1, {0, 0, 0, 0.003f}, 0, {}, 0, 0.003f * Weight(0.003f)},
        {"along the diagonal", generic, 1, {0, 0, -0.006f, 0.008f}, 0, {}, -0.006f, 0.008f},
        {"pre-filtered field", generic, 1, {}, 1, {0.01f, 0, 0, 0}, 0.01f, 0},
        {"effect that moves itself", own, 1, {0, 0, 0.05f, 0}, 0, {}, 0, 0},
    };
    for (const Case& c : cases)
    {
        const auto out = rig_->Render(c.program, kSize, kSize,
                                      [&](GLuint p)
                                      {
                                          SetFloat(p, "Inertia", c.inertia);
                                          SetFloat(p, "fxInertiaPre", c.pre);
                                          BindConstant(probe::kUnitPhys, c.phys);
                                          BindConstant(probe::kUnitInertia, c.inertiaField);
                                      });
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // Render returns rows from the bottom, which matches v = (y+0.5)/kSize for row y.
                const V4& o = out[size_t(y * kSize + x)];
                const float u = (x + 0.5f) / kSize, v = (y + 0.5f) / kSize;
                ASSERT_NEAR(o.z, u, 1e-6f) << c.name;
                ASSERT_NEAR(o.w, v, 1e-6f) << c.name;
                ASSERT_NEAR(o.x, u - c.shiftX, 1e-6f) << c.name << " at " << x << "," << y;
                ASSERT_NEAR(o.y, v - c.shiftY, 1e-6f) << c.name << " at " << x << "," << y;
                // An unmoved coordinate must be bit-identical to fxUV0, not merely within the
                // tolerance.
                if (c.shiftX == 0 && c.shiftY == 0)
                {
                    ASSERT_EQ(o.x, o.z) << c.name << ": not moved means exactly unmoved";
                    ASSERT_EQ(o.y, o.w) << c.name;
                }
            }
    }
}

TEST_F(TemplateProbe, Studio3DMotionRevealAndScreenLogo)
{
    const std::string code = "void main() { fragColor = vec4(0.6, 0.1, 0.0, 0.8); }";
    const V4 effect = {0.6f, 0.1f, 0.0f, 0.8f};
    // The second, third and fourth option flags select the Studio_3D, motion-reveal and brand
    // steps, each tested on its own.
    const GLuint studio = Build(nuvfx::AssembleMainText(code, {false, true, false, false}));
    const GLuint reveal = Build(nuvfx::AssembleMainText(code, {false, false, true, false}));
    const GLuint brand = Build(nuvfx::AssembleMainText(code, {false, false, false, true}));
    ASSERT_TRUE(studio && reveal && brand);
    const V4 picture = {0, 0, 0.5f, 0.5f};
    struct Case
    {
        const char* name;
        GLuint program;
        float studio3D, motionMode, motion, reveal;
        bool changed; // false: the effect's colour exactly
        V4 want;      // when changed and exact
        bool exact;
    };
    // The exact cases follow from mix(effect, picture, Motion) on a still picture. At Motion 0.5
    // this gives (0.3, 0.05, 0.25, 0.65), and at Motion 1 it gives the picture itself.
    const Case cases[] = {
        {"Studio_3D 0.001 leaves the colour", studio, 0.001f, 0, 0, 0, false, {}, false},
        {"Studio_3D 1 lights it", studio, 1, 0, 0, 0, true, {}, false},
        {"No Motion: no reveal", reveal, 0, 0, 1, 0, false, {}, false},
        {"Motion 1 on a still picture shows the input", reveal, 0, 1, 1, 0, true, picture, true},
        {"Motion 1 where it moves shows the effect", reveal, 0, 1, 1, 1, false, {}, false},
        {"Motion 0.5 on a still picture mixes",
         reveal,
         0,
         1,
         0.5f,
         0,
         true,
         {0.3f, 0.05f, 0.25f, 0.65f},
         true},
        {"Motion 0.0005 does nothing", reveal, 0, 1, 0.0005f, 0, false, {}, false},
        {"no brand layer uniforms: no logo", brand, 0, 0, 0, 0, false, {}, false},
    };
    for (const Case& c : cases)
    {
        const auto out = rig_->Render(c.program, kSize, kSize,
                                      [&](GLuint p)
                                      {
                                          SetFloat(p, "Studio_3D", c.studio3D);
                                          SetFloat(p, "Motion_Mode", c.motionMode);
                                          SetFloat(p, "Motion", c.motion);
                                          // A program without fieldTexel gets location -1, and GL
                                          // ignores glUniform2f at -1.
                                          glUniform2f(glGetUniformLocation(p, "fieldTexel"),
                                                      1.0f / kSize, 1.0f / kSize);
                                          BindConstant(probe::kUnitMask, {1, 1, 1, 0.5f});
                                          BindConstant(probe::kUnitInput, picture);
                                          BindConstant(probe::kUnitReveal, {c.reveal, 0, 0, 1});
                                      });
        // anyChanged makes the cases marked changed prove that at least one texel differs from the
        // effect colour.
        bool anyChanged = false;
        for (const V4& o : out)
        {
            const bool same =
                o.x == effect.x && o.y == effect.y && o.z == effect.z && o.w == effect.w;
            anyChanged |= !same;
            if (!c.changed)
            {
                ASSERT_TRUE(same) << c.name;
            }
            if (c.exact)
            {
                ASSERT_NEAR(o.x, c.want.x, 1e-6f) << c.name;
                ASSERT_NEAR(o.y, c.want.y, 1e-6f) << c.name;
                ASSERT_NEAR(o.z, c.want.z, 1e-6f) << c.name;
                ASSERT_NEAR(o.w, c.want.w, 1e-6f) << c.name;
            }
        }
        EXPECT_EQ(anyChanged, c.changed) << c.name;
    }
}

TEST_F(TemplateProbe, PassWrappersClampWhatTheyStoreAndStoreNaNAsZero)
{
    // The effect's value is made from bits at run time so the compiler cannot
    // fold the wrapper's test; NaN, +inf, -inf and ordinary numbers in turn.
    const std::string value =
        "vec4 fxValue() { return uintBitsToFloat(uvec4(0x7fc00000u, 0x7f800000u, 0xff800000u, 0u)) "
        "+ vec4(0.0, 0.0, 0.0, gl_FragCoord.x > 1.0 ? -3.0 : 3.0); }\n";
    const std::string code = value + "vec4 fxPre(vec2 uv) { return fxValue(); }\n"
                                     "vec4 fxState(vec2 uv) { return fxValue(); }\n"
                                     "vec4 fxTables(ivec2 t) { return fxValue(); }\n"
                                     "void main() { fragColor = vec4(0.0); }\n";
    struct Case
    {
        const char* name;
        std::string text;
        V4 left, right; // texel x = 0 and x = 1
    };
    // The expected values mean that pre clamps to plus or minus 65000, state clamps to 0..65000
    // (so -inf and -3 become 0), and tables clamps to plus or minus 1e30. All three store NaN as
    // 0.
    const Case cases[] = {
        {"pre", nuvfx::AssemblePreText(code), {0, 65000, -65000, 3}, {0, 65000, -65000, -3}},
        {"state", nuvfx::AssembleStateText(code), {0, 65000, 0, 3}, {0, 65000, 0, 0}},
        {"tables", nuvfx::AssembleTablesText(code), {0, 1e30f, -1e30f, 3}, {0, 1e30f, -1e30f, -3}},
    };
    for (const Case& c : cases)
    {
        // llvmpipe keeps isnan() honest; drivers compiling with fast maths
        // need not, so the guard must not be written with it.
        EXPECT_EQ(c.text.find("isnan"), std::string::npos) << c.name;
        EXPECT_EQ(c.text.find("isinf"), std::string::npos) << c.name;
        const GLuint program = Build(c.text);
        ASSERT_NE(program, 0u) << c.name;
        // A 2x1 target with no setup gives exactly the two texels whose w values differ.
        const auto out = rig_->Render(program, 2, 1);
        ASSERT_EQ(out.size(), 2u);
        for (int x = 0; x < 2; ++x)
        {
            const V4& o = out[x];
            const V4& want = x == 0 ? c.left : c.right;
            EXPECT_EQ(o.x, want.x) << c.name << " NaN, texel " << x;
            EXPECT_EQ(o.y, want.y) << c.name << " +inf, texel " << x;
            EXPECT_EQ(o.z, want.z) << c.name << " -inf, texel " << x;
            EXPECT_EQ(o.w, want.w) << c.name << " finite, texel " << x;
        }
    }
}

} // namespace
