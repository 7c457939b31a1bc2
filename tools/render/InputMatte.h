#pragma once
// --matte person: each input frame's alpha replaced by the person mask the
// module's "Person (auto)" computes: the same network and edge step, run on
// the GPU in the render's own GL context, the mask read back. Frames of a
// clip are taken in order, so the edge step's smoothing over time works as
// in the module. Where the GL passes cannot be built the network runs on the
// CPU instead (no edge step), and the render says so once.
//
// One per render, used on the render's thread with its context current;
// targets and buffers are reused from frame to frame.

#include "tools/render/Image.h"

#include <memory>
#include <vector>

namespace nuvmatte
{
class PictureMatte;
class GLNetwork;
class GuidedUpsample;
} // namespace nuvmatte

namespace standin
{
class HostTexture;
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

    // True while the GPU passes run (false before the first Apply and after
    // they could not be built).
    bool OnGPU() const { return gpu_; }

private:
    bool StartGPU();
    bool ApplyGPU(Image& img);

    std::unique_ptr<nuvmatte::GLNetwork> net_;
    std::unique_ptr<nuvmatte::GuidedUpsample> guide_;
    std::unique_ptr<standin::HostTexture> picture_;
    std::unique_ptr<nuvmatte::PictureMatte> cpu_;
    std::vector<float> alpha_;
    bool tried_ = false, gpu_ = false;
};

} // namespace ffglrender
