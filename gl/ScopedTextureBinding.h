#pragma once
// Binds a texture to a target of the active texture unit for the length of a
// scope.
//
// Caller: any pass, on the host's render thread with its GL context current.
// The texture bound to the target of the active unit when the guard was made
// is bound again when the guard ends (destructor or EndScope, whichever comes
// first). The restore goes to whatever unit is active then, so a guard must
// end while the unit it was made on is active again: make the unit's
// ScopedSamplerActivation first and let it end last. The guard owns no GL
// object.

#include "gl/BindingQuery.h"

#include <GL/glew.h>

namespace ffglex
{

class ScopedTextureBinding
{
public:
    ScopedTextureBinding(GLenum target, GLuint texture)
        : target_(target), previous_(CurrentBinding(TextureBindingQuery(target)))
    {
        glBindTexture(target_, texture);
        bound_ = true;
    }
    virtual ~ScopedTextureBinding() { EndScope(); }
    ScopedTextureBinding(const ScopedTextureBinding&) = delete;
    ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

    void EndScope()
    {
        if (!bound_) return;
        glBindTexture(target_, previous_);
        bound_ = false;
    }

private:
    GLenum target_;
    bool bound_ = false;
    GLuint previous_;
};

class Scoped2DTextureBinding : public ScopedTextureBinding
{
public:
    explicit Scoped2DTextureBinding(GLuint texture) : ScopedTextureBinding(GL_TEXTURE_2D, texture)
    {
    }
};

} // namespace ffglex
