#pragma once
// Binds a sampler object to a texture unit for the length of a scope, so the
// textures read through that unit are sampled by the sampler's state and not
// by whatever the host set on its own texture (mip filters, nearest, wrap).
// The unit's previous sampler (the host's, or none) is bound again when the
// scope ends; the active unit is left as it was.
//
// Caller: a pass, on the host's render thread with its context current; the
// sampler is the caller's and outlives the scope. unit is 0-based.

#include "gl/KnownState.h"
#include "gl/ScopedSamplerActivation.h"

#include <GL/glew.h>

namespace ffglex
{

class ScopedSamplerBinding
{
public:
    ScopedSamplerBinding(GLuint unit, GLuint sampler) : unit_(unit)
    {
        if (sampler == 0) return;
        previous_ = Swap(sampler);
        bound_ = true;
    }
    ~ScopedSamplerBinding() { EndScope(); }
    ScopedSamplerBinding(const ScopedSamplerBinding&) = delete;
    ScopedSamplerBinding& operator=(const ScopedSamplerBinding&) = delete;

    void EndScope()
    {
        if (!bound_) return;
        Swap(previous_);
        bound_ = false;
    }

private:
    // The sampler binding is read and noted per unit through the active one.
    GLuint Swap(GLuint sampler) const
    {
        const GLint active = ReadInteger(GL_ACTIVE_TEXTURE);
        if (GLuint(active) != GL_TEXTURE0 + unit_) ActivateTextureUnit(GL_TEXTURE0 + unit_);
        const GLuint was = GLuint(ReadInteger(GL_SAMPLER_BINDING));
        glBindSampler(unit_, sampler);
        NoteInteger(GL_SAMPLER_BINDING, GLint(sampler));
        if (GLuint(active) != GL_TEXTURE0 + unit_) ActivateTextureUnit(GLuint(active));
        return was;
    }

    GLuint unit_;
    GLuint previous_ = 0;
    bool bound_ = false;
};

} // namespace ffglex
