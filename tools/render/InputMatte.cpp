/*
 * Replaces each frame's alpha with a person mask. The first Apply tries once to set up the GPU
 * network and guided upsample. If either fails to initialise, both are released and every frame
 * uses the CPU PictureMatte. On the GPU path the frame is uploaded into a reused texture, run
 * through the network and then the upsample, and the result is read back as floats into alpha_. A
 * frame whose GPU passes fail takes the CPU path, while later frames still try the GPU first.
 */
#include "tools/render/InputMatte.h"

#include "gl/ScopedPixelStore.h"
#include "gl/ScopedTextureBinding.h"
#include "matte/EmbeddedNetwork.h"
#include "matte/GLNetwork.h"
#include "matte/GuidedUpsample.h"
#include "matte/PictureMatte.h"
#include "tools/host/HostGL.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace ffglrender
{

InputMatte::InputMatte() = default;

InputMatte::~InputMatte()
{
    // The render's context is still current when the render ends.
    if (guide_) guide_->Release();
    if (net_) net_->Release();
}

bool InputMatte::StartGPU()
{
    net_ = std::make_unique<nuvmatte::GLNetwork>();
    guide_ = std::make_unique<nuvmatte::GuidedUpsample>();
    std::string error;
    if (net_->Init(nuvmatte::PersonNetwork(), &error) && guide_->Init(&error)) return true;
    std::fprintf(stderr,
                 "--matte person: the GPU passes are unavailable (%s); the mask is "
                 "worked out on the CPU, without the edge step\n",
                 error.c_str());
    guide_->Release();
    net_->Release();
    guide_.reset();
    net_.reset();
    return false;
}

bool InputMatte::ApplyGPU(Image& img)
{
    const auto w = uint32_t(img.width), h = uint32_t(img.height);
    // The existing texture is refilled when Replace accepts the new picture; otherwise a new
    // texture is made.
    if (!picture_ || !picture_->Replace(img.rgba.data(), w, h, true))
        picture_ = standin::HostTexture::FromRGBA8(img.rgba.data(), w, h, 0, 0, true);
    if (!picture_) return false;
    net_->Run(picture_->Name(), img.width, img.height);
    if (!guide_->Run(picture_->Name(), 1.0f, 1.0f, net_->OutputTexture(), img.width, img.height))
        return false;

    // Read back bottom row first, as GL keeps it.
    alpha_.resize(size_t(w) * h);
    {
        ffglex::ScopedPixelStore pixelStore(4);
        ffglex::Scoped2DTextureBinding bind(guide_->Output());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, alpha_.data());
    }
    for (uint32_t y = 0; y < h; ++y)
    {
        // GL rows come bottom first, so picture row y reads GL row h - 1 - y.
        const float* row = alpha_.data() + size_t(h - 1 - y) * w;
        for (uint32_t x = 0; x < w; ++x)
        {
            // Clamped to 0 to 1; a negative or NaN value reads as 0.
            const float a = row[x] >= 0.0f ? std::fmin(row[x], 1.0f) : 0.0f;
            img.Pixel(int(x), int(y))[3] = static_cast<uint8_t>(std::lround(a * 255.0f));
        }
    }
    return true;
}

void InputMatte::Apply(Image& img)
{
    // An empty picture returns before any GPU setup is tried.
    if (img.Empty()) return;
    if (!tried_)
    {
        tried_ = true;
        gpu_ = StartGPU();
    }
    if (gpu_ && ApplyGPU(img)) return;

    if (!cpu_) cpu_ = std::make_unique<nuvmatte::PictureMatte>();
    // alpha_ is the scratch buffer for both paths, sized to one float per pixel.
    alpha_.resize(size_t(img.width) * img.height);
    cpu_->Run(img.rgba.data(), img.width, img.height, alpha_.data());
    for (size_t i = 0; i < alpha_.size(); ++i)
        img.rgba[4 * i + 3] = static_cast<uint8_t>(std::lround(alpha_[i] * 255.0f));
}

} // namespace ffglrender
