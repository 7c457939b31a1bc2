/*
 * Implements the two guards declared beside it. ScopedDrawState saves each capability, the colour
 * mask and the viewport, and writes only what the pass needs. ScopedUnitTextures saves the
 * bindings of the first units. Both restore in their destructors.
 */
#include "gl/ScopedDrawState.h"

#include "gl/KnownState.h"
#include "gl/ScopedSamplerActivation.h"
#include "gl/ScopedTextureBinding.h"

#include <algorithm>

namespace ffglex
{

ScopedDrawState::ScopedDrawState()
{
    for (int i = 0; i < kCapCount; ++i)
    {
        was_[i] = ReadEnabled(kCaps[i]);
        // Only capabilities that were on are switched off, so the destructor re-enables exactly
        // those and issues no call for the rest.
        if (was_[i]) SetEnabled(kCaps[i], false);
    }
    ReadColorMask(colorMask_);
    SetColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The viewport is saved but not set; the pass sets its own and the destructor puts this one
    // back.
    ReadViewport(viewport_);
}

ScopedDrawState::~ScopedDrawState()
{
    SetViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    SetColorMask(colorMask_[0], colorMask_[1], colorMask_[2], colorMask_[3]);
    for (int i = 0; i < kCapCount; ++i)
        if (was_[i]) SetEnabled(kCaps[i], true);
}

// The clamp keeps the arrays in range: a count of 12 saves 8 units, and a negative count saves
// none.
ScopedUnitTextures::ScopedUnitTextures(int count) : count_(std::clamp(count, 0, kMaxUnits))
{
    active_ = ReadInteger(GL_ACTIVE_TEXTURE);
    for (int u = 0; u < count_; ++u)
    {
        // Texture bindings are read per active unit, so the constructor leaves unit count-1
        // active; the original comes back at the end of the destructor.
        ActivateTextureUnit(GL_TEXTURE0 + GLuint(u));
        tex2D_[u] = ReadInteger(GL_TEXTURE_BINDING_2D);
        texArray_[u] = ReadInteger(GL_TEXTURE_BINDING_2D_ARRAY);
    }
}

ScopedUnitTextures::~ScopedUnitTextures()
{
    for (int u = 0; u < count_; ++u)
    {
        ActivateTextureUnit(GL_TEXTURE0 + GLuint(u));
        BindTexture(GL_TEXTURE_2D, GLuint(tex2D_[u]));
        BindTexture(GL_TEXTURE_2D_ARRAY, GLuint(texArray_[u]));
    }
    ActivateTextureUnit(GLuint(active_));
}

} // namespace ffglex
