/*
 * Evaluates the op list directly on the CPU in float, as the reference for the GL passes. The
 * constructor sizes one zeroed buffer per tensor. Run copies the input in, then RunOp evaluates
 * each op in list order; each op reads tensors written earlier and overwrites its own output. The
 * buffers are reused across calls, so each Run replaces the previous results in place.
 */
#include "matte/Reference.h"

#include <algorithm>
#include <cmath>

namespace nuvmatte
{

// No tensor is resized after construction, so the reference Run returns refers to the same buffer
// on every call.
ReferenceRunner::ReferenceRunner(const NetworkView& net) : net_(net), data_(net.tensorCount)
{
    for (int i = 0; i < net.tensorCount; ++i) data_[i].assign(net.tensors[i].Count(), 0.0f);
}

const std::vector<float>& ReferenceRunner::Run(const float* input)
{
    // Copies exactly the input tensor's Count() floats, so the caller's array must hold that many.
    std::copy(input, input + data_[net_.input].size(), data_[net_.input].begin());
    // Ops run in list order, so every op must come after the ops that write its inputs.
    for (int i = 0; i < net_.opCount; ++i) RunOp(net_.ops[i]);
    return data_[net_.output];
}

namespace
{

// fy and fx are source coordinates in texel units, with texel centres at whole numbers.
float Bilinear(const float* src, const Shape& s, float fy, float fx, int c)
{
    // Half-pixel centres; samples before the first centre take the first row.
    fy = std::max(fy, 0.0f);
    fx = std::max(fx, 0.0f);
    // Past the last centre both neighbours clamp to the last row or column: with s.h = 4 and fy =
    // 3.7, y0 and y1 are both 3, so the result is row 3 itself.
    const int y0 = std::min(static_cast<int>(fy), s.h - 1),
              x0 = std::min(static_cast<int>(fx), s.w - 1);
    const int y1 = std::min(y0 + 1, s.h - 1), x1 = std::min(x0 + 1, s.w - 1);
    const float ty = fy - y0, tx = fx - x0;
    auto at = [&](int y, int x) { return src[(y * s.w + x) * s.c + c]; };
    const float top = at(y0, x0) + (at(y0, x1) - at(y0, x0)) * tx;
    const float bottom = at(y1, x0) + (at(y1, x1) - at(y1, x0)) * tx;
    return top + (bottom - top) * ty;
}

} // namespace

void ReferenceRunner::RunOp(const Op& op)
{
    const Shape& is = net_.tensors[op.in0];
    const Shape& os = net_.tensors[op.out];
    const float* in = data_[op.in0].data();
    float* out = data_[op.out].data();
    // An offset of -1 gives null. Conv, Depthwise and TransposeConv read w and b without a check,
    // so those ops need both offsets set.
    const float* w = op.weights >= 0 ? net_.weights + op.weights : nullptr;
    const float* b = op.bias >= 0 ? net_.weights + op.bias : nullptr;

    switch (op.kind)
    {
    case OpKind::Conv:
        // Weights are laid out [o][ky][kx][i], and input row y*stride + ky - padTop is read. Taps
        // off the input are skipped, which equals zero padding: with stride 2, padTop 1 and a 3 x
        // 3 kernel, output row 0 reads input rows -1 (skipped), 0 and 1.
        for (int y = 0; y < os.h; ++y)
            for (int x = 0; x < os.w; ++x)
                for (int o = 0; o < os.c; ++o)
                {
                    float sum = b[o];
                    for (int ky = 0; ky < op.kh; ++ky)
                    {
                        const int iy = y * op.stride + ky - op.padTop;
                        if (iy < 0 || iy >= is.h) continue;
                        for (int kx = 0; kx < op.kw; ++kx)
                        {
                            const int ix = x * op.stride + kx - op.padLeft;
                            if (ix < 0 || ix >= is.w) continue;
                            const float* px = in + (iy * is.w + ix) * is.c;
                            const float* k = w + ((o * op.kh + ky) * op.kw + kx) * is.c;
                            for (int i = 0; i < is.c; ++i) sum += px[i] * k[i];
                        }
                    }
                    out[(y * os.w + x) * os.c + o] = ApplyActivation(op.act, sum);
                }
        break;
    case OpKind::Depthwise:
        // Channel c reads only input channel c, with weights [ky][kx][c], so input and output need
        // the same channel count.
        for (int y = 0; y < os.h; ++y)
            for (int x = 0; x < os.w; ++x)
                for (int c = 0; c < os.c; ++c)
                {
                    float sum = b[c];
                    for (int ky = 0; ky < op.kh; ++ky)
                    {
                        const int iy = y * op.stride + ky - op.padTop;
                        if (iy < 0 || iy >= is.h) continue;
                        for (int kx = 0; kx < op.kw; ++kx)
                        {
                            const int ix = x * op.stride + kx - op.padLeft;
                            if (ix < 0 || ix >= is.w) continue;
                            sum +=
                                in[(iy * is.w + ix) * is.c + c] * w[(ky * op.kw + kx) * os.c + c];
                        }
                    }
                    out[(y * os.w + x) * os.c + c] = ApplyActivation(op.act, sum);
                }
        break;
    case OpKind::TransposeConv:
        // Each output gathers the inputs whose scattered kernel covers it.
        for (int y = 0; y < os.h; ++y)
            for (int x = 0; x < os.w; ++x)
                for (int o = 0; o < os.c; ++o)
                {
                    float sum = b[o];
                    for (int ky = 0; ky < op.kh; ++ky)
                    {
                        // Output y receives input row iy when iy*stride + ky - padTop == y, so y +
                        // padTop - ky must be a non-negative multiple of stride. ty < 0 is tested
                        // first, so % never sees a negative value. With stride 2, padTop 0 and y =
                        // 3, only ky = 1 gives ty = 2, which is input row 1.
                        const int ty = y + op.padTop - ky;
                        if (ty < 0 || ty % op.stride || ty / op.stride >= is.h) continue;
                        for (int kx = 0; kx < op.kw; ++kx)
                        {
                            const int tx = x + op.padLeft - kx;
                            if (tx < 0 || tx % op.stride || tx / op.stride >= is.w) continue;
                            const float* px =
                                in + ((ty / op.stride) * is.w + tx / op.stride) * is.c;
                            const float* k = w + ((o * op.kh + ky) * op.kw + kx) * is.c;
                            for (int i = 0; i < is.c; ++i) sum += px[i] * k[i];
                        }
                    }
                    out[(y * os.w + x) * os.c + o] = ApplyActivation(op.act, sum);
                }
        break;
    case OpKind::Add:
    case OpKind::Mul:
    {
        // in1 is required here, and in0 has the output's shape. Channels are innermost, so i %
        // os.c picks element i's factor from a 1 x 1 in1.
        const Shape& s1 = net_.tensors[op.in1];
        const float* in1 = data_[op.in1].data();
        const bool perChannel = s1.h * s1.w == 1 && os.h * os.w > 1;
        const int n = os.Count();
        for (int i = 0; i < n; ++i)
        {
            const float other = perChannel ? in1[i % os.c] : in1[i];
            const float v = op.kind == OpKind::Add ? in[i] + other : in[i] * other;
            out[i] = ApplyActivation(op.act, v);
        }
        break;
    }
    case OpKind::Mean:
        for (int c = 0; c < os.c; ++c)
        {
            // Summed in double; the result is a 1 x 1 tensor with one value per channel.
            double sum = 0.0;
            for (int p = 0; p < is.h * is.w; ++p) sum += in[p * is.c + c];
            out[c] = static_cast<float>(sum / (is.h * is.w));
        }
        break;
    case OpKind::Resize:
    {
        // Half-pixel mapping: resizing 4 rows to 8 gives sy = 0.5. Output row 3 samples 1.25 (rows
        // 1 and 2, weight 0.25), and row 0 samples -0.25, which clamps to row 0.
        const float sy = static_cast<float>(is.h) / os.h, sx = static_cast<float>(is.w) / os.w;
        for (int y = 0; y < os.h; ++y)
            for (int x = 0; x < os.w; ++x)
                for (int c = 0; c < os.c; ++c)
                    out[(y * os.w + x) * os.c + c] =
                        Bilinear(in, is, (y + 0.5f) * sy - 0.5f, (x + 0.5f) * sx - 0.5f, c);
        break;
    }
    case OpKind::Relu:
    case OpKind::HardSwish:
    case OpKind::Logistic:
    {
        const int n = os.Count();
        for (int i = 0; i < n; ++i)
        {
            const float v = in[i];
            float r;
            if (op.kind == OpKind::Relu)
                r = v > 0.0f ? v : 0.0f;
            else if (op.kind == OpKind::HardSwish)
                r = v * std::min(std::max(v + 3.0f, 0.0f), 6.0f) / 6.0f;
            else
                r = 1.0f / (1.0f + std::exp(-v));
            // The op's own fused activation is still applied after the unary function.
            out[i] = ApplyActivation(op.act, r);
        }
        break;
    }
    }
}

} // namespace nuvmatte
