#pragma once
// --matte person: each input frame's alpha replaced by the person network's
// mask, computed on the CPU before the frame is placed and premultiplied.
// One per render; buffers are reused from frame to frame.

#include "tools/render/Image.h"

#include <memory>
#include <vector>

namespace nuvmatte
{
class PictureMatte;
}

namespace ffglrender
{

class InputMatte
{
public:
    InputMatte();
    ~InputMatte();
    InputMatte(const InputMatte&) = delete;
    InputMatte& operator=(const InputMatte&) = delete;

    // img: straight (not premultiplied) colour, rows top first. Its alpha
    // becomes the mask; its colour is left as it is.
    void Apply(Image& img);

private:
    std::unique_ptr<nuvmatte::PictureMatte> matte_;
    std::vector<float> alpha_;
};

} // namespace ffglrender
