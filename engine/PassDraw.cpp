#include "engine/PassDraw.h"

#include "gl/ScopedFBOBinding.h"

namespace nuvfx
{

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
        glActiveTexture(GL_TEXTURE0 + slots_[i].unitNumber);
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
}

namespace
{

struct SavedViewport
{
    GLint rect[4] = {};
    SavedViewport() { glGetIntegerv(GL_VIEWPORT, rect); }
    ~SavedViewport() { glViewport(rect[0], rect[1], rect[2], rect[3]); }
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
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    quad.Draw();
}

void ClearTarget(const ffglex::FrameBuffer& target)
{
    GLfloat previous[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    ffglex::ScopedFBOBinding fbo(target.FBO(), ffglex::ScopedFBOBinding::RestorePrevious);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(previous[0], previous[1], previous[2], previous[3]);
}

ScopedPassState::ScopedPassState()
{
    for (size_t i = 0; i < sizeof(kCaps) / sizeof(kCaps[0]); ++i)
    {
        was_[i] = glIsEnabled(kCaps[i]) == GL_TRUE;
        if (was_[i]) glDisable(kCaps[i]);
    }
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

ScopedPassState::~ScopedPassState()
{
    glColorMask(colorMask_[0], colorMask_[1], colorMask_[2], colorMask_[3]);
    for (size_t i = 0; i < sizeof(kCaps) / sizeof(kCaps[0]); ++i)
    {
        if (was_[i]) glEnable(kCaps[i]);
    }
}

} // namespace nuvfx
