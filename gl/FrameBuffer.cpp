/*
 * Creates and deletes the framebuffer and colour texture pair declared in FrameBuffer.h.
 * Initialise builds the texture, attaches it and checks completeness, undoing any partial creation
 * through Release. Release deletes only when GLDeletesAllowed and always ends in Forget, which
 * zeroes names and size but keeps the format.
 */
#include "gl/FrameBuffer.h"

#include "gl/ContextRecord.h"
#include "gl/KnownState.h"
#include "gl/ScopedFBOBinding.h"
#include "gl/ScopedPixelStore.h"
#include "gl/ScopedTextureBinding.h"

namespace ffglex
{

bool FrameBuffer::Initialise(uint32_t width, uint32_t height, GLenum format)
{
    // A second Initialise on a live target would orphan its names, so it is refused and everything
    // is kept.
    if (fbo_ != 0) return false;

    width_ = width;
    height_ = height;
    format_ = format;
    glGenFramebuffers(1, &fbo_);
    if (fbo_ == 0)
    {
        Release();
        return false;
    }

    glGenTextures(1, &colorTexture_);
    if (colorTexture_ == 0)
    {
        Release();
        return false;
    }
    {
        Scoped2DTextureBinding textureBinding(colorTexture_);
        // With a host's unpack buffer bound, the null data pointer would be
        // an offset into that buffer.
        ScopedPixelStore pixelStore;
        // Only GL_RGBA8 is given unsigned bytes; the float formats take GL_FLOAT, though no data
        // is uploaded either way.
        const GLenum type = format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), 0, GL_RGBA, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    GLenum status = 0;
    {
        ScopedFBOBinding fboBinding(fbo_, ScopedFBOBinding::RestorePrevious);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_,
                               0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    // Any status but complete, as for a zero size, deletes the framebuffer and texture made above.
    if (status == GL_FRAMEBUFFER_COMPLETE) return true;
    Release();
    return false;
}

void FrameBuffer::Release()
{
    if (GLDeletesAllowed())
    {
        if (fbo_ != 0) glDeleteFramebuffers(1, &fbo_);
        if (depthRenderbuffer_ != 0) glDeleteRenderbuffers(1, &depthRenderbuffer_);
        if (colorTexture_ != 0) glDeleteTextures(1, &colorTexture_);
        ForgetKnownState(); // a deleted object bound anywhere is unbound
    }
    Forget();
}

void FrameBuffer::Forget()
{
    width_ = 0;
    height_ = 0;
    fbo_ = 0;
    depthRenderbuffer_ = 0;
    colorTexture_ = 0;
}

} // namespace ffglex
