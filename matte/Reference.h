#pragma once
// The person network evaluated on the CPU in plain float loops: the measure
// the GL passes are held to, and the matte of the render tool.
//
// One runner per caller and thread; it owns a buffer per tensor, made once
// in the constructor, so Run allocates nothing. The NetworkView's arrays
// must outlive the runner.

#include "matte/OpList.h"

#include <vector>

namespace nuvmatte
{

class ReferenceRunner
{
public:
    explicit ReferenceRunner(const NetworkView& net);

    // input: the input tensor's h x w x c floats, rows top first. Returns the
    // output tensor (same layout), valid until the next Run.
    const std::vector<float>& Run(const float* input);

    // Any tensor after a Run (tests compare single operations with it).
    const std::vector<float>& Tensor(int id) const { return data_[id]; }
    std::vector<float>& MutableTensor(int id) { return data_[id]; }

    // Evaluates the single operation op on the tensors as they are now.
    void RunOp(const Op& op);

private:
    NetworkView net_;
    std::vector<std::vector<float>> data_;
};

// The activation functions, shared with the GL side's probes.
inline float ApplyActivation(Activation a, float x)
{
    if (a == Activation::Relu) return x > 0.0f ? x : 0.0f;
    if (a == Activation::Relu6) return x < 0.0f ? 0.0f : (x > 6.0f ? 6.0f : x);
    return x;
}

} // namespace nuvmatte
