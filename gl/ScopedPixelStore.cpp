/*
 * Implements the pixel-store guard. The constructor unbinds any pack or unpack buffer, then moves
 * each of the sixteen settings to its upload value only when the value read differs. EndScope
 * undoes those same writes in reverse order, then rebinds the buffers. Reads and writes pass
 * through the frame's known state, so a second guard in one frame makes no queries.
 */
#include "gl/ScopedPixelStore.h"

#include "gl/KnownState.h"
#include "gl/ScopedBufferBinding.h"

namespace ffglex
{
namespace
{

void SetPixelStore(GLenum setting, GLint value)
{
    glPixelStorei(setting, value);
    NoteInteger(setting, value);
}

} // namespace

const GLenum ScopedPixelStore::kSettings[kSettingCount] = {
    GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST,   GL_UNPACK_ROW_LENGTH,  GL_UNPACK_IMAGE_HEIGHT,
    GL_UNPACK_SKIP_ROWS,  GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_IMAGES, GL_UNPACK_ALIGNMENT,
    GL_PACK_SWAP_BYTES,   GL_PACK_LSB_FIRST,     GL_PACK_ROW_LENGTH,    GL_PACK_IMAGE_HEIGHT,
    GL_PACK_SKIP_ROWS,    GL_PACK_SKIP_PIXELS,   GL_PACK_SKIP_IMAGES,   GL_PACK_ALIGNMENT,
};

ScopedPixelStore::ScopedPixelStore(GLint alignment)
{
    ReadIntegers(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer_, 1);
    ReadIntegers(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer_, 1);
    // Unbinding only a bound buffer saves a call; EndScope rebinds only those nonzero names.
    if (unpackBuffer_ != 0) BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    if (packBuffer_ != 0) BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    for (int i = 0; i < kSettingCount; ++i)
    {
        const bool isAlignment =
            kSettings[i] == GL_UNPACK_ALIGNMENT || kSettings[i] == GL_PACK_ALIGNMENT;
        // With alignment 4, both alignments get 4 and the other fourteen settings get 0.
        set_[i] = isAlignment ? alignment : 0;
        ReadIntegers(kSettings[i], &saved_[i], 1);
        // EndScope uses the same comparison, so it writes back exactly the settings changed here.
        if (saved_[i] != set_[i]) SetPixelStore(kSettings[i], set_[i]);
    }
    active_ = true;
}

ScopedPixelStore::~ScopedPixelStore()
{
    EndScope();
}

void ScopedPixelStore::EndScope()
{
    if (!active_) return;
    // Cleared before restoring, so the destructor after an explicit EndScope does nothing.
    active_ = false;
    for (int i = kSettingCount - 1; i >= 0; --i)
        if (saved_[i] != set_[i]) SetPixelStore(kSettings[i], saved_[i]);
    if (packBuffer_ != 0) BindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer_));
    if (unpackBuffer_ != 0) BindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpackBuffer_));
}

} // namespace ffglex
