#pragma once
// The fixed-function state that would corrupt a pass drawing over a whole
// target of its own: blending, depth, stencil, scissor and face culling are
// switched off, all four colour channels written, for the length of a scope;
// then they, and the viewport as it was when the scope began, come back.
// (A culled quad draws nothing; a host's scissor box or blend would mix the
// host's settings into the pass.)
//
// Caller: any pass, on the host's render thread with its context current.
// Reads go through the frame's known state (gl/KnownState.h). Owns no GL
// object.

#include <GL/glew.h>

namespace ffglex
{

class ScopedDrawState
{
public:
    ScopedDrawState();
    ~ScopedDrawState();
    ScopedDrawState(const ScopedDrawState&) = delete;
    ScopedDrawState& operator=(const ScopedDrawState&) = delete;

private:
    static constexpr GLenum kCaps[] = {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST,
                                       GL_CULL_FACE};
    static constexpr int kCapCount = int(sizeof(kCaps) / sizeof(kCaps[0]));
    bool was_[kCapCount] = {};
    GLboolean colorMask_[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLint viewport_[4] = {};
};

// The 2D and 2D-array textures of units 0 .. count-1 and the active unit, put
// back when the scope ends: for passes that bind on their own units with
// plain GL calls. count is at most kMaxUnits.
class ScopedUnitTextures
{
public:
    static constexpr int kMaxUnits = 8;
    explicit ScopedUnitTextures(int count);
    ~ScopedUnitTextures();
    ScopedUnitTextures(const ScopedUnitTextures&) = delete;
    ScopedUnitTextures& operator=(const ScopedUnitTextures&) = delete;

private:
    int count_;
    GLint active_ = GL_TEXTURE0;
    GLint tex2D_[kMaxUnits] = {};
    GLint texArray_[kMaxUnits] = {};
};

} // namespace ffglex
