#pragma once
// The GL side of hosting one effect: the input texture the host hands over,
// the framebuffer it asks the effect to draw into, and reading the result
// back. Also a plain copy pass, the baseline a bench compares an effect to.
//
// Thread: the GL context's thread, context current. Objects are released by
// Release (or the destructor) while the same context is current.

#include "tools/render/Image.h"

#include <cstdint>
#include <string>

namespace ffglrender
{

// Loads the GL entry points for the current context, once. False when they
// cannot be loaded.
bool LoadToolGL(std::string* error);

class GlFrame
{
public:
    GlFrame() = default;
    ~GlFrame() { Release(); }
    GlFrame(const GlFrame&) = delete;
    GlFrame& operator=(const GlFrame&) = delete;

    bool Create(int width, int height, std::string* error);
    void Release();

    // Uploads a premultiplied picture of the frame's size, top row first.
    void Upload(const Image& premultiplied);
    // Binds the output framebuffer with a full viewport and clears it to
    // transparent black, as a host does before asking for a frame.
    void BeginOutput();
    // Reads the output back, top row first, premultiplied.
    Image Read() const;

    uint32_t InputTexture() const { return input_; }
    uint32_t OutputFbo() const { return fbo_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_ = 0, height_ = 0;
    uint32_t input_ = 0, output_ = 0, fbo_ = 0;
};

// Draws a texture unchanged into the bound framebuffer: what the cheapest
// possible effect costs.
class CopyPass
{
public:
    CopyPass() = default;
    ~CopyPass() { Release(); }
    CopyPass(const CopyPass&) = delete;
    CopyPass& operator=(const CopyPass&) = delete;

    bool Create(std::string* error);
    void Release();
    void Draw(uint32_t texture);

private:
    uint32_t program_ = 0, vao_ = 0;
};

} // namespace ffglrender
