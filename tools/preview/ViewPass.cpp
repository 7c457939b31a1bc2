/*
 * Draws the output texture into a box of the window with one full-viewport triangle, composited by
 * its fragment shader over the chosen backdrop. Create links the program and looks up its uniforms
 * once; Draw sets the viewport and the state it needs and unbinds again afterwards; Release
 * deletes the objects. FitBox gives the box that keeps the output's aspect.
 */
#include "tools/preview/ViewPass.h"

#include "tools/glprobe/GLProbe.h"

#include <GL/glew.h>

#include <algorithm>

namespace ffglpreview
{

namespace
{

// backdrop: 0 checkerboard, 1 black, 2 green. The output is premultiplied,
// so it lies over the backdrop as colour + backdrop * (1 - alpha).
const char* const kViewFragment = R"(#version 410 core
uniform sampler2D outputTexture;
uniform int backdrop;
uniform vec2 boxSize;
in vec2 uv;
out vec4 fragColor;
void main()
{
    vec3 under = vec3(0.0);
    if (backdrop == 0)
    {
        vec2 cell = floor(uv * boxSize / 12.0);
        under = mod(cell.x + cell.y, 2.0) < 1.0 ? vec3(0.42) : vec3(0.62);
    }
    else if (backdrop == 2)
        under = vec3(0.0, 0.694, 0.251);
    vec4 c = texture(outputTexture, uv);
    fragColor = vec4(c.rgb + under * (1.0 - c.a), 1.0);
}
)";

} // namespace

bool ViewPass::Create(std::string* error)
{
    // Create may be called again; the objects from an earlier call are deleted first.
    Release();
    std::string log;
    program_ = glprobe::LinkProgram(glprobe::kViewportTriangleVertex, kViewFragment, &log);
    if (!program_)
    {
        *error = "view shader: " + log;
        return false;
    }
    textureLoc_ = glGetUniformLocation(program_, "outputTexture");
    backdropLoc_ = glGetUniformLocation(program_, "backdrop");
    sizeLoc_ = glGetUniformLocation(program_, "boxSize");
    // A core context draws only with a vertex array bound; no buffers are attached to this one.
    glGenVertexArrays(1, &vao_);
    return true;
}

void ViewPass::Release()
{
    if (program_) glDeleteProgram(program_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    // Zeroed so a second Release, or the destructor after it, deletes nothing.
    program_ = vao_ = 0;
}

void ViewPass::Draw(uint32_t texture, int x, int y, int width, int height, Backdrop backdrop)
{
    glViewport(x, y, width, height);
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(textureLoc_, 0);
    // The enum's order, Checker, Black, Green, gives the 0, 1 and 2 that the shader tests.
    glUniform1i(backdropLoc_, int(backdrop));
    // With the box size in pixels, the checker cells stay 12 window pixels whatever size the box
    // is.
    glUniform2f(sizeLoc_, float(width), float(height));
    glBindVertexArray(vao_);
    // The shader composites by itself and writes alpha 1, so blending stays off; the scissor test
    // is off so a leftover clip rectangle cannot cut the view.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

void FitBox(int areaX, int areaY, int areaW, int areaH, int w, int h, int* x, int* y, int* bw,
            int* bh)
{
    // The tighter axis sets the scale, and max(1, ...) keeps a zero size from dividing by zero.
    // For an 800x720 area and a 640x360 output the scale is min(1.25, 2) = 1.25, which gives an
    // 800x450 box placed 135 pixels up.
    const double scale = std::min(double(areaW) / std::max(1, w), double(areaH) / std::max(1, h));
    *bw = std::max(1, int(w * scale));
    *bh = std::max(1, int(h * scale));
    *x = areaX + (areaW - *bw) / 2;
    *y = areaY + (areaH - *bh) / 2;
}

} // namespace ffglpreview
