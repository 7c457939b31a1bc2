#pragma once
// A texture as a host describes one: the visible picture of Width by Height
// texels inside an allocation of HardwareWidth by HardwareHeight, and the GL
// name. The fields match the host interface's texture record one for one, in
// the same order, so the layers above copy it across field by field; this
// layer sits below the host interface and cannot name that record.

#include <cstdint>

namespace ffglex
{

struct TextureInfo
{
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t HardwareWidth = 0;
    uint32_t HardwareHeight = 0;
    uint32_t Handle = 0;
};

} // namespace ffglex
