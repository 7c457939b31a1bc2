#pragma once
// A person matte for a whole picture on the CPU: the picture is stretched to
// the network's input, the network run by the reference, and its mask
// stretched back to the picture's size. Used by the render tool, which keys
// its input this way, and by tests.
//
// One object per caller and thread; buffers are made once and reused, so
// frames of one size allocate nothing after the first.

#include "matte/Reference.h"

#include <cstdint>
#include <vector>

namespace nuvmatte
{

class PictureMatte
{
public:
    PictureMatte(); // on the embedded network
    explicit PictureMatte(const NetworkView& net);

    // rgba: width x height pixels of 8-bit RGBA, rows top first; colour is
    // read as it is (alpha ignored). alpha: width x height values in 0..1
    // out, same rows. A picture of zero size is left alone.
    void Run(const uint8_t* rgba, int width, int height, float* alpha);

    // The network's own mask (its output tensor) of the last Run.
    const std::vector<float>& NetworkMask() const { return runner_.Tensor(net_.output); }
    // The network's input of the last Run, rows top first, RGB in 0..1.
    const std::vector<float>& NetworkInput() const { return input_; }

private:
    NetworkView net_;
    ReferenceRunner runner_;
    std::vector<float> input_;
};

} // namespace nuvmatte
