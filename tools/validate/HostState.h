#pragma once
// The host's GL state the validator holds a module to: the stand-in host's
// snapshot (framebuffers, program, vertex array, 2D textures, fixed-function
// switches, pixel transfer) and the bindings a module's own set-up is most
// likely to move and forget, which hosts keep in use too: the generic and
// every indexed uniform-buffer binding, the copy buffers, the renderbuffer,
// and the array, 3D and cube-map textures and samplers of units 0-15.
//
// Capture and Compare on the thread whose context is current; nothing is
// changed in that context (the active unit is put back).

#include "tools/host/HostGL.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ffglvalidate
{

struct HostState
{
    standin::GLStateSnapshot basic;
    std::int32_t uniformBuffer = 0;
    std::vector<std::int32_t> uniformBufferPoints; // indexed bindings
    std::int32_t copyReadBuffer = 0;
    std::int32_t copyWriteBuffer = 0;
    std::int32_t renderbuffer = 0;
    // Per unit 0-15: 2D array, 3D and cube-map textures, and the sampler.
    std::vector<std::int32_t> unitBindings;

    static HostState Capture();
    // Empty when equal; otherwise one line per difference.
    std::string Compare(const HostState& other) const;
};

// The number of indexed uniform-buffer points captured (all the context
// has, up to a bound that keeps the capture cheap).
int UniformBufferPoints();

} // namespace ffglvalidate
