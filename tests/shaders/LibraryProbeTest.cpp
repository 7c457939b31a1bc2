// The library's functions evaluated on the GPU and compared with references.
#include "tests/shaders/Reference.h"
#include "tests/support/ProbeRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using probe::V4;

namespace
{

// Fixture over the shared probe rig. Each Run evaluates a GLSL body once per element of a, with
// the matching element of b as a second input, and reads r back. The optional setup gets the
// linked program so it can bind textures and set uniforms before drawing. A result shorter than a
// means the run failed, and the size check prints the rig's error.
class LibraryProbe : public probe::ProbeRigTest
{
protected:
    std::vector<V4> Run(const std::string& body, const std::vector<V4>& a,
                        const std::vector<V4>& b = {},
                        const std::function<void(GLuint)>& setup = {})
    {
        std::string error;
        std::vector<V4> r = rig_->Run(body, a, b, setup, &error);
        EXPECT_EQ(r.size(), a.size()) << error;
        return r;
    }
};

// Inputs for the safePM cases that must turn non-finite colour into transparent black.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Distance on the unit circle: a hash near 0 and one near 1 are neighbours.
float WrapDiff(float x, float y)
{
    // For example, x = 0.995 and y = 0.003 give d = 0.992, so the wrapped distance is 0.008.
    const float d = std::fabs(x - y);
    return std::min(d, 1.0f - d);
}

std::vector<V4> RandomPoints(size_t n, float lo, float hi, unsigned seed)
{
    // A fixed seed gives the same points on every run, so a failing input can be reproduced. All
    // four components are drawn from [lo, hi).
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(lo, hi);
    std::vector<V4> v(n);
    for (V4& p : v) p = {u(gen), u(gen), u(gen), u(gen)};
    return v;
}

bool Near(const V4& got, const V4& want, float tol)
{
    // All four components are checked with one absolute tolerance; tol 0 demands exact equality. A
    // NaN in either vector makes this false, because every comparison with NaN is false.
    return std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol &&
           std::fabs(got.z - want.z) <= tol && std::fabs(got.w - want.w) <= tol;
}

std::string Str(const V4& v)
{
    // std::to_string prints six decimals, enough to tell apart the values these tests compare.
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
           ", " + std::to_string(v.w) + ")";
}

TEST_F(LibraryProbe, HashesMatchTheReferenceAndStayInUnitRange)
{
    // 2048 random points span a range where floats keep few fractional bits, then 41 lattice
    // points on the line y = 7x − 3 are added.
    std::vector<V4> in = RandomPoints(2048, -3000.0f, 3000.0f, 7);
    // Integer lattice points, as noise and cell code use them.
    for (int i = -20; i <= 20; ++i) in.push_back({float(i), float(i * 7 - 3), 0, 0});
    // Three runs, because hash22 and hash32 write the components the first body already uses for
    // hash11 and hash21.
    const auto out = Run("r.x = hash11(a.x); r.y = hash21(a.xy);", in);
    const auto out2 = Run("r.xy = hash22(a.xy);", in);
    const auto out3 = Run("r.xyz = hash32(a.xy);", in);
    ASSERT_EQ(out3.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        float h22[2], h32[3];
        ref::hash22(in[i].x, in[i].y, h22);
        ref::hash32(in[i].x, in[i].y, h32);
        // got and want line up index by index: 0 is hash11, 1 is hash21, 2 and 3 are hash22, and 4
        // to 6 are hash32.
        const float got[] = {out[i].x,  out[i].y,  out2[i].x, out2[i].y,
                             out3[i].x, out3[i].y, out3[i].z};
        const float want[] = {ref::hash11(in[i].x),
                              ref::hash21(in[i].x, in[i].y),
                              h22[0],
                              h22[1],
                              h32[0],
                              h32[1],
                              h32[2]};
        for (int k = 0; k < 7; ++k)
        {
            // Large inputs keep only a few fractional bits, and fused multiply-adds on the
            // GPU round differently; a wrong constant or swizzle moves results by tenths.
            ASSERT_LE(WrapDiff(got[k], want[k]), 1e-2f) << "output " << k << " at " << Str(in[i]);
            // Every hash must lie in [0, 1), the range noise and cell code build on.
            ASSERT_GE(got[k], 0.0f);
            ASSERT_LT(got[k], 1.0f);
        }
    }
}

TEST_F(LibraryProbe, ValueNoiseAndFbm2StayInUnitRangeAndBlendTheCornerHashes)
{
    std::vector<V4> in = RandomPoints(4096, -400.0f, 400.0f, 11);
    // x steps by 0.25 and y by 0.5, so many of these points sit exactly on cell edges where the
    // fractional part is 0.
    for (int i = 0; i < 64; ++i) in.push_back({i * 0.25f - 8.0f, i * 0.5f, 0, 0}); // lattice edges
    // vnoise goes to x and fbm2 to y, so one draw gives both.
    const auto out = Run("r.x = vnoise(a.xy); r.y = fbm2(a.xy);", in);
    // The corner hashes as the GPU sees them: near the wrap of fract a corner
    // may land on the other side of 1 than on the CPU, so the blend is checked
    // on the GPU's own corners (hash21 itself is checked above).
    const auto corners =
        Run("vec2 i = floor(a.xy); r = vec4(hash21(i), hash21(i + vec2(1.0, 0.0)), "
            "hash21(i + vec2(0.0, 1.0)), hash21(i + vec2(1.0, 1.0)));",
            in);
    ASSERT_EQ(out.size(), in.size());
    ASSERT_EQ(corners.size(), in.size());
    float lo = 1, hi = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_GE(out[i].x, 0.0f) << Str(in[i]);
        ASSERT_LT(out[i].x, 1.0f) << Str(in[i]);
        ASSERT_GE(out[i].y, 0.0f) << Str(in[i]);
        ASSERT_LT(out[i].y, 1.0f) << Str(in[i]);
        // The CPU rebuilds value noise from the fractional part with the fade u = f²(3 − 2f); f =
        // 0.25 gives u = 0.15625.
        const float fx = in[i].x - std::floor(in[i].x), fy = in[i].y - std::floor(in[i].y);
        const float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
        const V4& c = corners[i];
        // The blend runs along x on the lower corners (c.x to c.y) and the upper corners (c.z to
        // c.w), then along y between the two rows.
        const float want = ref::mix(ref::mix(c.x, c.y, ux), ref::mix(c.z, c.w, ux), uy);
        ASSERT_NEAR(out[i].x, want, 1e-4f) << Str(in[i]);
        // fbm2 is only range-checked; its spread is recorded for the checks after the loop.
        lo = std::min(lo, out[i].y);
        hi = std::max(hi, out[i].y);
    }
    // Both bounds must be reached somewhere among the 4160 points, so a constant inside [0.3, 0.7]
    // fails.
    EXPECT_LT(lo, 0.3f); // it is noise, not a constant
    EXPECT_GT(hi, 0.7f);
}

TEST_F(LibraryProbe, SimplexNoiseIsThePublishedFunction)
{
    std::vector<V4> in = RandomPoints(4096, -60.0f, 60.0f, 3);
    // 32 integer points (i, −i, 2i) are added to the random ones.
    for (int i = 0; i < 32; ++i) in.push_back({float(i), float(-i), float(2 * i), 0}); // corners
    const auto out = Run("r.x = snoise(a.xyz); r.y = fbm3(a.xyz);", in);
    ASSERT_EQ(out.size(), in.size());
    double sumSq = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float want = ref::snoise(in[i].x, in[i].y, in[i].z);
        // snoise is compared with the CPU reference to 2e-3; fbm3 is evaluated but not checked.
        ASSERT_NEAR(out[i].x, want, 2e-3f) << Str(in[i]);
        // 1.05 leaves a little room above ±1 for GPU rounding.
        ASSERT_LE(std::fabs(out[i].x), 1.05f);
        sumSq += double(out[i].x) * out[i].x;
    }
    // A root-mean-square above 0.15 rules out a function that matches the reference only because
    // both stay near zero.
    EXPECT_GT(std::sqrt(sumSq / double(in.size())), 0.15); // a real spread, not near zero
}

TEST_F(LibraryProbe, OutputRules)
{
    // Each case is one element run on its own, with a and b as its two inputs and want as the
    // expected r.
    struct Case
    {
        const char* name;
        const char* body;
        V4 a, b, want;
    };
    // Worked numbers: safePM clamps rgb to alpha, so 0.8 with alpha 0.5 becomes 0.5. It clamps to
    // 1 first, so (2, 0, 0, 1.5) becomes (1, 0, 0, 1). outPM clamps rgb to [0, 1] and multiplies
    // by alpha: (2, −1, 0.5) × 0.5 = (0.5, 0, 0.25). over adds the top to the bottom scaled by one
    // minus the top's alpha: 0.2 + 1 × 0.5 = 0.7, with alpha 0.5 + 0.5 = 1.
    const Case cases[] = {
        {"safePM clamps rgb to a",
         "r = safePM(a);",
         {0.8f, 0.2f, 0.1f, 0.5f},
         {},
         {0.5f, 0.2f, 0.1f, 0.5f}},
        {"safePM clamps to 1 first", "r = safePM(a);", {2, 0, 0, 1.5f}, {}, {1, 0, 0, 1}},
        {"safePM NaN", "r = safePM(a);", {0.3f, kNaN, 0.1f, 1}, {}, {0, 0, 0, 0}},
        {"safePM NaN alpha", "r = safePM(a);", {0.3f, 0.2f, 0.1f, kNaN}, {}, {0, 0, 0, 0}},
        {"safePM +inf", "r = safePM(a);", {kInf, 0.2f, 0.1f, 1}, {}, {0, 0, 0, 0}},
        {"safePM -inf", "r = safePM(a);", {0.1f, 0.2f, -kInf, 1}, {}, {0, 0, 0, 0}},
        {"safePM negatives",
         "r = safePM(a);",
         {-0.5f, 0.2f, 0.1f, 0.4f},
         {},
         {0, 0.2f, 0.1f, 0.4f}},
        {"safePM valid unchanged",
         "r = safePM(a);",
         {0.1f, 0.2f, 0.3f, 0.6f},
         {},
         {0.1f, 0.2f, 0.3f, 0.6f}},
        {"outPM", "r = outPM(a.rgb, a.a);", {2, -1, 0.5f, 0.5f}, {}, {0.5f, 0, 0.25f, 0.5f}},
        {"outPM alpha above 1",
         "r = outPM(a.rgb, a.a);",
         {0.2f, 0.4f, 0.6f, 1.5f},
         {},
         {0.2f, 0.4f, 0.6f, 1}},
        {"outPM negative alpha", "r = outPM(a.rgb, a.a);", {1, 1, 1, -1}, {}, {0, 0, 0, 0}},
        {"over", "r = over(a, b);", {0.2f, 0.1f, 0, 0.5f}, {1, 1, 1, 1}, {0.7f, 0.6f, 0.5f, 1}},
        {"over transparent top",
         "r = over(a, b);",
         {0, 0, 0, 0},
         {0.1f, 0.2f, 0.3f, 0.4f},
         {0.1f, 0.2f, 0.3f, 0.4f}},
        // hudOver: a = straight colour + coverage, b = premultiplied overlay.
        {"hudOver onto transparent",
         "vec3 c = a.rgb; float al = a.a; hudOver(c, al, b); r = vec4(c, al);",
         {1, 0, 0, 0},
         {0, 0.5f, 0, 0.5f},
         {0, 1, 0, 0.5f}},
        {"hudOver onto opaque",
         "vec3 c = a.rgb; float al = a.a; hudOver(c, al, b); r = vec4(c, al);",
         {1, 0, 0, 1},
         {0, 0.5f, 0, 0.5f},
         {0.5f, 0.5f, 0, 1}},
        {"hudOver half over half",
         "vec3 c = a.rgb; float al = a.a; hudOver(c, al, b); r = vec4(c, al);",
         {0, 0, 1, 0.5f},
         {0.5f, 0, 0, 0.5f},
         {0.5f / 0.75f, 0, 0.25f / 0.75f, 0.75f}},
        {"hudOver nothing anywhere",
         "vec3 c = a.rgb; float al = a.a; hudOver(c, al, b); r = vec4(c, al);",
         {0.3f, 0.4f, 0.5f, 0},
         {0, 0, 0, 0},
         {0.3f, 0.4f, 0.5f, 0}},
    };
    // hudOver's numbers: over blue at coverage 0.5, the overlay (0.5, 0, 0, 0.5) gives coverage
    // 0.5 + 0.5 × 0.5 = 0.75. The premultiplied colour is (0.5, 0, 0) + (0, 0, 0.25), divided by
    // 0.75 to return straight colour. At zero coverage on both sides the colour is left as it was.
    for (const Case& c : cases)
    {
        const auto out = Run(c.body, {c.a}, {c.b});
        ASSERT_EQ(out.size(), 1u);
        // 1e-5 absorbs float rounding such as the division by 0.75 above.
        EXPECT_TRUE(Near(out[0], c.want, 1e-5f)) << c.name << ": got " << Str(out[0]);
    }
}

// The effect's calls are redirected to the safe versions; these bodies use the
// plain built-in names, as effect code does.
TEST_F(LibraryProbe, SafeMathCoversTheUndefinedCases)
{
    struct Case
    {
        const char* body;
        V4 a;
        V4 want;
    };
    // The expected values show how the wrappers treat edge cases. A zero vec3 normalizes to (0, 0,
    // 1), while zero vec2 and vec4 stay zero. Negative sqrt arguments give 0. Non-positive pow and
    // log arguments are raised to 1e-30: pow(−2, 0.5) = 1e-15, which the body scales to 1, and
    // pow(−1, 2) = 1e-60, which underflows to 0.
    const float pi = 3.14159265f;
    // Worked smoothstep: with edges 1 and 0, t = (0.25 − 1) / (0 − 1) = 0.75, and 0.75² × (3 −
    // 1.5) = 0.84375. With equal edges the result is a step: 0 below the edge, and 1 at or above
    // it.
    const Case cases[] = {
        {"r.xyz = normalize(a.xyz);", {0, 0, 0, 0}, {0, 0, 1, 0}},
        {"r.xy = normalize(a.xy);", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"r = normalize(a);", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"r.xyz = normalize(a.xyz);", {3, 0, 4, 0}, {0.6f, 0, 0.8f, 0}},
        {"r.x = smoothstep(a.x, a.y, a.z);", {0.5f, 0.5f, 0.7f, 0}, {1, 0, 0, 0}},
        {"r.x = smoothstep(a.x, a.y, a.z);", {0.5f, 0.5f, 0.3f, 0}, {0, 0, 0, 0}},
        {"r.x = smoothstep(a.x, a.y, a.z);", {0.5f, 0.5f, 0.5f, 0}, {1, 0, 0, 0}},
        {"r.x = smoothstep(a.x, a.y, a.z);", {1, 0, 0.25f, 0}, {0.84375f, 0, 0, 0}}, // falling
        {"r.x = smoothstep(a.x, a.y, a.z);", {0, 1, 0.25f, 0}, {0.15625f, 0, 0, 0}},
        {"r.xyz = smoothstep(a.x, a.y, vec3(0.2, 0.7, 0.9));", {0.5f, 0.5f, 0, 0}, {0, 1, 1, 0}},
        {"r.xy = smoothstep(a.xy, a.zw, vec2(0.5));", {0, 1, 1, 1}, {0.5f, 0, 0, 0}},
        {"r.x = pow(a.x, a.y) * 1e15;", {-2, 0.5f, 0, 0}, {1, 0, 0, 0}},
        {"r.x = pow(a.x, a.y);", {2, 3, 0, 0}, {8, 0, 0, 0}},
        {"r.xyz = pow(a.xyz, vec3(2.0));", {-1, 0, 3, 0}, {0, 0, 9, 0}},
        {"r.x = sqrt(a.x); r.y = sqrt(a.y);", {-4, 9, 0, 0}, {0, 3, 0, 0}},
        {"r.xyzw = sqrt(a);", {-1, 4, -0.0f, 16}, {0, 2, 0, 4}},
        {"r.x = log(a.x); r.y = log2(a.y);",
         {0, -1, 0, 0},
         {std::log(1e-30f), std::log2(1e-30f), 0, 0}},
        {"r.x = log2(a.x); r.y = log(a.y);", {8, std::exp(2.0f), 0, 0}, {3, 2, 0, 0}},
        {"r.xyz = log(a.xyz);", {1, 0, -5, 0}, {0, std::log(1e-30f), std::log(1e-30f), 0}},
        {"r.x = atan(a.x, a.y);", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"r.x = atan(a.x, a.y);", {1, -1, 0, 0}, {0.75f * pi, 0, 0, 0}},
        {"r.x = atan(a.x);", {1, 0, 0, 0}, {0.25f * pi, 0, 0, 0}},
        {"r.x = inversesqrt(a.x);", {4, 0, 0, 0}, {0.5f, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const auto out = Run(c.body, {c.a});
        ASSERT_EQ(out.size(), 1u) << c.body;
        // Only x, y and z are checked for finiteness; the expected w is always 0 here.
        EXPECT_TRUE(std::isfinite(out[0].x) && std::isfinite(out[0].y) && std::isfinite(out[0].z))
            << c.body << " at " << Str(c.a);
        // The tolerance grows with the expected magnitude: want 8 allows 8e-4, and log(1e-30) ≈
        // −69.1 allows about 7e-3.
        EXPECT_TRUE(Near(out[0], c.want, 1e-4f * std::max(1.0f, std::fabs(c.want.x))))
            << c.body << " at " << Str(c.a) << ": got " << Str(out[0]);
    }
}

// A 16x16 field with a soft disc: r mask, g soft, b wide, a luma.
std::vector<V4> DiscField()
{
    // d is the distance from the centre in units of 8 texels. m is 1 up to d = 0.55 and 0 from d =
    // 0.8; for example, d = 0.7 gives m = 0.4. Alpha varies with (x + y) mod 3 only where m is
    // above 0.
    std::vector<V4> f(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const float d = std::hypot(x + 0.5f - 8.0f, y + 0.5f - 8.0f) / 8.0f;
            const float m = std::clamp((0.8f - d) * 4.0f, 0.0f, 1.0f);
            f[size_t(y * 16 + x)] = {m, m * 0.9f, m * 0.8f + 0.1f,
                                     0.3f + 0.5f * m * ((x + y) % 3) / 2.0f};
        }
    return f;
}

TEST_F(LibraryProbe, VolumeLightingGivesBackItsInputOnAFlatField)
{
    // The same 256 colours and uv points are used for every field, so each case differs only in
    // the field and amt.
    const std::vector<V4> colours = RandomPoints(256, 0.0f, 1.0f, 5);
    struct Case
    {
        const char* name;
        V4 fieldValue;
        float amt;
    };
    // Each field is uniform, and the all-zero field is among them. Whatever amt is, the output
    // must equal the input colour to within 2e-6.
    const Case flat[] = {
        {"unkeyed picture, amt 1", {1, 1, 1, 0.5f}, 1.0f},
        {"unkeyed picture, amt 0.3", {1, 1, 1, 0.8f}, 0.3f},
        {"unkeyed picture, amt 2", {1, 1, 1, 0.2f}, 2.0f},
        {"empty field, amt 1", {0, 0, 0, 0}, 1.0f},
    };
    std::vector<V4> uvs = RandomPoints(256, 0.0f, 1.0f, 6);
    for (const Case& c : flat)
    {
        const GLuint fieldTex =
            rig_->MakeTexture(16, 16, std::vector<V4>(256, c.fieldValue), GL_LINEAR);
        const std::string body =
            "r = vec4(vol3D(a.rgb, b.xy, " + std::to_string(c.amt) + "), 0.0);";
        const auto out =
            Run(body, colours, uvs,
                [&](GLuint program)
                {
                    // The field goes on the mask unit, and fieldTexel is set to one texel of the
                    // 16×16 texture.
                    glActiveTexture(GL_TEXTURE0 + probe::kUnitMask);
                    glBindTexture(GL_TEXTURE_2D, fieldTex);
                    glUniform2f(glGetUniformLocation(program, "fieldTexel"), 1 / 16.0f, 1 / 16.0f);
                });
        ASSERT_EQ(out.size(), colours.size());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(Near(out[i], {colours[i].x, colours[i].y, colours[i].z, 0}, 2e-6f))
                << c.name << ": " << Str(colours[i]) << " became " << Str(out[i]);
    }

    // On a rounded body it lights; at amt 0.001 it returns its input exactly.
    const GLuint disc = rig_->MakeTexture(16, 16, DiscField(), GL_LINEAR);
    auto bindDisc = [&](GLuint program)
    {
        glActiveTexture(GL_TEXTURE0 + probe::kUnitMask);
        glBindTexture(GL_TEXTURE_2D, disc);
        glUniform2f(glGetUniformLocation(program, "fieldTexel"), 1 / 16.0f, 1 / 16.0f);
    };
    // At amt 0.001 the output must equal the input bit for bit; at amt 1 more than 20 of the 256
    // points must differ by over 1e-3.
    const auto off = Run("r = vec4(vol3D(a.rgb, b.xy, 0.001), 0.0);", colours, uvs, bindDisc);
    const auto on = Run("r = vec4(vol3D(a.rgb, b.xy, 1.0), 0.0);", colours, uvs, bindDisc);
    ASSERT_EQ(on.size(), colours.size());
    int changed = 0;
    for (size_t i = 0; i < on.size(); ++i)
    {
        ASSERT_EQ(off[i].x, colours[i].x);
        ASSERT_EQ(off[i].y, colours[i].y);
        ASSERT_EQ(off[i].z, colours[i].z);
        changed += !Near(on[i], {colours[i].x, colours[i].y, colours[i].z, 0}, 1e-3f);
    }
    EXPECT_GT(changed, 20);
}

TEST_F(LibraryProbe, Studio3DKeepsValidPremultipliedColour)
{
    // Valid premultiplied inputs, many fully saturated, over a rounded body
    // that moves (so the key light swings) and an input picture behind it.
    std::vector<V4> pm = RandomPoints(2048, 0.0f, 1.0f, 9);
    // Every third colour becomes opaque and saturated, with red and blue each 0 or 1 and green 0.
    // All colours are then premultiplied, so each rgb component is at most its alpha.
    for (size_t i = 0; i < pm.size(); ++i)
    {
        V4& c = pm[i];
        if (i % 3 == 0) c = {c.x > 0.5f ? 1.0f : 0.0f, 0, c.y > 0.5f ? 1.0f : 0.0f, 1.0f};
        c.x *= c.w;
        c.y *= c.w;
        c.z *= c.w;
    }
    // The uv points reach 0.05 past each side of [0, 1], so edge reads are included.
    const std::vector<V4> uvs = RandomPoints(pm.size(), -0.05f, 1.05f, 10);
    const GLuint disc = rig_->MakeTexture(16, 16, DiscField(), GL_LINEAR);
    const GLuint phys =
        rig_->MakeTexture(4, 4, std::vector<V4>(16, {0.8f, -0.6f, 0.01f, 0}), GL_LINEAR);
    const GLuint input = rig_->MakeTexture(4, 4, RandomPoints(16, 0.0f, 1.0f, 12), GL_LINEAR);
    auto setup = [&](GLuint program)
    {
        glActiveTexture(GL_TEXTURE0 + probe::kUnitMask);
        glBindTexture(GL_TEXTURE_2D, disc);
        glActiveTexture(GL_TEXTURE0 + probe::kUnitPhys);
        glBindTexture(GL_TEXTURE_2D, phys);
        glActiveTexture(GL_TEXTURE0 + probe::kUnitInput);
        glBindTexture(GL_TEXTURE_2D, input);
        glUniform2f(glGetUniformLocation(program, "fieldTexel"), 1 / 16.0f, 1 / 16.0f);
    };
    // Each of the three make3DPM arguments is scaled by the same studio value.
    for (float studio : {0.05f, 0.5f, 1.0f})
    {
        const std::string s = std::to_string(studio);
        const auto out =
            Run("r = make3DPM(a, b.xy, 0.9 * " + s + ", 0.6 * " + s + ", 0.7 * " + s + ");", pm,
                uvs, setup);
        ASSERT_EQ(out.size(), pm.size());
        for (size_t i = 0; i < out.size(); ++i)
        {
            const V4& o = out[i];
            // Valid premultiplied output means alpha in [0, 1] and each rgb component between 0
            // and alpha.
            ASSERT_TRUE(o.w >= 0.0f && o.w <= 1.0f) << Str(pm[i]) << " -> " << Str(o);
            ASSERT_TRUE(o.x >= 0.0f && o.x <= o.w && o.y >= 0.0f && o.y <= o.w && o.z >= 0.0f &&
                        o.z <= o.w)
                << "Studio " << studio << ": " << Str(pm[i]) << " at " << Str(uvs[i]) << " -> "
                << Str(o);
        }
    }
}

TEST_F(LibraryProbe, BrandKitWithoutTheBrandLayerDrawsNothing)
{
    // k, P and org / h vary per case; all brand uniforms stay zero.
    std::vector<V4> a, b;
    // k takes −1, 0, 1, 15 and 16 against three px values, 15 elements in all.
    for (int k : {-1, 0, 1, 15, 16})
        for (float px : {0.0f, 0.3f, 1.2f})
        {
            a.push_back({float(k), px, 0.5f, 0.1f});
            b.push_back({px - 0.05f, 0.45f, 0.2f, 0.5f});
        }
    // All drawing functions are summed into three outputs, plus a flag, and checked with tolerance
    // 0. One stray non-zero result anywhere fails the case.
    const auto draw = Run(R"(
        int k = int(a.x);
        vec2 P = a.yz;
        vec2 org = b.xy;
        float h = a.w;
        float text = brandInk(k, vec2(0.1, 0.5)) + brandText(k, P, org, h) + brandL(k, P, org, h) +
                     brandR(k, P, org, h) + brandC(k, P, org, h) + brandLB(k, P, org, h, 1.0) +
                     brandRB(k, P, org, h, 1.0) + brandW(k);
        vec4 logo = brandLogoPML(vec2(0.5), 0.0) + brandLogoPM(vec2(0.5)) + brandLogoAt(P, org, h) +
                    brandLogoBeside(P, org, h) + brandLogoAfter(P, org, h, 2.0);
        r = vec4(text, brandLogoGap(h), dot(logo, vec4(1.0)), brandHasLogo() || brandWithText() ? 1.0 : 0.0);
    )",
                          a, b);
    for (size_t i = 0; i < draw.size(); ++i)
        EXPECT_TRUE(Near(draw[i], {0, 0, 0, 0}, 0)) << Str(draw[i]);

    const std::vector<V4> colours = RandomPoints(64, 0.0f, 1.0f, 13);
    const std::vector<V4> uvs = RandomPoints(64, 0.0f, 1.0f, 14);
    // With the brand uniforms at zero, brandScreen must return its input colour exactly.
    const auto screen = Run("r = brandScreen(a, b.xy);", colours, uvs);
    for (size_t i = 0; i < screen.size(); ++i) EXPECT_TRUE(Near(screen[i], colours[i], 0)) << i;
}

TEST_F(LibraryProbe, BrandLinesAndScreenLogo)
{
    // Line 0 is empty, line 1 is 4 line heights wide; the atlas is full ink.
    const GLuint atlas = rig_->MakeTexture(4, 4, std::vector<V4>(16, {1, 1, 1, 1}), GL_NEAREST);
    const GLuint logo =
        rig_->MakeTexture(4, 4, std::vector<V4>(16, {0.25f, 0.25f, 0.25f, 0.5f}), GL_NEAREST);
    auto setup = [&](GLuint program)
    {
        glActiveTexture(GL_TEXTURE0 + probe::kUnitBrandTex);
        glBindTexture(GL_TEXTURE_2D, atlas);
        glActiveTexture(GL_TEXTURE0 + probe::kUnitBrandLogo);
        glBindTexture(GL_TEXTURE_2D, logo);
        const float rows[8] = {1 / 2048.0f, 0.0f, 0.1f, 0.0f, 0.125f, 0.1f, 0.2f, 4.0f};
        glUniform4fv(glGetUniformLocation(program, "brandRow"), 2, rows);
        // brandLines is 2, so index 2 in the cases is one past the last line.
        glUniform1i(glGetUniformLocation(program, "brandLines"), 2);
        // Logo loaded, square, centred (placement 6), full opacity, size 1.
        glUniform4f(glGetUniformLocation(program, "brandLogoInfo"), 1, 1, 6, 1);
        glUniform4f(glGetUniformLocation(program, "brandLogoPos"), 0, 0, 1, 4);
    };
    struct Case
    {
        const char* name;
        V4 a; // k, q.x, q.y
        float ink;
    };
    const Case cases[] = {
        {"empty line, inside", {0, 0.01f, 0.5f, 0}, 0},
        {"empty line, at 0", {0, 0.5f, 0.5f, 0}, 0},
        {"line 1 inside", {1, 2.0f, 0.5f, 0}, 1},
        {"line 1 past its width", {1, 4.5f, 0.5f, 0}, 0},
        {"line 1 above the box", {1, 2.0f, 1.2f, 0}, 0},
        {"line beyond the count", {2, 2.0f, 0.5f, 0}, 0},
    };
    std::vector<V4> in;
    for (const Case& c : cases) in.push_back(c.a);
    const auto ink = Run("r.x = brandInk(int(a.x), a.yz);", in, {}, setup);
    ASSERT_EQ(ink.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(ink[i].x, cases[i].ink) << cases[i].name;

    // The centred logo over a transparent and a half-covered input keeps soft
    // edges: alpha = l.a + c.a (1 - l.a).
    const std::vector<V4> colours = {{0, 0, 0, 0}, {0.2f, 0.1f, 0, 0.5f}, {0.2f, 0.1f, 0, 0.5f}};
    const std::vector<V4> uvs = {{0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.02f, 0.02f, 0, 0}};
    // The logo (0.25, 0.25, 0.25, 0.5) composited over (0.2, 0.1, 0, 0.5) gives rgb 0.25 + c ×
    // 0.5, which is (0.35, 0.3, 0.25), and alpha 0.5 + 0.5 × 0.5 = 0.75. Over transparent black
    // the logo comes out unchanged.
    const auto out = Run("r = brandScreen(a, b.xy);", colours, uvs, setup);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(Near(out[0], {0.25f, 0.25f, 0.25f, 0.5f}, 1e-6f)) << Str(out[0]);
    EXPECT_TRUE(Near(out[1], {0.35f, 0.3f, 0.25f, 0.75f}, 1e-6f)) << Str(out[1]);
    EXPECT_TRUE(Near(out[2], colours[2], 0)) << Str(out[2]); // outside the logo box

    // Alignment of line 1 (4 line heights wide) drawn with h = 0.1 at org (1, 0.5).
    struct Align
    {
        const char* name;
        const char* fn;
        V4 P;
        float ink;
    };
    // With h = 0.1 the line is 0.4 wide. Left-aligned it spans x 1.0 to 1.4, right-aligned 0.6 to
    // 1.0, and centred 0.8 to 1.2, with y from 0.5 to 0.6. So 0.59 and 0.61 fall outside, while
    // the bold copies still reach 1.405 and 0.595.
    const Align aligns[] = {
        {"left: just right of org", "brandL", {1.01f, 0.55f, 0, 0}, 1},
        {"left: left of org", "brandL", {0.99f, 0.55f, 0, 0}, 0},
        {"right: ends at org", "brandR", {0.99f, 0.55f, 0, 0}, 1},
        {"right: nothing past org", "brandR", {1.01f, 0.55f, 0, 0}, 0},
        {"right: starts 0.4 before org", "brandR", {0.59f, 0.55f, 0, 0}, 0},
        {"centre: 0.19 either side", "brandC", {0.81f, 0.55f, 0, 0}, 1},
        {"centre: not 0.21 to the right", "brandC", {1.21f, 0.55f, 0, 0}, 0},
        {"text box height", "brandL", {1.2f, 0.61f, 0, 0}, 0},
        {"bold copy reaches further right", "brandLB", {1.405f, 0.55f, 0, 0}, 1},
        {"bold right copy reaches further left", "brandRB", {0.595f, 0.55f, 0, 0}, 1},
    };
    for (const Align& c : aligns)
    {
        // Only the bold variants take the extra weight argument, and they are picked by the
        // trailing B in the function name.
        const std::string bold = std::string(c.fn).back() == 'B' ? ", 1.0" : "";
        const auto got =
            Run(std::string("r.x = ") + c.fn + "(1, a.xy, vec2(1.0, 0.5), 0.1" + bold + ");", {c.P},
                {}, setup);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].x, c.ink) << c.name;
    }

    // Room for the logo in front of a line: only with a logo placed "With Text".
    const struct
    {
        V4 info;
        float gap;
    } gaps[] = {
        {{0, 2, 1, 1}, 0},                         // With Text, no logo file
        {{1, 2, 1, 1}, 0.1f * 1.25f * 2 + 0.035f}, // aspect 2, size 1
        {{1, 2, 0, 1}, 0},                         // placement None
        {{1, 2, 3, 1}, 0},                         // anchored to the screen
    };
    for (const auto& g : gaps)
    {
        // This run has no setup, so both logo uniforms are set here for each row.
        const auto got =
            Run("r.x = brandLogoGap(0.1);", {{}}, {},
                [&](GLuint program)
                {
                    glUniform4f(glGetUniformLocation(program, "brandLogoInfo"), g.info.x, g.info.y,
                                g.info.z, g.info.w);
                    glUniform4f(glGetUniformLocation(program, "brandLogoPos"), 0, 0, 1, 4);
                });
        ASSERT_EQ(got.size(), 1u);
        // Worked gap: 0.1 × 1.25 × 2 + 0.035 = 0.285. Every row whose first or third value differs
        // from that row gives 0.
        EXPECT_NEAR(got[0].x, g.gap, 1e-6f) << Str(g.info);
    }
}

TEST_F(LibraryProbe, InputAndMaskAccess)
{
    // One texel per case; uv addresses the texel centre.
    const std::vector<V4> picture = {
        {0.16f, 0.16f, 0.16f, 1},    // luma 0.16
        {0.08f, 0.08f, 0.08f, 1},    // luma 0.08
        {0, 0, 0, 0},                // fully transparent
        {0.3f, 0.2f, 0.1f, 0.5f},    // half coverage, straight luma 0.4 ...
        {0.00004f, 0, 0, 0.00005f},  // coverage below 1e-4
        {0.06f, 0.06f, 0.06f, 0.5f}, // premultiplied luma 0.06, straight 0.12
    };
    const int n = int(picture.size());
    const GLuint input = rig_->MakeTexture(n, 1, picture, GL_NEAREST);
    std::vector<V4> uv;
    // uv hits each texel centre: (i + 0.5) / 6, so texel 0 is read at u ≈ 0.083.
    for (int i = 0; i < n; ++i) uv.push_back({(i + 0.5f) / n, 0.5f, 0, 0});
    auto setup = [&](float scope, float source)
    {
        return [=](GLuint program)
        {
            glActiveTexture(GL_TEXTURE0 + probe::kUnitInput);
            glBindTexture(GL_TEXTURE_2D, input);
            SetFloat(program, "Scope", scope);
            SetFloat(program, "Mask_Source", source);
            SetFloat(program, "Luma_Key", 0.12f);
        };
    };
    const std::string body = "r = vec4(maskAt(a.xy), srcRGB(a.xy));";
    // Scope 0 must give mask 1 for every texel, whatever the picture holds.
    const auto fullFrame = Run(body, uv, {}, setup(0, 1));
    const auto luma = Run(body, uv, {}, setup(1, 1));
    // With Scope 1 and Mask_Source 0, the mask must equal the texel's alpha.
    const auto alpha = Run(body, uv, {}, setup(1, 0));
    ASSERT_EQ(alpha.size(), uv.size());
    // With Luma_Key 0.12: texel 0 (0.16) keys to 1 and texel 1 (0.08) to 0. Texel 5 has
    // premultiplied luma 0.06 and straight luma 0.12, exactly the key, so its 0.5 shows the key
    // compares straight luma.
    const float lumaWant[] = {1, 0, 0, 1, 0, 0.5f};
    for (int i = 0; i < n; ++i)
    {
        EXPECT_EQ(fullFrame[i].x, 1.0f) << i;
        EXPECT_NEAR(luma[i].x, lumaWant[i], 1e-4f) << i;
        EXPECT_NEAR(alpha[i].x, picture[i].w, 1e-6f) << i;
    }
    EXPECT_TRUE(Near(luma[4], {0, 0, 0, 0}, 0)) << "coverage below 1e-4 unpremultiplies to black";
    // srcRGB unpremultiplies: (0.3, 0.2, 0.1) / 0.5 = (0.6, 0.4, 0.2), after the mask of 1 in x.
    EXPECT_TRUE(Near(luma[3], {1, 0.6f, 0.4f, 0.2f}, 1e-6f)) << Str(luma[3]);

    // Reads outside the picture repeat the edge.
    const GLuint ramp = rig_->MakeTexture(
        2, 2, {{0.1f, 0, 0, 1}, {0.2f, 0, 0, 1}, {0.3f, 0, 0, 1}, {0.4f, 0, 0, 1}}, GL_LINEAR);
    // A read past the picture must equal the read at the nearest edge point. (1.2, −0.1) matches
    // (1, 0) and (−3, 7) matches (0, 1), each exactly, with linear filtering.
    const auto edge = Run("r = srcPM(a.xy) - srcPM(b.xy);", {{1.2f, -0.1f, 0, 0}, {-3, 7, 0, 0}},
                          {{1, 0, 0, 0}, {0, 1, 0, 0}},
                          [&](GLuint)
                          {
                              glActiveTexture(GL_TEXTURE0 + probe::kUnitInput);
                              glBindTexture(GL_TEXTURE_2D, ramp);
                          });
    for (const V4& d : edge) EXPECT_TRUE(Near(d, {0, 0, 0, 0}, 0)) << Str(d);
}

// The picture in the lower-left part of a larger texture whose spare texels
// hold something else: srcPM reads the picture as if it were the whole
// texture, with either filter, right up to and beyond its edges.
TEST_F(LibraryProbe, PictureReadsStopAtThePicturesEdge)
{
    // The picture fills 5×3 texels of an 8×4 texture, so maxUV is (0.625, 0.75).
    const int tw = 8, th = 4, pw = 5, ph = 3;
    auto picture = [](int x, int y) { return V4{0.1f * x + 0.05f, 0.2f * y + 0.1f, 0, 1}; };
    // The picture's blue is always 0, so any spare texel leaking into a read shows up as blue.
    std::vector<V4> texels(size_t(tw) * th, V4{1, 1, 1, 1}); // the spare texels: blue 1
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) texels[size_t(y) * tw + x] = picture(x, y);

    // Reference: the picture alone, clamped at its edges.
    auto bilinear = [&](float u, float v)
    {
        // The picture's texel centres lie at u × pw − 0.5, clamped to [0, pw − 1]. For example, u
        // = 0.5 gives 2.0, which is exactly texel 2, and u = 0.99 gives 4.45, which clamps to 4.
        const float qx = std::clamp(std::clamp(u, 0.0f, 1.0f) * pw - 0.5f, 0.0f, pw - 1.0f);
        const float qy = std::clamp(std::clamp(v, 0.0f, 1.0f) * ph - 0.5f, 0.0f, ph - 1.0f);
        const int x0 = int(qx), y0 = int(qy);
        const int x1 = std::min(x0 + 1, pw - 1), y1 = std::min(y0 + 1, ph - 1);
        const float fx = qx - x0, fy = qy - y0;
        auto at = [&](int x, int y) { return picture(x, y); };
        V4 r;
        r.x = (1 - fy) * ((1 - fx) * at(x0, y0).x + fx * at(x1, y0).x) +
              fy * ((1 - fx) * at(x0, y1).x + fx * at(x1, y1).x);
        r.y = (1 - fy) * ((1 - fx) * at(x0, y0).y + fx * at(x1, y0).y) +
              fy * ((1 - fx) * at(x0, y1).y + fx * at(x1, y1).y);
        r.w = 1;
        return r;
    };
    auto nearest = [&](float u, float v)
    {
        // u = 0.99 gives int(4.95) = 4, and u = 1.0 gives 5, which clamps back to texel 4.
        const int x = std::clamp(int(std::clamp(u, 0.0f, 1.0f) * pw), 0, pw - 1);
        const int y = std::clamp(int(std::clamp(v, 0.0f, 1.0f) * ph), 0, ph - 1);
        return picture(x, y);
    };

    std::vector<V4> uv;
    // 64 sample points combine values inside, on and beyond every edge of the picture.
    for (float v : {-0.3f, 0.0f, 0.1f, 0.5f, 0.9f, 0.97f, 1.0f, 1.4f})
        for (float u : {-0.2f, 0.0f, 0.05f, 0.5f, 0.93f, 0.99f, 1.0f, 1.2f})
            uv.push_back({u, v, 0, 0});
    for (GLenum filter : {GL_LINEAR, GL_NEAREST})
    {
        SCOPED_TRACE(filter == GL_LINEAR ? "linear" : "nearest");
        const GLuint input = rig_->MakeTexture(tw, th, texels, filter);
        const auto got = Run("r = srcPM(a.xy);", uv, {},
                             [&](GLuint program)
                             {
                                 glActiveTexture(GL_TEXTURE0 + probe::kUnitInput);
                                 glBindTexture(GL_TEXTURE_2D, input);
                                 // maxUV tells srcPM which part of the texture is the picture.
                                 glUniform2f(glGetUniformLocation(program, "maxUV"), float(pw) / tw,
                                             float(ph) / th);
                             });
        ASSERT_EQ(got.size(), uv.size());
        for (size_t i = 0; i < uv.size(); ++i)
        {
            const V4 want =
                filter == GL_LINEAR ? bilinear(uv[i].x, uv[i].y) : nearest(uv[i].x, uv[i].y);
            // want is built from the picture alone, so any filtering across into the spare texels
            // shows up as a difference.
            EXPECT_TRUE(Near(got[i], want, 4e-3f)) << "at " << uv[i].x << ", " << uv[i].y << ": "
                                                   << Str(got[i]) << ", want " << Str(want);
        }
    }
}

} // namespace
