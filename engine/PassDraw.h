#pragma once
// What every engine pass does around its draw: bind its textures, bind its
// target, set the viewport to the target, draw the screen quad, and put every
// binding it touched back as it was.
//
// Caller: the frame pipeline, on the host's render thread with the GL context
// current and the pass's program in use. Nothing here owns a GL object.

#include "gl/FrameBuffer.h"
#include "gl/ScopedDrawState.h"
#include "gl/ScopedSamplerActivation.h"
#include "gl/ScopedSamplerBinding.h"
#include "gl/ScopedTextureBinding.h"
#include "gl/ScreenQuad.h"

#include <GL/glew.h>

#include <initializer_list>
#include <optional>

namespace nuvfx
{

struct TextureUnit
{
    GLuint unit = 0;
    GLuint texture = 0;
};

// While one is alive on the calling thread (the length of a frame), every
// TextureBindings that binds the host's texture also binds the module's
// sampler on that unit, so the host's filters, mip levels and wrap modes
// neither reach the look nor change. The frame's caller owns the sampler.
class HostTextureSampling
{
public:
    HostTextureSampling(GLuint sampler, GLuint hostTexture);
    ~HostTextureSampling();
    HostTextureSampling(const HostTextureSampling&) = delete;
    HostTextureSampling& operator=(const HostTextureSampling&) = delete;

private:
    GLuint previousSampler_, previousTexture_;
};

// Binds 2D textures on units for the length of a scope; each unit's previous
// binding and the active unit come back when the scope ends, even when code
// inside the scope (a hook) left another unit active. Units bound with
// texture 0 are skipped.
class TextureBindings
{
public:
    static constexpr int kMaxUnits = 16;
    TextureBindings() = default;
    explicit TextureBindings(std::initializer_list<TextureUnit> units);
    ~TextureBindings();
    TextureBindings(const TextureBindings&) = delete;
    TextureBindings& operator=(const TextureBindings&) = delete;

    void Bind(GLuint unit, GLuint texture);

private:
    struct Slot
    {
        GLuint unitNumber = 0;
        std::optional<ffglex::ScopedSamplerActivation> unit;
        std::optional<ffglex::Scoped2DTextureBinding> texture;
        std::optional<ffglex::ScopedSamplerBinding> sampler;
    };
    Slot slots_[kMaxUnits];
    int count_ = 0;
};

// Draws the quad into target over its whole size. The caller's framebuffer
// bindings and viewport are restored afterwards.
void DrawPass(const ffglex::ScreenQuad& quad, const ffglex::FrameBuffer& target);
// The same for a framebuffer the caller assembled (several colour targets).
void DrawPass(const ffglex::ScreenQuad& quad, GLuint fbo, int width, int height);

// Clears target to transparent black; bindings and clear colour restored.
void ClearTarget(const ffglex::FrameBuffer& target);

// Engine passes overwrite their targets: blending, depth, stencil, scissor
// and face culling set by the host would corrupt them (a culled quad draws
// nothing). Switched off for the length of a scope and restored, with the
// colour mask and the viewport.
using ScopedPassState = ffglex::ScopedDrawState;

} // namespace nuvfx
