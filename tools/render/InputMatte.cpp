#include "tools/render/InputMatte.h"

#include "matte/PictureMatte.h"

#include <cmath>

namespace ffglrender
{

InputMatte::InputMatte() : matte_(std::make_unique<nuvmatte::PictureMatte>()) {}
InputMatte::~InputMatte() = default;

void InputMatte::Apply(Image& img)
{
    if (img.Empty()) return;
    alpha_.resize(size_t(img.width) * img.height);
    matte_->Run(img.rgba.data(), img.width, img.height, alpha_.data());
    for (size_t i = 0; i < alpha_.size(); ++i)
        img.rgba[4 * i + 3] = static_cast<uint8_t>(std::lround(alpha_[i] * 255.0f));
}

} // namespace ffglrender
