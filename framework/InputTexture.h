#pragma once
// Helpers for reading host input textures in Render.

#include "host/FFGL.h"

namespace ffglqs
{

// The visible fraction of a host texture: Width / HardwareWidth and
// Height / HardwareHeight. A zero hardware size gives 1 (the whole texture).
inline void VisibleFraction(const FFGLTextureStruct& texture, float& u, float& v)
{
    u = texture.HardwareWidth
            ? static_cast<float>(texture.Width) / static_cast<float>(texture.HardwareWidth)
            : 1.0f;
    v = texture.HardwareHeight
            ? static_cast<float>(texture.Height) / static_cast<float>(texture.HardwareHeight)
            : 1.0f;
}

} // namespace ffglqs
