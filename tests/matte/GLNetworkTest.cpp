// The person network's GL passes against the CPU reference: single
// operations in a table of small cases, a pass with an add and an activation
// folded in, and the whole network on the sample. Real GL context.
//
// The passes store tensors in half float, so a single operation is held to
// what storing its result in half costs (its inputs are given as half
// values, so both sides start from the same numbers), and the whole network
// to the mask tolerance GLNetwork.h states.

#include "matte/GLNetwork.h"
#include "matte/EmbeddedNetwork.h"
#include "matte/PictureMatte.h"
#include "matte/Reference.h"
#include "tests/support/Pictures.h"
#include "tools/host/HostGL.h"
#include "tools/render/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace nuvmatte;

namespace
{

std::vector<float> Random(int n, std::mt19937& rng, float scale)
{
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

// x rounded to the nearest value half float holds (11 significant bits;
// the probes' values stay in half's normal range).
float ToHalfPrecision(float x)
{
    int e = 0;
    const float m = std::frexp(x, &e);
    return std::ldexp(std::nearbyint(m * 2048.0f) / 2048.0f, e);
}

std::vector<float> RandomHalf(int n, std::mt19937& rng, float scale)
{
    std::vector<float> v = Random(n, rng, scale);
    for (float& x : v) x = ToHalfPrecision(x);
    return v;
}

float MaxAbs(const std::vector<float>& v)
{
    float m = 0.0f;
    for (float x : v) m = std::max(m, std::fabs(x));
    return m;
}

float MaxDiff(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size()) return std::numeric_limits<float>::infinity();
    float m = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const float d = std::fabs(a[i] - b[i]);
        if (!(d <= m)) // a NaN counts as the worst
            m = std::isnan(d) ? std::numeric_limits<float>::infinity() : d;
    }
    return m;
}

struct Probe
{
    const char* what;
    std::vector<Op> ops;        // over tensors by index
    std::vector<Shape> tensors; // 0 is the input, 1 a second input when ops use it
    int output;
    int weightCount = 0;
    bool secondInput = false;
};

Op MakeOp(OpKind kind, int in0, int out, int kh = 1, int stride = 1, int pad = 0, int in1 = -1)
{
    Op o;
    o.kind = kind;
    o.in0 = static_cast<int16_t>(in0);
    o.in1 = static_cast<int16_t>(in1);
    o.out = static_cast<int16_t>(out);
    o.kh = o.kw = static_cast<uint8_t>(kh);
    o.stride = static_cast<uint8_t>(stride);
    o.padTop = o.padLeft = static_cast<uint8_t>(pad);
    return o;
}

} // namespace

class GLNetworkTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(probe::EnsureContext()); }
};

TEST_F(GLNetworkTest, EachOperationMatchesTheReference)
{
    Op conv3s2 = MakeOp(OpKind::Conv, 0, 2, 3, 2, 1);
    Op conv1 = MakeOp(OpKind::Conv, 0, 2);
    conv1.act = Activation::Relu6;
    Op dw5 = MakeOp(OpKind::Depthwise, 0, 2, 5, 1, 2);
    Op dw3s2 = MakeOp(OpKind::Depthwise, 0, 2, 3, 2, 0);
    Op tconv = MakeOp(OpKind::TransposeConv, 0, 2, 2, 2, 0);
    Op add = MakeOp(OpKind::Add, 0, 2, 1, 1, 0, 1);
    Op mul = MakeOp(OpKind::Mul, 0, 2, 1, 1, 0, 1);
    const Probe probes[] = {
        // Odd sizes; one zero row and column before, stride 2.
        {"3x3 stride 2, odd size, border padding", {conv3s2}, {{13, 11, 3}, {}, {7, 6, 16}}, 2},
        // 128 channels in and out: several draws, each under one block.
        {"1x1, 128 channels, relu6", {conv1}, {{5, 7, 128}, {}, {5, 7, 128}}, 2},
        {"1x1 on a 1 x 1 input", {conv1}, {{1, 1, 96}, {}, {1, 1, 24}}, 2},
        {"5x5 depthwise, 2 of padding", {dw5}, {{9, 16, 96}, {}, {9, 16, 96}}, 2},
        {"3x3 depthwise stride 2, odd size", {dw3s2}, {{11, 9, 18}, {}, {5, 4, 18}}, 2},
        {"transposed 2x2 stride 2", {tconv}, {{9, 7, 16}, {}, {18, 14, 1}}, 2},
        {"add", {add}, {{5, 3, 24}, {5, 3, 24}, {5, 3, 24}}, 2, 0, true},
        {"per-channel product", {mul}, {{5, 3, 40}, {1, 1, 40}, {5, 3, 40}}, 2, 0, true},
        {"mean", {MakeOp(OpKind::Mean, 0, 2)}, {{9, 13, 36}, {}, {1, 1, 36}}, 2},
        {"bilinear doubling", {MakeOp(OpKind::Resize, 0, 2)}, {{5, 9, 12}, {}, {10, 18, 12}}, 2},
        {"relu", {MakeOp(OpKind::Relu, 0, 2)}, {{3, 5, 6}, {}, {3, 5, 6}}, 2},
        {"hard swish", {MakeOp(OpKind::HardSwish, 0, 2)}, {{3, 5, 6}, {}, {3, 5, 6}}, 2},
        {"logistic", {MakeOp(OpKind::Logistic, 0, 2)}, {{3, 5, 6}, {}, {3, 5, 6}}, 2},
        // A product by per-channel factors, and a mean, each done inside the
        // 1x1 convolution that reads it.
        {"per-channel product folded into a 1x1",
         {MakeOp(OpKind::Mul, 0, 2, 1, 1, 0, 1), MakeOp(OpKind::Conv, 2, 3)},
         {{5, 3, 40}, {1, 1, 40}, {5, 3, 40}, {5, 3, 12}},
         3,
         0,
         true},
        {"mean folded into a 1x1",
         {MakeOp(OpKind::Mean, 0, 2), MakeOp(OpKind::Conv, 2, 3)},
         {{9, 13, 36}, {}, {1, 1, 36}, {1, 1, 20}},
         3},
        // A convolution whose add of an earlier tensor and hard swish are
        // folded into its own pass.
        {"1x1 then add then hard swish",
         {MakeOp(OpKind::Conv, 0, 2), MakeOp(OpKind::Add, 2, 3, 1, 1, 0, 1),
          MakeOp(OpKind::HardSwish, 3, 4)},
         {{6, 5, 20}, {6, 5, 12}, {6, 5, 12}, {6, 5, 12}, {6, 5, 12}},
         4,
         0,
         true},
    };
    std::mt19937 rng(11);
    for (const Probe& pr : probes)
    {
        OwnedNetwork net;
        net.tensors = pr.tensors;
        net.ops = pr.ops;
        net.input = 0;
        net.output = static_cast<int16_t>(pr.output);
        for (Op& op : net.ops)
        {
            const Shape& in = net.tensors[op.in0];
            const Shape& out = net.tensors[op.out];
            int count = 0;
            if (op.kind == OpKind::Conv || op.kind == OpKind::TransposeConv)
                count = out.c * op.kh * op.kw * in.c;
            else if (op.kind == OpKind::Depthwise)
                count = op.kh * op.kw * out.c;
            if (count)
            {
                op.weights = static_cast<int32_t>(net.weights.size());
                const std::vector<float> w =
                    Random(count, rng, 1.0f / std::sqrt(float(count / out.c)));
                net.weights.insert(net.weights.end(), w.begin(), w.end());
                op.bias = static_cast<int32_t>(net.weights.size());
                const std::vector<float> b = Random(out.c, rng, 0.5f);
                net.weights.insert(net.weights.end(), b.begin(), b.end());
            }
        }
        const std::vector<float> in0 = RandomHalf(net.tensors[0].Count(), rng, 2.0f);
        std::vector<float> in1;
        ReferenceRunner cpu(net.View());
        if (pr.secondInput)
        {
            in1 = RandomHalf(net.tensors[1].Count(), rng, 2.0f);
            cpu.MutableTensor(1) = in1;
        }
        const std::vector<float> expect = cpu.Run(in0.data());

        GLNetwork gl;
        std::string error;
        ASSERT_TRUE(gl.Init(net.View(), &error)) << pr.what << ": " << error;
        gl.UploadTensor(0, in0.data());
        if (pr.secondInput) gl.UploadTensor(1, in1.data());
        gl.RunPasses();
        const std::vector<float> got = gl.ReadTensor(pr.output);
        // A stored half is within 2^-11 of its value; a mean's row means are
        // stored too, so the bound scales with the inputs' size as well.
        const float scale = std::max({MaxAbs(expect), MaxAbs(in0), MaxAbs(in1)});
        EXPECT_LE(MaxDiff(got, expect), 1e-5f + scale / 1024.0f) << pr.what;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << pr.what;
        gl.Release();
    }
}

TEST_F(GLNetworkTest, WholeNetworkOnTheSampleMatchesTheReference)
{
    std::string loadError;
    const ffglrender::Image sample = ffglrender::LoadImageFile(SAMPLE_PICTURE, &loadError);
    ASSERT_FALSE(sample.Empty()) << loadError;
    const int w = sample.width, h = sample.height;
    std::vector<uint8_t> rgba = sample.rgba;
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i + 3] = 255; // its alpha dropped
    PictureMatte cpu;
    std::vector<float> alpha(size_t(w) * h);
    cpu.Run(rgba.data(), w, h, alpha.data());

    const NetworkView& net = PersonNetwork();
    GLNetwork gl;
    std::string error;
    ASSERT_TRUE(gl.Init(net, &error)) << error;

    // The picture path: a texture of the picture, bottom row first as GL
    // keeps it, gives the reference's own input tensor.
    std::vector<float> texels(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            texels[(size_t(h - 1 - y) * w * 4) + x] = rgba[size_t(y) * w * 4 + x] / 255.0f;
    const GLuint picture = glprobe::MakeTexture(w, h, GL_RGBA8, texels.data());
    const standin::GLStateSnapshot before = standin::GLStateSnapshot::Capture();
    gl.Run(picture, w, h);
    EXPECT_EQ(standin::GLStateSnapshot::Capture().Compare(before), "");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The input is kept in 32-bit float: 8-bit colours in half would be off
    // by up to 2.4e-4 here.
    EXPECT_LE(MaxDiff(gl.ReadTensor(net.input), cpu.NetworkInput()), 1e-5f);

    // The stated tolerance: the same cut (IoU of mask > 0.5), 99% of the
    // values within one 8-bit step, none off by more than 0.05, and a mean
    // difference a tenth of a step. Measured: IoU 0.99994, 99th percentile
    // 0.0024, at most 0.033, mean 7.9e-5 (32-bit targets: 5.8e-6 at most).
    const std::vector<float> got = gl.ReadTensor(net.output);
    const std::vector<float>& want = cpu.NetworkMask();
    ASSERT_EQ(got.size(), want.size());
    std::vector<float> diffs(got.size());
    int both = 0, either = 0;
    double sum = 0.0;
    for (size_t i = 0; i < got.size(); ++i)
    {
        // A NaN counts as the worst difference.
        diffs[i] = std::isnan(got[i]) ? 1.0f : std::fabs(got[i] - want[i]);
        sum += diffs[i];
        both += got[i] > 0.5f && want[i] > 0.5f;
        either += got[i] > 0.5f || want[i] > 0.5f;
    }
    std::sort(diffs.begin(), diffs.end());
    const float p99 = diffs[diffs.size() * 99 / 100];
    const double mean = sum / double(diffs.size());
    const double iou = either ? double(both) / either : 0.0;
    std::printf("person network: %d passes, GL vs C++ mask: IoU %.5f, at most %.3g, 99th "
                "percentile %.3g, mean %.3g\n",
                gl.PassCount(), iou, diffs.back(), p99, mean);
    EXPECT_GT(either, int(got.size()) / 10) << "the sample holds a person";
    EXPECT_GE(iou, 0.999);
    EXPECT_LE(p99, 1.0f / 255.0f);
    EXPECT_LE(diffs.back(), 0.05f);
    EXPECT_LE(mean, 2.5e-4);
    glDeleteTextures(1, &picture);
    gl.Release();
}

TEST_F(GLNetworkTest, PicturesThatAreNotNumbersGiveAFiniteMask)
{
    const NetworkView& net = PersonNetwork();
    GLNetwork gl;
    ASSERT_TRUE(gl.Init(net));
    const float nan = std::numeric_limits<float>::quiet_NaN(),
                inf = std::numeric_limits<float>::infinity();
    for (float v : {nan, inf, -inf, 0.0f})
    {
        const int w = 31, h = 17;
        std::vector<float> texels(size_t(w) * h * 4, v);
        const GLuint picture = glprobe::MakeTexture(w, h, GL_RGBA32F, texels.data());
        gl.Run(picture, w, h);
        const std::vector<float> mask = gl.ReadTensor(net.output);
        for (float m : mask) ASSERT_TRUE(std::isfinite(m)) << v;
        glDeleteTextures(1, &picture);
    }
    gl.Release();
}

// A host may keep its own uniform buffer on any binding point, array
// textures on any unit and odd switches on: a run puts all of them back,
// and the generic uniform-buffer binding too.
TEST_F(GLNetworkTest, ARunPutsBackWhatTheHostHadBound)
{
    GLNetwork gl;
    ASSERT_TRUE(gl.Init(PersonNetwork()));
    const std::vector<float> texels(size_t(32) * 18 * 4, 0.5f);
    const GLuint picture = glprobe::MakeTexture(32, 18, GL_RGBA8, texels.data());

    GLuint hostBuffers[2] = {};
    glGenBuffers(2, hostBuffers);
    for (GLuint b : hostBuffers)
    {
        glBindBuffer(GL_UNIFORM_BUFFER, b);
        glBufferData(GL_UNIFORM_BUFFER, 4096, nullptr, GL_STATIC_DRAW);
    }
    GLuint hostArrays[4] = {};
    glGenTextures(4, hostArrays);
    for (GLuint unit = 0; unit < 8; ++unit)
        glBindBufferRange(GL_UNIFORM_BUFFER, unit, hostBuffers[0], 256, 512);
    glBindBuffer(GL_UNIFORM_BUFFER, hostBuffers[1]);
    for (GLuint unit = 0; unit < 4; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D_ARRAY, hostArrays[unit]);
    }
    glActiveTexture(GL_TEXTURE5);
    glEnable(GL_BLEND);
    glEnable(GL_CULL_FACE);

    const standin::GLStateSnapshot before = standin::GLStateSnapshot::Capture();
    gl.Run(picture, 32, 18);
    EXPECT_EQ(standin::GLStateSnapshot::Capture().Compare(before), "");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    GLint value = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &value);
    EXPECT_EQ(GLuint(value), hostBuffers[1]);
    for (GLuint unit = 0; unit < 8; ++unit)
    {
        GLint64 start = 0, size = 0;
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, unit, &value);
        glGetInteger64i_v(GL_UNIFORM_BUFFER_START, unit, &start);
        glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, unit, &size);
        EXPECT_EQ(GLuint(value), hostBuffers[0]) << unit;
        EXPECT_EQ(start, 256) << unit;
        EXPECT_EQ(size, 512) << unit;
    }
    for (GLuint unit = 0; unit < 4; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &value);
        EXPECT_EQ(GLuint(value), hostArrays[unit]) << unit;
        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    }
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE3); // the loop above left it there
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));

    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    for (GLuint unit = 0; unit < 8; ++unit) glBindBufferBase(GL_UNIFORM_BUFFER, unit, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glDeleteBuffers(2, hostBuffers);
    glDeleteTextures(4, hostArrays);
    glDeleteTextures(1, &picture);
    gl.Release();
}
