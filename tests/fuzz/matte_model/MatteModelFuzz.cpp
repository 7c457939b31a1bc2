// Feeds arbitrary bytes to the model reader as a whole .tflite file and
// checks what it answers: either a refusal with a reason and nothing kept, or
// an op list whose tensors, weights and biases all lie inside it.

#include "matte/BuildOpList.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    nuvmatte::OwnedNetwork net;
    std::string error;
    if (!nuvmatte::BuildOpListFromBytes(data, size, &net, &error))
    {
        if (error.empty() || !net.ops.empty() || !net.weights.empty()) std::abort();
        return 0;
    }
    const int tensors = static_cast<int>(net.tensors.size());
    const long weights = static_cast<long>(net.weights.size());
    if (net.input < 0 || net.input >= tensors || net.output < 0 || net.output >= tensors)
        std::abort();
    for (const nuvmatte::Op& op : net.ops)
    {
        if (op.in0 < 0 || op.in0 >= tensors || op.out < 0 || op.out >= tensors || op.in1 >= tensors)
            std::abort();
        const nuvmatte::Shape& out = net.tensors[op.out];
        if (op.bias >= 0 && op.bias + long(out.c) > weights) std::abort();
        if (op.weights >= 0)
        {
            const nuvmatte::Shape& in = net.tensors[op.in0];
            const long taps = long(op.kh) * op.kw;
            const long count =
                op.kind == nuvmatte::OpKind::Depthwise ? taps * out.c : taps * out.c * in.c;
            if (op.weights + count > weights) std::abort();
        }
    }
    return 0;
}
