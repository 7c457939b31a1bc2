#pragma once
// Counts the GL objects alive in the current context, by kind: programs,
// shaders, textures, framebuffers, renderbuffers, buffers, vertex arrays,
// samplers and queries. Names are probed from 1 up to the next name the
// context would hand out, so objects a plug-in made and never deleted are
// counted however it made them (only names never bound are invisible).
//
// Call with a context current, on its thread. Taking a census makes and
// deletes one object of each kind, so compare censuses, not names.

#include <array>
#include <cstdint>
#include <string>

namespace glprobe
{

struct GLCensus
{
    enum Kind : int
    {
        kPrograms,
        kShaders,
        kTextures,
        kFramebuffers,
        kRenderbuffers,
        kBuffers,
        kVertexArrays,
        kSamplers,
        kQueries,
        kKinds
    };
    std::array<std::uint32_t, kKinds> counts{};
    std::uint32_t Count(Kind kind) const { return counts[std::size_t(kind)]; }

    static GLCensus Take();
    bool operator==(const GLCensus&) const = default;
    // Empty when no kind grew from before to *this; else "3 textures, 1 program".
    std::string GrowthSince(const GLCensus& before) const;
};

} // namespace glprobe
