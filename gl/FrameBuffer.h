#pragma once
// A framebuffer with one colour texture, used as a render target and then
// sampled as a texture.
//
// Owner: a pass of the engine, on the host's render thread with its GL context
// current. Initialise once per size and format, Release before the context
// goes (or to resize, then Initialise again). The destructor does not touch
// GL: an owner that forgets Release leaks the framebuffer and its texture.
// Initialise leaves the caller's framebuffer and 2D texture bindings as it
// found them.
//
// Moving: a move construction touches no GL and leaves the source empty. Move
// assignment first releases what the target held (its context must be
// current), then takes over the source's objects and leaves the source empty,
// so `target = FrameBuffer{}` frees the target and std::swap exchanges two.

#include "gl/ReleaseAndTake.h"

#include <GL/glew.h>

#include <cstdint>
#include <utility>

namespace ffglex
{

class FrameBuffer
{
public:
    FrameBuffer() = default;
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;
    FrameBuffer(FrameBuffer&& other) noexcept { Swap(other); }
    FrameBuffer& operator=(FrameBuffer&& other) noexcept { return ReleaseAndTake(*this, other); }

    // format: GL_RGBA8, GL_RGBA16F or GL_RGBA32F. The texture samples
    // linearly and clamps to its edges; its contents start undefined. Answers
    // false and creates nothing when the framebuffer cannot be made complete
    // (a zero or oversized size, an unusable format). Answers false and keeps
    // everything when already initialised.
    bool Initialise(uint32_t width, uint32_t height, GLenum format);

    // Deletes the framebuffer and its texture (unless a ForgetGLScope is
    // active on the thread) and empties the target; the format is kept.
    void Release();
    // Empties the target without a GL call: for objects of a context that is
    // gone or not current, which the driver frees with it.
    void Forget();

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    GLenum Format() const { return format_; }
    GLuint FBO() const { return fbo_; }
    GLuint Texture() const { return colorTexture_; }

    // Exchanges what two owners hold; no GL call.
    void Swap(FrameBuffer& other) noexcept
    {
        std::swap(width_, other.width_);
        std::swap(height_, other.height_);
        std::swap(format_, other.format_);
        std::swap(fbo_, other.fbo_);
        std::swap(depthRenderbuffer_, other.depthRenderbuffer_);
        std::swap(colorTexture_, other.colorTexture_);
    }

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    GLenum format_ = 0;
    GLuint fbo_ = 0;
    GLuint depthRenderbuffer_ = 0; // never made here; deleted when present
    GLuint colorTexture_ = 0;
};

} // namespace ffglex
