#pragma once
// The two triangles every full-screen pass draws: clip space −1..1 with
// texture coordinates 0..1, attribute 0 the position (vec3, read as vec4 with
// w = 1) and attribute 1 the texture coordinate (vec2).
//
// Owner: a plug-in instance or a pass, on the host's render thread with its GL
// context current. Initialise once, Draw any number of times (the caller binds
// the program and the textures), Release before the context goes. The
// destructor does not touch GL: an owner that forgets Release leaks the vertex
// array and its buffer. Every call leaves the caller's vertex array and array
// buffer bound as it found them.
//
// Moving: a move construction touches no GL and leaves the source empty. Move
// assignment first releases what the target held (its context must be
// current), then takes over the source's objects and leaves the source empty.

#include "gl/ReleaseAndTake.h"

#include <GL/glew.h>

#include <utility>

namespace ffglex
{

class ScreenQuad
{
public:
    ScreenQuad() = default;
    ScreenQuad(const ScreenQuad&) = delete;
    ScreenQuad& operator=(const ScreenQuad&) = delete;
    ScreenQuad(ScreenQuad&& other) noexcept { Swap(other); }
    ScreenQuad& operator=(ScreenQuad&& other) noexcept { return ReleaseAndTake(*this, other); }

    // flipped puts v = 0 at the top edge, for hosts whose textures start at
    // the top left. Answers false (nothing created) when GL gives no names.
    // Initialising again without Release answers false and keeps the quad.
    bool Initialise(bool flipped = false);

    // Draws six vertices as triangles. Draws nothing before Initialise or
    // after Release.
    void Draw() const;
    // Draws the six vertices `count` times as instances (gl_InstanceID 0 to
    // count - 1), for passes that place each instance themselves.
    void DrawInstances(GLsizei count) const;

    void Release();

    GLuint VertexArray() const { return vao_; }
    GLuint VertexBuffer() const { return vbo_; }

    // Exchanges what two owners hold; no GL call.
    void Swap(ScreenQuad& other) noexcept
    {
        std::swap(vao_, other.vao_);
        std::swap(vbo_, other.vbo_);
    }

private:
    GLuint vao_ = 0;
    GLuint vbo_ = 0;
};

} // namespace ffglex
