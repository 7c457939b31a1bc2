/*
 * Owns a vertex array and a buffer holding two triangles that cover clip space, with texture
 * coordinates upright or flipped vertically. Initialise fills them once under scoped bindings, so
 * the caller's vertex array and array buffer come back afterwards. Draw and DrawInstances bind the
 * array only for the draw call. Release always zeroes both names.
 */
#include "gl/ScreenQuad.h"

#include "gl/ContextRecord.h"
#include "gl/KnownState.h"
#include "gl/ScopedBufferBinding.h"
#include "gl/ScopedVAOBinding.h"

#include <cstdint>

namespace ffglex
{

namespace
{

// Per vertex: u, v, x, y, z.
constexpr float kNormal[6][5] = {
    {0, 1, -1, 1, 0},  {1, 1, 1, 1, 0}, {0, 0, -1, -1, 0},
    {0, 0, -1, -1, 0}, {1, 1, 1, 1, 0}, {1, 0, 1, -1, 0},
};
// Same positions as kNormal with each v replaced by 1 - v.
constexpr float kFlipped[6][5] = {
    {0, 0, -1, 1, 0},  {1, 0, 1, 1, 0}, {0, 1, -1, -1, 0},
    {0, 1, -1, -1, 0}, {1, 0, 1, 1, 0}, {1, 1, 1, -1, 0},
};
// 6 vertices × 5 floats × 4 bytes = 120, so the upload sized by kNormal fits either table.
static_assert(sizeof(kNormal) == 120 && sizeof(kFlipped) == 120);

constexpr GLsizei kStride = 5 * sizeof(float);
// Each 20-byte vertex stores u, v before x, y, z, hence position at byte 8 and UV at 0.
constexpr uintptr_t kPositionOffset = 2 * sizeof(float);
constexpr uintptr_t kUVOffset = 0;

} // namespace

bool ScreenQuad::Initialise(bool flipped)
{
    // A second call fails rather than overwriting live names; Release first to rebuild.
    if (vao_ != 0 || vbo_ != 0) return false;
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    if (vao_ == 0 || vbo_ == 0)
    {
        // If only one name was generated, Release drops it and leaves both at 0.
        Release();
        return false;
    }

    ScopedVAOBinding vaoBinding(vao_);
    ScopedVBOBinding vboBinding(vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kNormal), flipped ? kFlipped : kNormal, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<const void*>(kPositionOffset));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<const void*>(kUVOffset));
    // The attribute pointers already captured the buffer, so unbinding it here leaves the vertex
    // array intact; ends run in reverse order of creation.
    vboBinding.EndScope();
    vaoBinding.EndScope();
    return true;
}

void ScreenQuad::Draw() const
{
    // An uninitialised or released quad draws nothing.
    if (vao_ == 0 || vbo_ == 0) return;
    ScopedVAOBinding vaoBinding(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

void ScreenQuad::DrawInstances(GLsizei count) const
{
    if (vao_ == 0 || vbo_ == 0 || count <= 0) return;
    ScopedVAOBinding vaoBinding(vao_);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, count);
}

void ScreenQuad::Release()
{
    // When GLDeletesAllowed() is false the names are cleared with no GL call.
    if (GLDeletesAllowed())
    {
        if (vbo_ != 0) glDeleteBuffers(1, &vbo_);
        if (vao_ != 0) glDeleteVertexArrays(1, &vao_);
        ForgetKnownState(); // a deleted object bound anywhere is unbound
    }
    vbo_ = 0;
    vao_ = 0;
}

} // namespace ffglex
