/*
 * Saves and restores the GL state libobs relies on around one FFGL module call. Capture queries
 * each item into the struct's fields, PrepareForModule sets a fixed baseline on the module's
 * framebuffer, and Restore writes every field back. The expected order is Capture,
 * PrepareForModule, the module call, then Restore, all on the same context. PrepareForModule reads
 * and writes no fields, which is why it is static.
 */
#include "tools/obs/OBSGLState.h"

#include <GL/glew.h>

namespace obsffgl
{

namespace
{

// Stored states are GLint or GLboolean values; any non-zero value enables the capability.
void SetEnabled(GLenum capability, GLint enabled)
{
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}

} // namespace

void OBSGLState::Capture()
{
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    blend = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendFactors[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendFactors[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendFactors[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blendFactors[3]);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEquations[0]);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEquations[1]);
    scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // glGetBooleanv fills GLboolean values, which are copied one by one into the byte fields.
    for (int i = 0; i < 4; ++i) colorMask[i] = mask[i];
    cullFace = glIsEnabled(GL_CULL_FACE);
    // A core profile answers one value, a compatibility profile two.
    polygonMode[0] = polygonMode[1] = GL_FILL;
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    framebufferSrgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    depthTest = glIsEnabled(GL_DEPTH_TEST);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    // Querying each unit means switching the active unit, so the captured one is put back
    // afterwards and Capture leaves the state as it found it.
    for (int unit = 0; unit < kUnits; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
        glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
    }
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
}

void OBSGLState::Restore() const
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    SetEnabled(GL_BLEND, blend);
    glBlendFuncSeparate(static_cast<GLenum>(blendFactors[0]), static_cast<GLenum>(blendFactors[1]),
                        static_cast<GLenum>(blendFactors[2]), static_cast<GLenum>(blendFactors[3]));
    glBlendEquationSeparate(static_cast<GLenum>(blendEquations[0]),
                            static_cast<GLenum>(blendEquations[1]));
    SetEnabled(GL_SCISSOR_TEST, scissorTest);
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    SetEnabled(GL_CULL_FACE, cullFace);
    // Only the first captured mode is applied, to both faces.
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode[0]));
    glUseProgram(static_cast<GLuint>(program));
    SetEnabled(GL_FRAMEBUFFER_SRGB, framebufferSrgb);
    SetEnabled(GL_DEPTH_TEST, depthTest);
    // Binding per unit moves the active unit, so the captured one is set last.
    for (int unit = 0; unit < kUnits; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[unit]));
        glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(samplers[unit]));
    }
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
}

void OBSGLState::PrepareForModule(std::uint32_t framebuffer, std::uint32_t width,
                                  std::uint32_t height)
{
    // GL_FRAMEBUFFER binds both the draw and read targets to the module's framebuffer; Restore
    // puts each back separately.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Textures, program and vertex array are left as they are; only sampler objects are cleared.
    for (int unit = 0; unit < kUnits; ++unit) glBindSampler(static_cast<GLuint>(unit), 0);
}

} // namespace obsffgl
