// The network's pass plan without GL: which operations fold into the pass
// before them (and which must not, because something else reads their
// input), how draws are split so their weights fit one block and where
// those weights sit, the tensors' layout, and the networks refused.

#include "matte/PassPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nuvmatte;

namespace
{

Op MakeOp(OpKind kind, int in0, int out, int in1 = -1, int k = 1, Activation act = Activation::None)
{
    Op o;
    o.kind = kind;
    o.in0 = static_cast<int16_t>(in0);
    o.in1 = static_cast<int16_t>(in1);
    o.out = static_cast<int16_t>(out);
    o.kh = o.kw = static_cast<uint8_t>(k);
    o.act = act;
    return o;
}

// A network over `tensors` (0 the input) whose convolutions get weights
// numbered from 1 in the order the model stores them, then a bias.
OwnedNetwork MakeNet(std::vector<Shape> tensors, std::vector<Op> ops, int output)
{
    OwnedNetwork net;
    net.tensors = std::move(tensors);
    net.ops = std::move(ops);
    net.input = 0;
    net.output = static_cast<int16_t>(output);
    for (Op& op : net.ops)
    {
        const Shape& in = net.tensors[op.in0];
        const Shape& out = net.tensors[op.out];
        int count = 0;
        if (op.kind == OpKind::Conv || op.kind == OpKind::TransposeConv)
            count = out.c * op.kh * op.kw * in.c;
        else if (op.kind == OpKind::Depthwise)
            count = op.kh * op.kw * out.c;
        if (!count) continue;
        op.weights = static_cast<int32_t>(net.weights.size());
        for (int i = 0; i < count; ++i) net.weights.push_back(float(i + 1));
        op.bias = static_cast<int32_t>(net.weights.size());
        for (int i = 0; i < out.c; ++i) net.weights.push_back(-float(i + 1));
    }
    return net;
}

// One word a pass: kind, in0>out, then what is folded in: "*N" scaled by
// tensor N, "+N" residual N, "aN" the activation after it, "m" a column mean.
std::string Describe(const PassPlan& plan)
{
    static const char* const kKinds[] = {"input", "conv", "dw",   "tconv",
                                         "elt",   "rows", "cols", "resize"};
    std::string s;
    for (const PlannedPass& p : plan.passes)
    {
        if (!s.empty()) s += ' ';
        s += kKinds[static_cast<int>(p.kind)];
        if (p.kind != PassKind::Input) s += ' ' + std::to_string(p.in0);
        s += '>' + std::to_string(p.out);
        if (p.scaled) s += " *" + std::to_string(p.in1);
        if (p.columnMean) s += " m";
        if (p.residual >= 0) s += " +" + std::to_string(p.residual);
        if (p.act2) s += " a" + std::to_string(p.act2);
    }
    return s;
}

} // namespace

TEST(PassPlan, ReadersCountEveryReadAndTheOutput)
{
    // 0 -> conv -> 1; 1 + 0 -> 2; 2 * 2 -> 3, the output.
    const OwnedNetwork net = MakeNet(
        {{4, 4, 8}, {4, 4, 8}, {4, 4, 8}, {4, 4, 8}},
        {MakeOp(OpKind::Conv, 0, 1), MakeOp(OpKind::Add, 1, 2, 0), MakeOp(OpKind::Mul, 2, 3, 2)},
        3);
    EXPECT_EQ(CountReaders(net.View()), (std::vector<int>{2, 1, 2, 1}));
}

TEST(PassPlan, FoldsWhatFollowsOnlyWhenNothingElseReadsIt)
{
    const Shape s{6, 5, 12};
    const Activation relu6 = Activation::Relu6;
    struct Case
    {
        const char* what;
        std::vector<Shape> tensors;
        std::vector<Op> ops;
        int output;
        const char* passes;
    } cases[] = {
        {"an add of an earlier tensor, then a hard swish, into the convolution",
         {s, s, s, s},
         {MakeOp(OpKind::Conv, 0, 1), MakeOp(OpKind::Add, 1, 2, 0),
          MakeOp(OpKind::HardSwish, 2, 3)},
         3,
         "input>0 conv 0>3 +0 a3"},
        {"the add's own activation is the pass's last; a relu after it stays a pass",
         {s, s, s, s},
         {MakeOp(OpKind::Conv, 0, 1), MakeOp(OpKind::Add, 0, 2, 1, 1, relu6),
          MakeOp(OpKind::Relu, 2, 3)},
         3,
         "input>0 conv 0>2 +0 a2 elt 2>3 a1"},
        {"a result read twice is written out",
         {s, s, s, s},
         {MakeOp(OpKind::Conv, 0, 1), MakeOp(OpKind::Add, 1, 2, 0), MakeOp(OpKind::Mul, 1, 3, 2)},
         3,
         "input>0 conv 0>1 elt 1>2 elt 1>3"},
        {"the network's output counts as a reader",
         {s, s, s},
         {MakeOp(OpKind::Conv, 0, 1), MakeOp(OpKind::Relu, 1, 2)},
         1,
         "input>0 conv 0>1 elt 1>2 a1"},
        {"an add of a tensor of another shape is not a residual",
         {s, {6, 5, 16}, {1, 1, 16}, {6, 5, 16}},
         {MakeOp(OpKind::Conv, 0, 1), MakeOp(OpKind::Add, 1, 3, 2)},
         3,
         "input>0 conv 0>1 elt 1>3"},
        {"a per-channel product scales the next convolution's reads",
         {{5, 3, 16}, {1, 1, 16}, {5, 3, 16}, {5, 3, 12}},
         {MakeOp(OpKind::Mul, 0, 2, 1), MakeOp(OpKind::Conv, 2, 3)},
         3,
         "input>0 conv 0>3 *1"},
        {"a product read twice is its own pass",
         {{5, 3, 16}, {1, 1, 16}, {5, 3, 16}, {5, 3, 12}, {5, 3, 16}},
         {MakeOp(OpKind::Mul, 0, 2, 1), MakeOp(OpKind::Conv, 2, 3), MakeOp(OpKind::Relu, 2, 4)},
         3,
         "input>0 elt 0>2 conv 2>3 elt 2>4 a1"},
        // Tensor 3 is the scratch column of row means.
        {"a mean's column is averaged by the 1x1 convolution reading it",
         {{9, 13, 16}, {1, 1, 16}, {1, 1, 20}},
         {MakeOp(OpKind::Mean, 0, 1), MakeOp(OpKind::Conv, 1, 2)},
         2,
         "input>0 rows 0>3 conv 3>2 m"},
        {"a mean before a 3x3 takes both of its own passes",
         {{9, 13, 16}, {1, 1, 16}, {1, 1, 20}},
         {MakeOp(OpKind::Mean, 0, 1), MakeOp(OpKind::Conv, 1, 2, -1, 3)},
         2,
         "input>0 rows 0>3 cols 3>1 conv 1>2"},
    };
    for (const Case& c : cases)
    {
        const OwnedNetwork net = MakeNet(c.tensors, c.ops, c.output);
        PassPlan plan;
        std::string error;
        ASSERT_TRUE(PlanPasses(net.View(), 256, &plan, &error)) << c.what << ": " << error;
        EXPECT_EQ(Describe(plan), c.passes) << c.what;
    }
}

TEST(PassPlan, TensorsAreLaidOutFourChannelsALayerInHalfButTheInput)
{
    const OwnedNetwork net = MakeNet({{9, 13, 3}, {1, 1, 3}, {1, 1, 20}},
                                     {MakeOp(OpKind::Mean, 0, 1), MakeOp(OpKind::Conv, 1, 2)}, 2);
    PassPlan plan;
    ASSERT_TRUE(PlanPasses(net.View(), 256, &plan));
    ASSERT_EQ(plan.tensors.size(), 4u);
    const PlannedTensor& input = plan.tensors[0];
    EXPECT_EQ(input.w, 13);
    EXPECT_EQ(input.h, 9);
    EXPECT_EQ(input.layers, 1);
    EXPECT_FALSE(input.half);
    EXPECT_EQ(plan.tensors[1].layers, 1);
    EXPECT_EQ(plan.tensors[2].layers, 5);
    // The mean's scratch: a column of the input's row means.
    EXPECT_EQ(plan.tensors[3].w, 1);
    EXPECT_EQ(plan.tensors[3].h, 9);
    EXPECT_EQ(plan.tensors[3].layers, 1);
    for (size_t i = 1; i < plan.tensors.size(); ++i) EXPECT_TRUE(plan.tensors[i].half) << i;
}

TEST(PassPlan, DrawsAreSplitSoTheirWeightsFitOneBlock)
{
    // 128 channels in: a layer's weights are 128 vec4 and its bias one, so
    // seven layers fit a 1024-vec4 block and eight do not.
    const OwnedNetwork net = MakeNet({{5, 7, 128}, {5, 7, 128}}, {MakeOp(OpKind::Conv, 0, 1)}, 1);
    const int align = 256;
    PassPlan plan;
    ASSERT_TRUE(PlanPasses(net.View(), align, &plan));
    ASSERT_EQ(plan.passes.size(), 6u);
    int64_t end = 0;
    for (size_t k = 1; k < plan.passes.size(); ++k)
    {
        const PlannedPass& p = plan.passes[k];
        EXPECT_EQ(p.layer0, int(k - 1) * 7);
        EXPECT_EQ(p.layers, k < 5 ? 7 : 4);
        EXPECT_EQ(p.weightOffset % align, 0) << k;
        EXPECT_GE(p.weightOffset, end) << "slices overlap";
        end = p.weightOffset + int64_t(p.layers + p.layers * 128) * 16;
    }
    // A draw binds a whole block from its offset: the last one stays inside.
    EXPECT_GE(int64_t(plan.weights.size()) * 4, plan.passes.back().weightOffset + kWeightVec4 * 16);

    // A depthwise draw writes eight layers whatever its kernel.
    const OwnedNetwork dw =
        MakeNet({{9, 16, 96}, {9, 16, 96}}, {MakeOp(OpKind::Depthwise, 0, 1, -1, 5)}, 1);
    ASSERT_TRUE(PlanPasses(dw.View(), align, &plan));
    ASSERT_EQ(plan.passes.size(), 4u);
    for (size_t k = 1; k < 4; ++k) EXPECT_EQ(plan.passes[k].layers, 8);
}

// Where the passes read them: a draw's bias first (a vec4 per output layer),
// then per output layer, tap and input layer a mat4 whose column is the
// input channel and whose row is the output channel; padding channels zero.
TEST(PassPlan, WeightsSitWhereThePassReadsThem)
{
    // 5 channels in (2 layers), 6 out (2 layers), 1x1: weight (oc, ic) is
    // number oc * 5 + ic + 1, bias of oc is -(oc + 1).
    const OwnedNetwork net = MakeNet({{2, 2, 5}, {2, 2, 6}}, {MakeOp(OpKind::Conv, 0, 1)}, 1);
    PassPlan plan;
    ASSERT_TRUE(PlanPasses(net.View(), 256, &plan));
    ASSERT_EQ(plan.passes.size(), 2u);
    const PlannedPass& p = plan.passes[1];
    ASSERT_EQ(p.layers, 2);
    const float* w = plan.weights.data() + p.weightOffset / 4;
    auto at = [&](int vec4, int component) { return w[vec4 * 4 + component]; };
    EXPECT_EQ(at(0, 0), -1.0f);
    EXPECT_EQ(at(1, 1), -6.0f);
    EXPECT_EQ(at(1, 2), 0.0f) << "output channel 6 does not exist";
    const int layers = 2, inLayers = 2;
    auto weight = [&](int oc, int ic)
    {
        const int n = oc / 4, j = ic / 4;
        return at(layers + (n * inLayers + j) * 4 + ic % 4, oc % 4);
    };
    EXPECT_EQ(weight(0, 0), 1.0f);
    EXPECT_EQ(weight(1, 0), 6.0f);
    EXPECT_EQ(weight(0, 1), 2.0f);
    EXPECT_EQ(weight(5, 4), 30.0f);
    EXPECT_EQ(weight(5, 5), 0.0f) << "input channel 6 does not exist";
}

TEST(PassPlan, NetworksThePassesCannotEvaluateAreRefused)
{
    struct Case
    {
        const char* what;
        std::vector<Shape> tensors;
        Op op;
        const char* error;
    } cases[] = {
        {"260 channels",
         {{4, 4, 260}, {4, 4, 4}},
         MakeOp(OpKind::Conv, 0, 1),
         "a tensor is larger than the passes evaluate"},
        {"5000 wide",
         {{4, 5000, 4}, {4, 5000, 4}},
         MakeOp(OpKind::Relu, 0, 1),
         "a tensor is larger than the passes evaluate"},
        {"a 9x9 kernel",
         {{16, 16, 4}, {16, 16, 4}},
         MakeOp(OpKind::Depthwise, 0, 1, -1, 9),
         "a kernel is larger than the passes evaluate"},
        {"a 3x3 over 256 channels",
         {{4, 4, 256}, {4, 4, 4}},
         MakeOp(OpKind::Conv, 0, 1, -1, 3),
         "a convolution's weights exceed one uniform block"},
    };
    for (const Case& c : cases)
    {
        const OwnedNetwork net = MakeNet(c.tensors, {c.op}, 1);
        PassPlan plan;
        std::string error;
        EXPECT_FALSE(PlanPasses(net.View(), 256, &plan, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    OwnedNetwork noOutput = MakeNet({{4, 4, 4}, {4, 4, 4}}, {MakeOp(OpKind::Relu, 0, 1)}, 1);
    noOutput.output = -1;
    PassPlan plan;
    std::string error;
    EXPECT_FALSE(PlanPasses(noOutput.View(), 256, &plan, &error));
    EXPECT_EQ(error, "the network names no input or output tensor");
}
