#pragma once
// Counts the GL objects alive in the current context, by kind: programs,
// shaders, textures, framebuffers, renderbuffers, buffers, vertex arrays,
// samplers and queries. Names are probed from 1 up to the next name the
// context would hand out, so objects a plug-in made and never deleted are
// counted however it made them (only names never bound are invisible).

#include <array>
#include <cstdint>
#include <string>

namespace ffglvalidate
{

struct GLCensus
{
    static constexpr int kKinds = 9;
    std::array<std::uint32_t, kKinds> counts{};

    static GLCensus Take();
    // Empty when no kind grew from before to *this; else "3 textures, 1 program".
    std::string GrowthSince(const GLCensus& before) const;
};

} // namespace ffglvalidate
