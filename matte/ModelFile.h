#pragma once
// The parts of a TensorFlow Lite model file the person matte needs, read from
// its FlatBuffer bytes by a small reader of our own: operator codes, tensors
// with their shapes, types and buffers, the buffers' bytes, and each
// operator's inputs, outputs and options.
//
// Called by the build's network generator and by tests, on any thread; the
// reader keeps no state. A ModelFile holds copies of everything it keeps, so
// it does not point into the bytes it was read from.

#include <cstdint>
#include <string>
#include <vector>

namespace nuvmatte
{

// The operator codes the file format assigns; only those this reader's
// callers name are listed.
enum BuiltinCode : int32_t
{
    kBuiltinAdd = 0,
    kBuiltinConv2D = 3,
    kBuiltinDepthwiseConv2D = 4,
    kBuiltinDequantize = 6,
    kBuiltinLogistic = 14,
    kBuiltinMul = 18,
    kBuiltinRelu = 19,
    kBuiltinResizeBilinear = 23,
    kBuiltinCustom = 32,
    kBuiltinMean = 40,
    kBuiltinHardSwish = 117,
};

enum TensorType : int8_t
{
    kTensorFloat32 = 0,
    kTensorFloat16 = 1,
    kTensorInt32 = 2,
};

struct OperatorCode
{
    int32_t builtin = 0;    // the larger of the old byte code and the new int code
    std::string customName; // for kBuiltinCustom
};

struct Tensor
{
    std::vector<int32_t> shape;
    int8_t type = kTensorFloat32;
    uint32_t buffer = 0; // index into ModelFile::buffers; 0 is the empty buffer
    std::string name;
};

// An operator's option table, kept as raw scalar fields by index: which
// index means what depends on the option type, and a field the file leaves
// out reads as the format's default for it.
struct OptionTable
{
    uint8_t type = 0; // 0: none
    std::vector<int64_t> fields;
    std::vector<bool> present;
    int64_t Get(size_t index, int64_t fallback) const
    {
        return index < fields.size() && present[index] ? fields[index] : fallback;
    }
};

struct Operator
{
    uint32_t opcode = 0;
    std::vector<int32_t> inputs;  // tensor indices, -1 for an optional input left out
    std::vector<int32_t> outputs; // tensor indices
    OptionTable options;
    std::vector<uint8_t> customOptions;
};

struct ModelFile
{
    uint32_t version = 0;
    std::vector<OperatorCode> codes;
    std::vector<Tensor> tensors; // of the first (main) subgraph
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<Operator> operators;
    std::vector<int32_t> inputs, outputs;
};

// Reads a model from its bytes. On failure returns false with a one-line
// reason in *error (which table or field is out of bounds or missing); never
// reads outside [data, data + size).
bool ReadModelFile(const uint8_t* data, size_t size, ModelFile* out, std::string* error);

// Index meanings of the option tables the matte reads.
namespace opt
{
// Conv2D options
constexpr size_t kConvPadding = 0, kConvStrideW = 1, kConvStrideH = 2, kConvActivation = 3,
                 kConvDilationW = 4, kConvDilationH = 5;
// DepthwiseConv2D options
constexpr size_t kDwPadding = 0, kDwStrideW = 1, kDwStrideH = 2, kDwMultiplier = 3,
                 kDwActivation = 4, kDwDilationW = 5, kDwDilationH = 6;
// Add and Mul options
constexpr size_t kEltActivation = 0;
// ResizeBilinear options
constexpr size_t kResizeAlignCorners = 2, kResizeHalfPixel = 3;
// Reducer (Mean) options
constexpr size_t kReduceKeepDims = 0;
} // namespace opt

// Option table type codes (the union's member order).
constexpr uint8_t kOptionsConv2D = 1, kOptionsDepthwise = 2, kOptionsAdd = 11,
                  kOptionsResizeBilinear = 15, kOptionsMul = 21, kOptionsReducer = 27;

} // namespace nuvmatte
