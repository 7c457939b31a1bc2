#pragma once
// The person network as the matte evaluates it: a flat list of operations
// over activation tensors (height x width x channels, batch 1), with every
// weight already in float. Built from a model file at build time and
// embedded in the module (EmbeddedNetwork.h); tests may build one from
// bytes of their own (BuildOpList.h).
//
// Plain data with no behaviour: shared read-only by the CPU reference and
// the GL passes, from any thread.

#include <cstdint>
#include <vector>

namespace nuvmatte
{

enum class OpKind : uint8_t
{
    Conv,          // in0 (*) weights [out][kh][kw][in] + bias
    Depthwise,     // in0 (*) weights [kh][kw][c] per channel + bias
    TransposeConv, // in0 scattered by weights [out][kh][kw][in] + bias
    Add,           // in0 + in1, same shape
    Mul,           // in0 * in1, in1 the same shape or 1 x 1 (one factor per channel)
    Mean,          // mean of in0 over height and width: a 1 x 1 tensor
    Resize,        // bilinear, half-pixel centres, to out's size
    Relu,
    HardSwish, // x * min(max(x + 3, 0), 6) / 6
    Logistic,  // 1 / (1 + exp(-x))
};

// Activation applied to an operation's result (fused in the model's own
// options, or the standalone activations, which are operations of their own).
enum class Activation : uint8_t
{
    None,
    Relu,
    Relu6,
};

struct Op
{
    OpKind kind = OpKind::Relu;
    Activation act = Activation::None;
    uint8_t kh = 1, kw = 1;
    uint8_t stride = 1;
    uint8_t padTop = 0, padLeft = 0; // rows and columns of zeros before the input
    int16_t in0 = -1, in1 = -1, out = -1;
    int32_t weights = -1, bias = -1; // offsets into the weight array
};

struct Shape
{
    int32_t h = 1, w = 1, c = 1;
    int32_t Count() const { return h * w * c; }
};

// A view of an op list; the arrays belong to whoever made it (the module's
// embedded constants or an OwnedNetwork).
struct NetworkView
{
    const Op* ops = nullptr;
    int32_t opCount = 0;
    const Shape* tensors = nullptr;
    int32_t tensorCount = 0;
    const float* weights = nullptr;
    int32_t weightCount = 0;
    int16_t input = -1, output = -1;
};

struct OwnedNetwork
{
    std::vector<Op> ops;
    std::vector<Shape> tensors;
    std::vector<float> weights;
    int16_t input = -1, output = -1;

    NetworkView View() const
    {
        return {ops.data(),     static_cast<int32_t>(ops.size()),
                tensors.data(), static_cast<int32_t>(tensors.size()),
                weights.data(), static_cast<int32_t>(weights.size()),
                input,          output};
    }
};

} // namespace nuvmatte
