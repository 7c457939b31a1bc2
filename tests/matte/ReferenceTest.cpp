// The CPU reference: single operations against values worked by hand, and
// the whole network on the bundled sample with its alpha dropped, judged
// against the sample's own cut-out.

#include "matte/Reference.h"
#include "matte/EmbeddedNetwork.h"
#include "matte/PictureMatte.h"
#include "tools/render/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace nuvmatte;

namespace
{

// A network of one operation over tensors 0 (in0), 1 (in1) and 2 (out).
struct OneOp
{
    OwnedNetwork net;
    explicit OneOp(Op op, Shape in, Shape out, std::vector<float> weights = {}, Shape in1 = {})
    {
        op.in0 = 0;
        op.out = 2;
        if (op.kind == OpKind::Add || op.kind == OpKind::Mul) op.in1 = 1;
        net.ops = {op};
        net.tensors = {in, in1, out};
        net.weights = std::move(weights);
        net.input = 0;
        net.output = 2;
    }
};

std::vector<float> Ramp(int n, float step = 1.0f)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = (i + 1) * step;
    return v;
}

} // namespace

TEST(Reference, SingleOperations)
{
    struct Case
    {
        const char* what;
        Op op;
        Shape in, out;
        std::vector<float> weights;
        std::vector<float> input;
        std::vector<float> expect;
    };
    Op conv;
    conv.kind = OpKind::Conv;
    conv.kh = conv.kw = 3;
    conv.stride = 2;
    conv.padTop = conv.padLeft = 1;
    conv.weights = 0;
    conv.bias = 9;
    Op dw = conv;
    dw.kind = OpKind::Depthwise;
    dw.stride = 1;
    Op tconv;
    tconv.kind = OpKind::TransposeConv;
    tconv.kh = tconv.kw = 2;
    tconv.stride = 2;
    tconv.weights = 0;
    tconv.bias = 4;
    Op resize;
    resize.kind = OpKind::Resize;
    Op hswish;
    hswish.kind = OpKind::HardSwish;
    Op relu6Conv;
    relu6Conv.kind = OpKind::Conv;
    relu6Conv.act = Activation::Relu6;
    relu6Conv.weights = 0;
    relu6Conv.bias = 1;

    std::vector<float> box(9, 1.0f);
    box.push_back(0.5f); // bias
    const Case cases[] = {
        // 3 x 3 ones, stride 2, one row and column of zeros before: output
        // (0,0) sums input rows 0-1, columns 0-1; (1,1) rows 1-3, columns 1-3.
        {"stride 2 with padding",
         conv,
         {4, 4, 1},
         {2, 2, 1},
         box,
         Ramp(16),
         {1 + 2 + 5 + 6 + 0.5f, 2 + 3 + 4 + 6 + 7 + 8 + 0.5f, 5 + 6 + 9 + 10 + 13 + 14 + 0.5f,
          6 + 7 + 8 + 10 + 11 + 12 + 14 + 15 + 16 + 0.5f}},
        // Depthwise box on a 3 x 1 strip: borders see two values, the middle three.
        {"depthwise border", dw, {1, 3, 1}, {1, 3, 1}, box, {1, 2, 4}, {3.5f, 7.5f, 6.5f}},
        // Each input becomes a 2 x 2 block of its value times the kernel, plus bias.
        {"transposed convolution",
         tconv,
         {1, 2, 1},
         {2, 4, 1},
         {1, 2, 3, 4, 0.25f},
         {1, 10},
         {1.25f, 2.25f, 10.25f, 20.25f, 3.25f, 4.25f, 30.25f, 40.25f}},
        // Doubling with half-pixel centres: 0.25 / 0.75 between neighbours, edges held.
        {"bilinear doubling", resize, {1, 2, 1}, {1, 4, 1}, {}, {0, 4}, {0, 1, 3, 4}},
        {"hard swish",
         hswish,
         {1, 4, 1},
         {1, 4, 1},
         {},
         {-4, -1, 1, 4},
         {0, -1.0f / 3, 2.0f / 3, 4}},
        {"fused relu6", relu6Conv, {1, 3, 1}, {1, 3, 1}, {2, 0}, {-1, 2, 5}, {0, 4, 6}},
    };
    for (const Case& c : cases)
    {
        OneOp one(c.op, c.in, c.out, c.weights);
        ReferenceRunner run(one.net.View());
        const std::vector<float>& got = run.Run(c.input.data());
        ASSERT_EQ(got.size(), c.expect.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expect[i], 1e-5f) << c.what << " at " << i;
    }
}

TEST(Reference, PerChannelProductAndMean)
{
    Op mul;
    mul.kind = OpKind::Mul;
    OneOp one(mul, {1, 2, 2}, {1, 2, 2}, {}, {1, 1, 2});
    ReferenceRunner run(one.net.View());
    run.MutableTensor(1) = {10, 100};
    const std::vector<float> in = {1, 2, 3, 4};
    EXPECT_EQ(run.Run(in.data()), (std::vector<float>{10, 200, 30, 400}));

    Op mean;
    mean.kind = OpKind::Mean;
    OneOp m(mean, {2, 2, 2}, {1, 1, 2});
    ReferenceRunner runMean(m.net.View());
    const std::vector<float> in2 = {1, 10, 2, 20, 3, 30, 4, 40};
    EXPECT_EQ(runMean.Run(in2.data()), (std::vector<float>{2.5f, 25.0f}));
}

// Intersection over union of mask >= 0.5 and the sample's alpha >= 0.5.
TEST(Reference, SampleWithoutItsAlphaIsFound)
{
    std::string loadError;
    const ffglrender::Image sample = ffglrender::LoadImageFile(SAMPLE_PICTURE, &loadError);
    ASSERT_FALSE(sample.Empty()) << loadError;
    const int w = sample.width, h = sample.height;
    std::vector<uint8_t> rgba = sample.rgba;
    std::vector<uint8_t> cut(size_t(w) * h);
    for (size_t i = 0; i < cut.size(); ++i)
    {
        cut[i] = rgba[4 * i + 3];
        rgba[4 * i + 3] = 255; // dropped: the network sees only colour
    }
    PictureMatte matte;
    std::vector<float> alpha(size_t(w) * h, -1.0f);
    matte.Run(rgba.data(), w, h, alpha.data());
    size_t both = 0, either = 0;
    for (size_t i = 0; i < cut.size(); ++i)
    {
        ASSERT_TRUE(alpha[i] >= 0.0f && alpha[i] <= 1.0f) << i;
        const bool a = alpha[i] >= 0.5f, b = cut[i] >= 128;
        both += a && b;
        either += a || b;
    }
    const double iou = double(both) / double(either);
    std::printf("person matte on the sample: IoU %.4f\n", iou);
    EXPECT_GE(iou, 0.9);
}

TEST(Reference, FlatPicturesGiveAFiniteMask)
{
    PictureMatte matte;
    for (uint8_t level : {0, 128, 255})
    {
        const int w = 37, h = 21; // odd, and not the network's shape
        std::vector<uint8_t> rgba(size_t(w) * h * 4, level);
        std::vector<float> alpha(size_t(w) * h, -1.0f);
        matte.Run(rgba.data(), w, h, alpha.data());
        for (float a : alpha) ASSERT_TRUE(std::isfinite(a) && a >= 0.0f && a <= 1.0f) << int(level);
    }
}
