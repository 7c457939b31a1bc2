#include "engine/PassDraw.h"

#include "gl/KnownState.h"
#include "gl/ScopedFBOBinding.h"
#include "gl/ScopedSamplerActivation.h"

namespace nuvfx
{

namespace
{

thread_local GLuint t_hostSampler = 0;
thread_local GLuint t_hostTexture = 0;

} // namespace

HostTextureSampling::HostTextureSampling(GLuint sampler, GLuint hostTexture)
    : previousSampler_(t_hostSampler), previousTexture_(t_hostTexture)
{
    t_hostSampler = sampler;
    t_hostTexture = hostTexture;
}

HostTextureSampling::~HostTextureSampling()
{
    t_hostSampler = previousSampler_;
    t_hostTexture = previousTexture_;
}

TextureBindings::TextureBindings(std::initializer_list<TextureUnit> units)
{
    for (const TextureUnit& u : units) Bind(u.unit, u.texture);
}

TextureBindings::~TextureBindings()
{
    // Reverse order: each texture guard ends while its own unit is active
    // (made so again, in case a hook changed it), then the unit guard makes
    // the previous unit active again.
    for (int i = count_ - 1; i >= 0; --i)
    {
        ffglex::ActivateTextureUnit(GL_TEXTURE0 + slots_[i].unitNumber);
        slots_[i].sampler.reset();
        slots_[i].texture.reset();
        slots_[i].unit.reset();
    }
}

void TextureBindings::Bind(GLuint unit, GLuint texture)
{
    if (texture == 0 || count_ >= kMaxUnits) return;
    Slot& s = slots_[count_++];
    s.unitNumber = unit;
    s.unit.emplace(unit);
    s.texture.emplace(texture);
    if (texture == t_hostTexture && t_hostSampler != 0) s.sampler.emplace(unit, t_hostSampler);
}

namespace
{

struct SavedViewport
{
    GLint rect[4] = {};
    SavedViewport() { ffglex::ReadViewport(rect); }
    ~SavedViewport() { ffglex::SetViewport(rect[0], rect[1], rect[2], rect[3]); }
};

} // namespace

void DrawPass(const ffglex::ScreenQuad& quad, const ffglex::FrameBuffer& target)
{
    DrawPass(quad, target.FBO(), static_cast<int>(target.Width()),
             static_cast<int>(target.Height()));
}

void DrawPass(const ffglex::ScreenQuad& quad, GLuint fbo, int width, int height)
{
    SavedViewport viewport;
    ffglex::ScopedFBOBinding binding(fbo, ffglex::ScopedFBOBinding::RestorePrevious);
    ffglex::SetViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    quad.Draw();
}

void ClearTarget(const ffglex::FrameBuffer& target)
{
    // glClearBuffer takes its value as an argument: the host's clear colour
    // is neither asked for nor changed.
    ffglex::ScopedFBOBinding fbo(target.FBO(), ffglex::ScopedFBOBinding::RestorePrevious);
    const GLfloat transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearBufferfv(GL_COLOR, 0, transparent);
}

} // namespace nuvfx
