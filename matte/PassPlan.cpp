/*
 * Turns an op list into an ordered list of fragment draws. PlanPasses walks the ops once, in
 * order. It uses CountReaders to decide when a per-channel Mul or a Mean can be merged into the
 * Conv that reads it, and when a following Add or unary activation can be merged into the current
 * pass. Each remaining op is split into draws of at most kMaxLayersPerDraw output layers, fewer
 * when a convolution's weights would overflow a block. PackWeights lays out each convolution
 * draw's bias and weights, and addWeights appends them to the one buffer at aligned offsets. Mean
 * scratch tensors come after the network's own, so network tensor indices stay valid in the plan.
 */
#include "matte/PassPlan.h"

#include <algorithm>

namespace nuvmatte
{
namespace
{

// The standalone activations; in a pass their function is carried as an act2 code rather than as
// an element operation.
bool IsUnary(OpKind k)
{
    return k == OpKind::Relu || k == OpKind::HardSwish || k == OpKind::Logistic;
}

// Layers needed for a channel count, four channels to a layer, rounded up: 3 channels take 1
// layer, 5 take 2.
int Layers(int channels)
{
    return (channels + 3) / 4;
}

// Only these two pack a full 4 x 4 block per tap and input layer, so only their layers per draw
// are limited by weight size.
bool IsConvolution(PassKind k)
{
    return k == PassKind::Conv || k == PassKind::TransposeConv;
}

// The weights of one draw of a convolution: the bias of each output layer,
// then per output layer, tap and input layer a 4 x 4 block (columns: input
// channels). A depthwise draw has one vec4 per output layer and tap.
// Channels past a tensor's count get zero weights.
std::vector<float> PackWeights(const NetworkView& net, const Op& op, const PlannedPass& p)
{
    // The shapes come from op, not from the pass, so a Conv whose input was swapped for a folded
    // product or mean column still packs against its own input's channel count.
    const Shape& is = net.tensors[op.in0];
    const Shape& os = net.tensors[op.out];
    const bool depthwise = p.kind == PassKind::Depthwise;
    const int inLayers = Layers(is.c);
    const int taps = op.kh * op.kw;
    const int n = p.layers;
    // One bias vec4 per output layer, then per layer and tap 4 vec4 per input layer (one vec4 for
    // depthwise). For n = 2, 9 taps and 3 input layers: 8 + 2*9*12*4 = 872 floats, or 218 vec4.
    std::vector<float> slice(static_cast<size_t>(n) * 4 +
                                 static_cast<size_t>(n) * taps * (depthwise ? 1 : inLayers * 4) * 4,
                             0.0f);
    // Biases fill the first n vec4. Channels past os.c stay zero: with 6 output channels, layer 1
    // fills only its first two components.
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < 4; ++c)
        {
            const int oc = (p.layer0 + k) * 4 + c;
            if (oc < os.c) slice[k * 4 + c] = net.weights[op.bias + oc];
        }
    const float* wt = net.weights + op.weights;
    for (int k = 0; k < n; ++k)
        for (int t = 0; t < taps; ++t)
        {
            // Depthwise weights are stored [tap][channel], so channel ch at tap t is at t * os.c +
            // ch; vec4 n + k*taps + t holds the four channels of layer k.
            if (depthwise)
            {
                for (int c = 0; c < 4; ++c)
                {
                    const int ch = (p.layer0 + k) * 4 + c;
                    if (ch < os.c) slice[(n + k * taps + t) * 4 + c] = wt[t * os.c + ch];
                }
                continue;
            }
            // Vec4 n + ((k*taps + t)*inLayers + j)*4 + col is column col of the 4 x 4 matrix from
            // input layer j to output layer k; its components are the layer's four output
            // channels.
            for (int j = 0; j < inLayers; ++j)
                for (int col = 0; col < 4; ++col)
                {
                    const int ic = j * 4 + col;
                    if (ic >= is.c) continue;
                    for (int row = 0; row < 4; ++row)
                    {
                        const int oc = (p.layer0 + k) * 4 + row;
                        if (oc >= os.c) continue;
                        const size_t vec =
                            n + ((static_cast<size_t>(k) * taps + t) * inLayers + j) * 4 + col;
                        // Source layout [out][tap][in], with kh and kw flattened into one tap
                        // index.
                        slice[vec * 4 + row] = wt[(oc * taps + t) * is.c + ic];
                    }
                }
        }
    return slice;
}

} // namespace

int ActivationCode(Activation a)
{
    return a == Activation::Relu ? 1 : a == Activation::Relu6 ? 2 : 0;
}

// A kind other than the three unary ones gives 0; codes 3 and 4 never come from ActivationCode.
int UnaryCode(OpKind k)
{
    return k == OpKind::Relu ? 1 : k == OpKind::HardSwish ? 3 : k == OpKind::Logistic ? 4 : 0;
}

std::vector<int> CountReaders(const NetworkView& net)
{
    // in0 is counted for every op and in1 only when present. An op reading one tensor twice counts
    // it twice, which keeps that tensor from being folded.
    std::vector<int> readers(net.tensorCount, 0);
    for (int i = 0; i < net.opCount; ++i)
    {
        ++readers[net.ops[i].in0];
        if (net.ops[i].in1 >= 0) ++readers[net.ops[i].in1];
    }
    // Because the output counts as a reader, any op that also reads it leaves it with two readers,
    // so the output is never folded away.
    if (net.output >= 0) ++readers[net.output];
    return readers;
}

bool PlanPasses(const NetworkView& net, int weightAlignBytes, PassPlan* plan, std::string* error)
{
    // A failure returns with *plan holding whatever had been planned up to that point.
    auto fail = [&](const char* why)
    {
        if (error) *error = why;
        return false;
    };
    *plan = PassPlan();
    std::vector<PlannedTensor>& tensors = plan->tensors;
    std::vector<PlannedPass>& passes = plan->passes;
    std::vector<float>& weights = plan->weights;

    if (net.input < 0 || net.input >= net.tensorCount || net.output < 0 ||
        net.output >= net.tensorCount)
        return fail("the network names no input or output tensor");
    // Every network tensor gets a planned texture at its own index before any pass is made, so
    // passes can use network indices directly. A tensor over 64 layers, or over 4096 wide or high,
    // fails the whole plan.
    for (int i = 0; i < net.tensorCount; ++i)
    {
        const Shape& s = net.tensors[i];
        if (Layers(s.c) > kMaxInLayers || s.w > kMaxMeanSpan || s.h > kMaxMeanSpan)
            return fail("a tensor is larger than the passes evaluate");
        tensors.push_back({s.w, s.h, Layers(s.c), true});
    }
    // 8-bit colours are not exact in half, and the input is one layer.
    tensors[net.input].half = false;
    const std::vector<int> readers = CountReaders(net);

    const size_t alignFloats = static_cast<size_t>(std::max(weightAlignBytes, 16)) / 4;
    auto addWeights = [&](const std::vector<float>& slice)
    {
        // Rounds up to the alignment in floats. With 256-byte alignment (64 floats) and 100 floats
        // already used, the slice starts at float 128, which is byte 512.
        const size_t at = (weights.size() + alignFloats - 1) / alignFloats * alignFloats;
        weights.resize(at, 0.0f);
        weights.insert(weights.end(), slice.begin(), slice.end());
        // A byte offset, the unit of PlannedPass::weightOffset.
        return static_cast<int64_t>(at * 4);
    };

    {
        // The input pass always comes first and writes the network's input tensor.
        PlannedPass input;
        input.kind = PassKind::Input;
        input.out = net.input;
        passes.push_back(input);
    }

    // A per-channel product or a mean whose only reader is the next
    // convolution is done inside that convolution's pass: the product scales
    // its input layers as they are read, the mean's second level (the column
    // of row means) is averaged where the convolution reads its one input pixel.
    int scaleOf = -1, scaleInput = -1, scaleFactors = -1;
    int meanOf = -1, meanRows = -1;
    // One iteration may consume up to three ops (the op, an Add, a unary activation), since the
    // folding below advances i past those it merges.
    for (int i = 0; i < net.opCount; ++i)
    {
        const Op& op = net.ops[i];
        const Shape& is = net.tensors[op.in0];
        const Shape& os = net.tensors[op.out];
        const Op* next = i + 1 < net.opCount ? &net.ops[i + 1] : nullptr;
        // Only the very next op is considered, and it must be the folded tensor's sole reader,
        // because no pass ever writes that tensor.
        const bool feedsNextConv =
            next && next->kind == OpKind::Conv && next->in0 == op.out && readers[op.out] == 1;
        // The Mul folds only when it has no fused activation and its second input is 1 x 1. Its
        // out tensor keeps a planned texture that no pass writes.
        if (op.kind == OpKind::Mul && feedsNextConv && op.act == Activation::None && op.in1 >= 0 &&
            net.tensors[op.in1].h * net.tensors[op.in1].w == 1)
        {
            // Remembered until the Conv comes up on the next iteration and swaps its input for the
            // Mul's two inputs.
            scaleOf = op.out;
            scaleInput = op.in0;
            scaleFactors = op.in1;
            continue;
        }
        // A Mean folds only into a 1 x 1 Conv. The row passes write a new 1 x is.h column tensor,
        // appended after the network's, which the Conv then averages on read.
        if (op.kind == OpKind::Mean && feedsNextConv && next->kh == 1 && next->kw == 1)
        {
            meanOf = op.out;
            meanRows = static_cast<int>(tensors.size());
            tensors.push_back({1, is.h, Layers(is.c), true});
            // Split at eight layers like any draw: 20 input layers give draws starting at layers
            // 0, 8 and 16, writing 8, 8 and 4 layers.
            for (int l0 = 0; l0 < Layers(is.c); l0 += kMaxLayersPerDraw)
            {
                PlannedPass rows;
                rows.kind = PassKind::MeanRows;
                rows.in0 = op.in0;
                rows.out = meanRows;
                rows.layer0 = l0;
                rows.layers = std::min(kMaxLayersPerDraw, Layers(is.c) - l0);
                passes.push_back(rows);
            }
            continue;
        }
        if (op.kh > kMaxKernel || op.kw > kMaxKernel)
            return fail("a kernel is larger than the passes evaluate");
        PlannedPass base;
        base.in0 = op.in0;
        base.out = op.out;
        base.kh = op.kh;
        base.kw = op.kw;
        base.stride = op.stride;
        base.padTop = op.padTop;
        base.padLeft = op.padLeft;
        // act1 is the op's own fused activation; it applies before any residual add folded below.
        base.act1 = ActivationCode(op.act);

        switch (op.kind)
        {
        case OpKind::Conv:
            base.kind = PassKind::Conv;
            // A scale fold and a mean fold each rewrite in0, and a scale fold also sets in1 to the
            // 1 x 1 factors.
            if (op.in0 == scaleOf)
            {
                base.in0 = scaleInput;
                base.in1 = scaleFactors;
                base.scaled = 1;
            }
            if (op.in0 == meanOf)
            {
                base.in0 = meanRows;
                base.columnMean = 1;
            }
            break;
        case OpKind::TransposeConv:
            base.kind = PassKind::TransposeConv;
            break;
        case OpKind::Depthwise:
            base.kind = PassKind::Depthwise;
            break;
        case OpKind::Resize:
            base.kind = PassKind::Resize;
            break;
        // A Mean not folded into a Conv is split below into a rows pass and a columns pass for
        // each draw.
        case OpKind::Mean:
            base.kind = PassKind::MeanRows;
            break;
        // Add, Mul and the three unary kinds land here. A unary op reads in0 as both inputs with
        // element 0 (copy), and its function goes in act2.
        default:
            base.kind = PassKind::Elementwise;
            base.in1 = op.in1 >= 0 ? op.in1 : op.in0;
            base.element = op.kind == OpKind::Add ? 1 : op.kind == OpKind::Mul ? 2 : 0;
            // Matches the reference's rule: in1 is 1 x 1 while the output is larger.
            base.perChannel = op.in1 >= 0 && net.tensors[op.in1].h * net.tensors[op.in1].w == 1 &&
                              os.h * os.w > 1;
            if (IsUnary(op.kind))
            {
                base.act2 = UnaryCode(op.kind);
                base.act1 = 0;
            }
            break;
        }

        // Folding what follows into this pass: an add of a tensor made
        // earlier, then an activation, each only when this pass's result
        // has no other reader.
        if (base.kind != PassKind::MeanRows)
        {
            int produced = op.out;
            if (i + 1 < net.opCount && readers[produced] == 1)
            {
                const Op& after = net.ops[i + 1];
                // Needs the Add to read produced on exactly one side, so x + x never folds.
                // Skipped when this pass is itself an Add or already uses act2 for a unary
                // function, since act2 holds one code applied after the residual.
                if (after.kind == OpKind::Add && base.element != 1 &&
                    (after.in0 == produced) != (after.in1 == produced) && base.act2 == 0)
                {
                    const int other = after.in0 == produced ? after.in1 : after.in0;
                    const Shape& so = net.tensors[other];
                    // Only a tensor of the same shape is added. The Add's activation becomes act2,
                    // and i steps over the Add.
                    if (so.h == os.h && so.w == os.w && so.c == os.c)
                    {
                        base.residual = other;
                        base.act2 = ActivationCode(after.act);
                        produced = after.out;
                        ++i;
                    }
                }
            }
            // A unary op can still fold after an Add that had no activation: Conv, Add, HardSwish
            // becomes one pass with act2 = 3.
            if (i + 1 < net.opCount && readers[produced] == 1 && base.act2 == 0)
            {
                const Op& after = net.ops[i + 1];
                if (IsUnary(after.kind) && after.in0 == produced)
                {
                    base.act2 = UnaryCode(after.kind);
                    produced = after.out;
                    ++i;
                }
            }
            // The pass writes the last folded op's output; the tensors in between keep textures
            // but are never written.
            base.out = produced;
        }

        const int outLayers = Layers(os.c);
        const int inLayers = Layers(is.c);
        const int taps = op.kh * op.kw;
        // A one-layer draw must fit: 1 bias vec4 plus taps x inLayers x 4. With a 3 x 3 kernel, 28
        // input layers need 1009 vec4 and fit, while 29 need 1045 and fail.
        if (IsConvolution(base.kind) && 1 + taps * inLayers * 4 > kWeightVec4)
            return fail("a convolution's weights exceed one uniform block");
        // Layers per draw: eight, fewer when their weights would overflow a block.
        int perDraw = kMaxLayersPerDraw;
        // Each extra layer costs as much again. With 9 taps and 8 input layers a layer costs 289
        // vec4, so 3 layers (867) fit and 4 (1156) do not.
        if (IsConvolution(base.kind))
            while (perDraw > 1 && perDraw + perDraw * taps * inLayers * 4 > kWeightVec4) --perDraw;

        int meanScratch = -1;
        // One scratch column of is.h texels serves every draw of this Mean, each draw writing only
        // its own layers of it.
        if (base.kind == PassKind::MeanRows)
        {
            meanScratch = static_cast<int>(tensors.size());
            tensors.push_back({1, is.h, inLayers, true});
        }
        for (int l0 = 0; l0 < outLayers; l0 += perDraw)
        {
            PlannedPass p = base;
            p.layer0 = l0;
            p.layers = std::min(perDraw, outLayers - l0);
            // TransposeConv is packed in the same layout as Conv.
            if (IsConvolution(p.kind) || p.kind == PassKind::Depthwise)
            {
                const std::vector<float> slice = PackWeights(net, op, p);
                if (slice.size() > static_cast<size_t>(kWeightVec4) * 4)
                    return fail("a pass's weights exceed one uniform block");
                p.weightOffset = addWeights(slice);
            }
            if (p.kind == PassKind::MeanRows)
            {
                PlannedPass rows = p;
                rows.out = meanScratch;
                passes.push_back(rows);
                // The draw's original pass becomes the columns pass, reading the scratch column
                // and keeping out and the layer range.
                p.kind = PassKind::MeanColumns;
                p.in0 = meanScratch;
            }
            passes.push_back(p);
        }
    }
    // Room for one full block after the last slice, so binding kWeightVec4 vec4 from any slice's
    // offset stays inside the buffer.
    weights.resize(weights.size() + static_cast<size_t>(kWeightVec4) * 4, 0.0f);
    return true;
}

} // namespace nuvmatte
