#pragma once
// How the person network becomes fragment passes, worked out without GL:
// which operations fold into the pass before them, how many layers each
// draw writes, where each draw's weights sit in the one weight buffer, and
// the size and storage of every tensor the passes write (the network's, then
// the scratch columns of the means).
//
// A pure function of the op list and one number the caller asks GL for (the
// uniform-buffer offset alignment). GLNetwork builds programs, textures and
// framebuffers from the plan; tests check the plan itself on small op lists.
// Any thread; the plan owns copies of everything it holds.

#include "matte/OpList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nuvmatte
{

// Limits of one pass, shared with the pass programs' text: the weight block
// of a draw (1024 vec4, the 16 KB GL 4.1 guarantees for a uniform block),
// the layers one draw writes, the kernel side, the input layers a
// convolution reads (256 channels) and the span a mean's loop walks.
constexpr int kWeightVec4 = 1024;
constexpr int kMaxLayersPerDraw = 8;
constexpr int kMaxKernel = 7;
constexpr int kMaxInLayers = 64;
constexpr int kMaxMeanSpan = 4096;

// The pass programs' activation codes: 0 none, 1 relu, 2 relu6, 3 hard
// swish, 4 logistic.
int ActivationCode(Activation a);
int UnaryCode(OpKind k);

enum class PassKind : uint8_t
{
    Input, // the picture averaged into the input tensor
    Conv,
    Depthwise,
    TransposeConv,
    Elementwise,
    MeanRows,    // each row's mean into a 1 x height column
    MeanColumns, // the column's mean
    Resize,
};

// A tensor's texture: four channels a layer. Half float unless `half` is
// false; see GLNetwork.h for what that choice costs the mask.
struct PlannedTensor
{
    int w = 1, h = 1, layers = 1;
    bool half = true;
};

// One draw. Tensors are indices into PassPlan::tensors.
struct PlannedPass
{
    PassKind kind = PassKind::Conv;
    int in0 = -1, in1 = -1, residual = -1, out = -1;
    int layer0 = 0, layers = 1; // the output layers this draw writes
    int kh = 1, kw = 1, stride = 1, padTop = 0, padLeft = 0;
    int act1 = 0;              // after the sum
    int act2 = 0;              // after the residual add (or a folded activation)
    int element = 0;           // elementwise: 0 copy, 1 add, 2 multiply
    int perChannel = 0;        // elementwise: in1 is 1 x 1
    int scaled = 0;            // convolution: input layer j times in1's texel (0, 0, j)
    int columnMean = 0;        // convolution: in0 is a column of row means, averaged on read
    int64_t weightOffset = -1; // bytes into PassPlan::weights; -1 when the pass has none
};

struct PassPlan
{
    std::vector<PlannedTensor> tensors; // the network's tensors, then mean scratch
    std::vector<PlannedPass> passes;    // in order; the first fills the input from a picture
    // Every draw's weights, each slice at an aligned offset, followed by room
    // for a whole block: a draw always binds the block's full size.
    std::vector<float> weights;
};

// How many operations read each tensor; the network's output counts as a
// reader. A tensor with one reader may be folded into that reader's pass.
std::vector<int> CountReaders(const NetworkView& net);

// Plans the passes of `net`. weightAlignBytes: the offset alignment of a
// uniform-buffer range (at least 16 is used). False, with *error saying
// why, when the network holds a tensor, kernel or weight block larger than
// a pass evaluates.
bool PlanPasses(const NetworkView& net, int weightAlignBytes, PassPlan* plan,
                std::string* error = nullptr);

} // namespace nuvmatte
