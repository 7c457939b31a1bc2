/*
 * Turns a parsed model file into a flat list of ops over numbered activation tensors plus one
 * shared float weight array, accepting only the operators and option combinations the evaluator
 * handles. BuildOpList runs a Builder whose Run registers the model input as tensor 0, then
 * converts the operators in file order, so each operator may read only the input or an earlier
 * operator's output, and each output gets the next tensor id. Constant tensors are decoded on
 * first use and cached by model tensor index: float and half data are appended to the weights,
 * int32 data is kept as integers. Any failure leaves an empty network and an error naming the
 * operator.
 */
#include "matte/BuildOpList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace nuvmatte
{

// Decodes an IEEE half: 5-bit exponent biased by 15 and 10-bit mantissa with an implicit leading
// bit. For 0x3C00, exp is 15 and man is 0, giving 0x400 times 2 to the power (15 - 25), which is
// 1024 / 1024 = 1.0; exponent 0 drops the implicit bit and scales by 2 to the power -24.
float HalfToFloat(uint16_t h)
{
    const uint32_t sign = (h >> 15) & 1u;
    const uint32_t exp = (h >> 10) & 0x1fu;
    const uint32_t man = h & 0x3ffu;
    float v;
    if (exp == 0)
        v = std::ldexp(static_cast<float>(man), -24); // zero and subnormals
    else if (exp == 31)
        v = man ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        v = std::ldexp(static_cast<float>(man | 0x400u), static_cast<int>(exp) - 25);
    // The sign is applied last, so a sign bit on zero gives -0.0.
    return sign ? -v : v;
}

namespace
{

// Kernel sides 1 to 15 and strides 1 to 4; both are stored in uint8_t fields of Op.
constexpr int kMaxKernel = 15;
constexpr int kMaxStride = 4;

// offset indexes out_->weights and is set only when isFloat; int32 tensors keep their values in
// ints.
struct Constant
{
    int32_t offset = -1; // into the weights, for float constants
    std::vector<int32_t> ints;
    std::vector<int32_t> shape;
    bool isFloat = false;
};

class Builder
{
public:
    Builder(const ModelFile& m, OwnedNetwork* out) : m_(m), out_(out) {}

    std::string error;

    // Always answers false so callers can return it directly; the message starts with the
    // operator's index and code.
    bool Fail(size_t opIndex, const std::string& what)
    {
        error = "operator " + std::to_string(opIndex) + " (" + OpName(opIndex) + "): " + what;
        return false;
    }

    std::string OpName(size_t opIndex) const
    {
        if (opIndex >= m_.operators.size()) return "?";
        const OperatorCode& c = m_.codes[m_.operators[opIndex].opcode];
        if (c.builtin == kBuiltinCustom) return "custom '" + c.customName + "'";
        return "builtin code " + std::to_string(c.builtin);
    }

    // The input must get its id before any operator is converted, since Input looks operators'
    // sources up in activations_.
    bool Run()
    {
        if (m_.inputs.size() != 1 || m_.outputs.size() != 1)
        {
            error = "the model must have one input and one output";
            return false;
        }
        Shape in;
        if (!ActivationShape(m_.inputs[0], &in))
        {
            error = "the model's input is not a 1 x H x W x C float tensor";
            return false;
        }
        out_->input = NewActivation(m_.inputs[0], in);
        for (size_t i = 0; i < m_.operators.size(); ++i)
            if (!Convert(i)) return false;
        // The output must be an activation; a constant or a tensor nobody writes fails here.
        const auto found = activations_.find(m_.outputs[0]);
        if (found == activations_.end())
        {
            error = "no operator produces the model's output";
            return false;
        }
        out_->output = found->second;
        // A model whose operators are all dequantizations adds no op and is rejected here.
        if (out_->ops.empty())
        {
            error = "the model has no operator";
            return false;
        }
        return true;
    }

private:
    const ModelFile& m_;
    OwnedNetwork* out_;
    std::map<int32_t, int16_t> activations_; // model tensor -> our tensor id
    std::map<int32_t, Constant> constants_;  // model tensor -> weights

    // Accepts only float32 1 x H x W x C, or 1 x C read as 1 x 1 x C, with every dimension from 1
    // to 4096.
    bool ActivationShape(int32_t t, Shape* s) const
    {
        const Tensor& tensor = m_.tensors[t];
        if (tensor.type != kTensorFloat32) return false;
        const std::vector<int32_t>& d = tensor.shape;
        if (d.size() == 4 && d[0] == 1)
            *s = {d[1], d[2], d[3]};
        else if (d.size() == 2 && d[0] == 1)
            *s = {1, 1, d[1]};
        else
            return false;
        return s->h > 0 && s->w > 0 && s->c > 0 && s->h <= 4096 && s->w <= 4096 && s->c <= 4096;
    }

    // Ids are indexes into out_->tensors, so they count up from 0 in creation order.
    int16_t NewActivation(int32_t t, const Shape& s)
    {
        const int16_t id = static_cast<int16_t>(out_->tensors.size());
        out_->tensors.push_back(s);
        activations_[t] = id;
        return id;
    }

    // Constant tensors stored in the file: float or half weights, int sizes.
    const Constant* Const(int32_t t)
    {
        // Negative tensor indexes give null.
        if (t < 0) return nullptr;
        auto found = constants_.find(t);
        // Cached, so a constant used by several operators is appended to the weights once and
        // shares one offset.
        if (found != constants_.end()) return &found->second;
        const Tensor& tensor = m_.tensors[t];
        const std::vector<uint8_t>& data = m_.buffers[tensor.buffer];
        // A tensor with no stored data is not a constant and gives null.
        if (data.empty()) return nullptr;
        size_t count = 1;
        for (int32_t d : tensor.shape)
        {
            // Each dimension must be 0 to 2^20; a zero dimension makes count 0.
            if (d < 0 || d > (1 << 20)) return nullptr;
            count *= static_cast<size_t>(d);
        }
        Constant c;
        c.shape = tensor.shape;
        if (tensor.type == kTensorFloat32 || tensor.type == kTensorFloat16)
        {
            const size_t width = tensor.type == kTensorFloat32 ? 4 : 2;
            // The byte length must match the shape exactly, and the total weights stay at most
            // 2^30 floats so offsets fit in int32_t.
            if (data.size() != count * width || out_->weights.size() + count > (1u << 30))
                return nullptr;
            c.isFloat = true;
            c.offset = static_cast<int32_t>(out_->weights.size());
            // memcpy reads unaligned bytes in host byte order; half values are widened as they are
            // appended.
            for (size_t i = 0; i < count; ++i)
            {
                if (width == 4)
                {
                    float f;
                    std::memcpy(&f, &data[4 * i], 4);
                    out_->weights.push_back(f);
                }
                else
                {
                    uint16_t h;
                    std::memcpy(&h, &data[2 * i], 2);
                    out_->weights.push_back(HalfToFloat(h));
                }
            }
        }
        else if (tensor.type == kTensorInt32)
        {
            if (data.size() != count * 4) return nullptr;
            c.ints.resize(count);
            if (count) std::memcpy(c.ints.data(), data.data(), count * 4);
        }
        else
        {
            return nullptr;
        }
        // std::map entries do not move on later inserts, so the returned pointer stays valid while
        // more constants are cached.
        return &constants_.emplace(t, std::move(c)).first->second;
    }

    // Only activations_ is searched, so a constant used as an operator's data input fails here.
    bool Input(size_t i, int32_t t, int16_t* id, Shape* s)
    {
        const auto found = activations_.find(t);
        if (t < 0 || found == activations_.end())
            return Fail(i, "input tensor '" + (t >= 0 ? m_.tensors[t].name : std::string("-")) +
                               "' is neither the model's input nor made by an earlier operator");
        *id = found->second;
        *s = out_->tensors[*id];
        return true;
    }

    bool Output(size_t i, const Operator& op, Shape* s)
    {
        if (op.outputs.size() != 1) return Fail(i, "expected one output");
        const int32_t t = op.outputs[0];
        // Each model tensor may be produced once.
        if (activations_.count(t) || constants_.count(t))
            return Fail(i, "output tensor '" + m_.tensors[t].name + "' is written twice");
        if (!ActivationShape(t, s))
            return Fail(i, "output tensor '" + m_.tensors[t].name +
                               "' is not a 1 x H x W x C float tensor");
        return true;
    }

    // Only codes 0, 1 and 3 map to an activation; any other code fails.
    bool FusedActivation(size_t i, int64_t code, Activation* act)
    {
        switch (code)
        {
        case 0:
            *act = Activation::None;
            return true;
        case 1:
            *act = Activation::Relu;
            return true;
        case 3:
            *act = Activation::Relu6;
            return true;
        default:
            return Fail(i, "fused activation " + std::to_string(code) + " is not evaluated");
        }
    }

    // Weights [out][kh][kw][in] and bias [out]; in == 1 for depthwise, whose
    // channel count is then the last dimension.
    bool Kernel(size_t i, const Operator& op, int outC, int inC, bool depthwise, Op* o)
    {
        // inputs[1] holds weights and inputs[2] the bias. A 3 x 3 convolution from 16 to 32
        // channels needs weights [32][3][3][16] and bias [32]; a depthwise one over 16 channels
        // needs [1][3][3][16] and [16].
        if (op.inputs.size() < 3) return Fail(i, "expected an input, weights and a bias");
        const Constant* w = Const(op.inputs[1]);
        const Constant* b = Const(op.inputs[2]);
        if (!w || !w->isFloat || w->shape.size() != 4)
            return Fail(i, "weights are not a float 4-D constant");
        if (!b || !b->isFloat || b->shape.size() != 1 || b->shape[0] != outC)
            return Fail(i, "bias is not a float constant of one value per output channel");
        const int wo = depthwise ? w->shape[3] : w->shape[0];
        const int wi = depthwise ? 1 : w->shape[3];
        if ((depthwise && w->shape[0] != 1) || wo != outC || wi != (depthwise ? 1 : inC))
            return Fail(i, "weights' shape does not match the input and output channels");
        if (w->shape[1] < 1 || w->shape[1] > kMaxKernel || w->shape[2] < 1 ||
            w->shape[2] > kMaxKernel)
            return Fail(i, "kernel size outside 1 to " + std::to_string(kMaxKernel));
        o->kh = static_cast<uint8_t>(w->shape[1]);
        o->kw = static_cast<uint8_t>(w->shape[2]);
        o->weights = w->offset;
        o->bias = b->offset;
        return true;
    }

    // Output size and leading padding of a strided window, as the format
    // defines "same" (pad to cover every input) and "valid" (no padding).
    bool Window(size_t i, bool same, int in, int k, int s, int out, uint8_t* pad)
    {
        // Same: ceil(in / s). Valid: (in - k) / s + 1. With in 10, k 3, s 2, same expects 5 and
        // valid expects 4.
        const int expect = same ? (in + s - 1) / s : (in - k) / s + 1;
        if (expect != out || out < 1)
            return Fail(i, "output size " + std::to_string(out) + " does not follow from input " +
                               std::to_string(in) + ", kernel " + std::to_string(k) + ", stride " +
                               std::to_string(s));
        // The smaller half leads. In the same example the total is max(0, 4 * 2 + 3 - 10) = 1, so
        // padTop or padLeft is 0 and the extra pixel falls at the end.
        const int total = same ? std::max(0, (out - 1) * s + k - in) : 0;
        *pad = static_cast<uint8_t>(total / 2);
        return true;
    }

    bool Stride(size_t i, int64_t sw, int64_t sh, uint8_t* s)
    {
        // Width and height strides must be equal and within 1 to kMaxStride.
        if (sw != sh || sw < 1 || sw > kMaxStride)
            return Fail(i, "strides other than equal ones from 1 to " + std::to_string(kMaxStride) +
                               " are not evaluated");
        *s = static_cast<uint8_t>(sw);
        return true;
    }

    bool Convert(size_t i)
    {
        const Operator& op = m_.operators[i];
        const OperatorCode& code = m_.codes[op.opcode];
        const OptionTable& opts = op.options;

        // Dequantize is handled before Input and Output because it makes a constant, not an
        // activation, and adds no op.
        if (code.builtin == kBuiltinDequantize)
        {
            // Half weights become float constants under the output's name.
            if (op.inputs.size() != 1 || op.outputs.size() != 1)
                return Fail(i, "expected one input and one output");
            const Constant* c = Const(op.inputs[0]);
            if (!c || !c->isFloat || m_.tensors[op.inputs[0]].type != kTensorFloat16)
                return Fail(i, "only half-float constants are dequantized");
            if (m_.tensors[op.outputs[0]].shape != c->shape)
                return Fail(i, "output shape differs from the input's");
            // The copy keeps the same offset, so the weights are not duplicated.
            constants_[op.outputs[0]] = *c;
            return true;
        }

        Op o;
        Shape outS, inS, in1S;
        if (op.inputs.empty()) return Fail(i, "no input");
        // Every other operator kind has its first input and its one output checked here, before
        // the switch.
        if (!Input(i, op.inputs[0], &o.in0, &inS) || !Output(i, op, &outS)) return false;

        switch (code.builtin)
        {
        case kBuiltinConv2D:
        {
            if (opts.type != kOptionsConv2D) return Fail(i, "missing convolution options");
            o.kind = OpKind::Conv;
            if (!Kernel(i, op, outS.c, inS.c, false, &o) ||
                !Stride(i, opts.Get(opt::kConvStrideW, 0), opts.Get(opt::kConvStrideH, 0),
                        &o.stride) ||
                !FusedActivation(i, opts.Get(opt::kConvActivation, 0), &o.act))
                return false;
            if (opts.Get(opt::kConvDilationW, 1) != 1 || opts.Get(opt::kConvDilationH, 1) != 1)
                return Fail(i, "dilated convolutions are not evaluated");
            // Padding code 0 selects same; any other value is treated as valid.
            const bool same = opts.Get(opt::kConvPadding, 0) == 0;
            if (!Window(i, same, inS.h, o.kh, o.stride, outS.h, &o.padTop) ||
                !Window(i, same, inS.w, o.kw, o.stride, outS.w, &o.padLeft))
                return false;
            break;
        }
        case kBuiltinDepthwiseConv2D:
        {
            if (opts.type != kOptionsDepthwise) return Fail(i, "missing depthwise options");
            o.kind = OpKind::Depthwise;
            // This also rejects a channel count change, which a multiplier of 1 rules out.
            if (opts.Get(opt::kDwMultiplier, 1) != 1 || inS.c != outS.c)
                return Fail(i, "depth multipliers other than 1 are not evaluated");
            if (!Kernel(i, op, outS.c, inS.c, true, &o) ||
                !Stride(i, opts.Get(opt::kDwStrideW, 0), opts.Get(opt::kDwStrideH, 0), &o.stride) ||
                !FusedActivation(i, opts.Get(opt::kDwActivation, 0), &o.act))
                return false;
            if (opts.Get(opt::kDwDilationW, 1) != 1 || opts.Get(opt::kDwDilationH, 1) != 1)
                return Fail(i, "dilated convolutions are not evaluated");
            const bool same = opts.Get(opt::kDwPadding, 0) == 0;
            if (!Window(i, same, inS.h, o.kh, o.stride, outS.h, &o.padTop) ||
                !Window(i, same, inS.w, o.kw, o.stride, outS.w, &o.padLeft))
                return false;
            break;
        }
        case kBuiltinCustom:
        {
            // Options are raw bytes read as three int32 values in host byte order.
            if (code.customName != "Convolution2DTransposeBias")
                return Fail(i, "this custom operator is not evaluated");
            // Options: padding (1 same, 2 valid), stride width, stride height.
            if (op.customOptions.size() < 12) return Fail(i, "custom options are too short");
            int32_t p[3];
            std::memcpy(p, op.customOptions.data(), 12);
            o.kind = OpKind::TransposeConv;
            if (!Kernel(i, op, outS.c, inS.c, false, &o) || !Stride(i, p[1], p[2], &o.stride))
                return false;
            if (p[0] != 1 && p[0] != 2) return Fail(i, "unknown padding " + std::to_string(p[0]));
            const bool same = p[0] == 1;
            // Same multiplies by the stride; valid adds the kernel overhang. With in 8, stride 2,
            // kernel 4, same expects 16 and valid expects (8 - 1) * 2 + 4 = 18.
            const int expectH = same ? inS.h * o.stride : (inS.h - 1) * o.stride + o.kh;
            const int expectW = same ? inS.w * o.stride : (inS.w - 1) * o.stride + o.kw;
            if (outS.h != expectH || outS.w != expectW)
                return Fail(i, "output size does not follow from the input, kernel and stride");
            // For the same case above, ((8 - 1) * 2 + 4 - 16) / 2 = 1 leading row is cropped;
            // clamped at 0.
            o.padTop =
                static_cast<uint8_t>(std::max(0, ((inS.h - 1) * o.stride + o.kh - outS.h) / 2));
            o.padLeft =
                static_cast<uint8_t>(std::max(0, ((inS.w - 1) * o.stride + o.kw - outS.w) / 2));
            break;
        }
        case kBuiltinAdd:
        case kBuiltinMul:
        {
            const bool add = code.builtin == kBuiltinAdd;
            if (op.inputs.size() != 2 || !Input(i, op.inputs[1], &o.in1, &in1S)) return false;
            o.kind = add ? OpKind::Add : OpKind::Mul;
            // Options of type 0 are accepted as well.
            if (opts.type != (add ? kOptionsAdd : kOptionsMul) && opts.type != 0)
                return Fail(i, "unexpected options");
            if (!FusedActivation(i, opts.Get(opt::kEltActivation, 0), &o.act)) return false;
            const bool same = in1S.h == inS.h && in1S.w == inS.w && in1S.c == inS.c;
            // Only products may broadcast a 1 x 1 x C second input over every pixel; sums need
            // equal shapes.
            const bool perChannel = !add && in1S.h == 1 && in1S.w == 1 && in1S.c == inS.c;
            if (!(same || perChannel) || outS.h != inS.h || outS.w != inS.w || outS.c != inS.c)
                return Fail(i, add ? "only same-shape additions are evaluated"
                                   : "only same-shape or per-channel products are evaluated");
            break;
        }
        case kBuiltinMean:
        {
            const Constant* axes = op.inputs.size() == 2 ? Const(op.inputs[1]) : nullptr;
            // The axes constant must be exactly {1, 2} in that order.
            if (!axes || axes->ints != std::vector<int32_t>{1, 2})
                return Fail(i, "only means over height and width are evaluated");
            if (outS.h != 1 || outS.w != 1 || outS.c != inS.c)
                return Fail(i, "output is not 1 x 1 x channels");
            o.kind = OpKind::Mean;
            break;
        }
        case kBuiltinResizeBilinear:
        {
            const Constant* size = op.inputs.size() == 2 ? Const(op.inputs[1]) : nullptr;
            // The size constant must be exactly [h, w] of the output.
            if (!size || size->ints.size() != 2 || size->ints[0] != outS.h ||
                size->ints[1] != outS.w)
                return Fail(i, "the size input does not match the output");
            if (opts.type != kOptionsResizeBilinear || opts.Get(opt::kResizeHalfPixel, 0) != 1 ||
                opts.Get(opt::kResizeAlignCorners, 0) != 0)
                return Fail(i, "only resizes with half-pixel centres are evaluated");
            if (outS.c != inS.c) return Fail(i, "channel count changes");
            o.kind = OpKind::Resize;
            break;
        }
        case kBuiltinRelu:
        case kBuiltinHardSwish:
        case kBuiltinLogistic:
            // These one-input operators keep the input's shape.
            if (op.inputs.size() != 1 || outS.h != inS.h || outS.w != inS.w || outS.c != inS.c)
                return Fail(i, "expected one input of the output's shape");
            o.kind = code.builtin == kBuiltinRelu        ? OpKind::Relu
                     : code.builtin == kBuiltinHardSwish ? OpKind::HardSwish
                                                         : OpKind::Logistic;
            break;
        default:
            return Fail(i, "this operator is not evaluated");
        }
        // The cap keeps tensor ids within int16_t.
        if (out_->tensors.size() >= 32000) return Fail(i, "too many tensors");
        // The output is registered only after every check passes.
        o.out = NewActivation(op.outputs[0], outS);
        out_->ops.push_back(o);
        return true;
    }
};

} // namespace

// Resets *out before building and again on failure, so callers never see a partial list; error is
// written only on failure and only when non-null.
bool BuildOpList(const ModelFile& model, OwnedNetwork* out, std::string* error)
{
    *out = OwnedNetwork();
    Builder b(model, out);
    if (!b.Run())
    {
        if (error) *error = b.error;
        *out = OwnedNetwork();
        return false;
    }
    return true;
}

// A parse failure also leaves *out empty; ReadModelFile fills error then.
bool BuildOpListFromBytes(const uint8_t* data, size_t size, OwnedNetwork* out, std::string* error)
{
    ModelFile model;
    if (!ReadModelFile(data, size, &model, error))
    {
        *out = OwnedNetwork();
        return false;
    }
    return BuildOpList(model, out, error);
}

} // namespace nuvmatte
