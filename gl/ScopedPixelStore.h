#pragma once
// Clears the way for an upload or a read-back of our own: for the length of a
// scope no pixel buffer is bound to the unpack or pack target and every pixel
// store setting has its default, except the row alignment, which the caller
// names (1 for tightly packed rows). At the end every binding and setting the
// caller had is put back.
//
// Why: hosts that stream video through pixel buffers often leave one bound to
// GL_PIXEL_UNPACK_BUFFER, and some leave row lengths, skips or alignments of
// their own. With a buffer bound, the data pointer of glTexImage2D and
// glTexSubImage2D is an offset into that buffer, so an upload either fails
// (GL_INVALID_OPERATION, the texture left undefined) or copies the host's
// bytes; a bound pack buffer does the same to glReadPixels and glGetTexImage.
// Odd row lengths and skips read and write the wrong texels.
//
// Caller: any code of ours that calls glTexImage*, glTexSubImage*,
// glReadPixels or glGetTexImage, on the thread whose GL context is current,
// for the length of those calls. The guard owns no GL object. It reads 18
// values of the context's state when made and writes only the ones that
// differ from what the upload needs, so it belongs around uploads, not inside
// per-texel loops. Guards end in the reverse order they were made.

#include <GL/glew.h>

namespace ffglex
{

class ScopedPixelStore
{
public:
    explicit ScopedPixelStore(GLint alignment = 1);
    ~ScopedPixelStore();
    ScopedPixelStore(const ScopedPixelStore&) = delete;
    ScopedPixelStore& operator=(const ScopedPixelStore&) = delete;

    // Puts the caller's state back now; the destructor then does nothing.
    void EndScope();

    // The pixel store settings the guard covers, unpack then pack; the
    // defaults they are set to are 0 (false) except the two alignments.
    static constexpr int kSettingCount = 16;
    static const GLenum kSettings[kSettingCount];

private:
    GLint unpackBuffer_ = 0;
    GLint packBuffer_ = 0;
    GLint saved_[kSettingCount] = {};
    GLint set_[kSettingCount] = {};
    bool active_ = false;
};

} // namespace ffglex
