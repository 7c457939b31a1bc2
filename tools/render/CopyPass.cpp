/*
 * Copies a texture with a full-viewport triangle. Create links the program once, freeing any
 * earlier objects first; Draw binds the texture to unit 0 and draws; Release deletes the objects.
 */
#include "tools/render/CopyPass.h"

#include "tools/glprobe/GLProbe.h"

#include <GL/glew.h>

#include <string>

namespace ffglrender
{

namespace
{

const char* const kCopyFragment = R"(#version 410 core
uniform sampler2D inputTexture;
in vec2 uv;
out vec4 fragColor;
void main()
{
    fragColor = texture(inputTexture, uv);
}
)";

} // namespace

bool CopyPass::Create(std::string* error)
{
    Release();
    std::string log;
    program_ = glprobe::LinkProgram(glprobe::kViewportTriangleVertex, kCopyFragment, &log);
    if (!program_)
    {
        // error may be null; the failure is still answered by the return value.
        if (error) *error = "copy shader: " + log;
        return false;
    }
    glGenVertexArrays(1, &vao_);
    return true;
}

void CopyPass::Release()
{
    if (program_) glDeleteProgram(program_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    program_ = vao_ = 0;
}

void CopyPass::Draw(uint32_t texture)
{
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The sampler's location is looked up at each draw rather than stored.
    glUniform1i(glGetUniformLocation(program_, "inputTexture"), 0);
    glBindVertexArray(vao_);
    // Blending off, so the copy replaces the destination's pixels, alpha included.
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

} // namespace ffglrender
