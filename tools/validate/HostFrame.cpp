/*
 * Sets up a distinctive host state, sends one frame under it, and reports everything the frame
 * changed or left wrong. HostScene's constructor makes the host-side GL objects and puts back
 * every binding it moved. Apply then binds all of those objects, so any binding a module moves and
 * forgets shows up as a non-default value. CheckedFrame applies the scene and drains stale errors.
 * It then captures HostState around instance.Process and appends state differences, pending errors
 * and, on request, bad pixels to problems. TestPicture makes a premultiplied input picture for
 * such frames.
 */
#include "tools/validate/HostFrame.h"

#include "tools/glprobe/GLProbe.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>

namespace ffglvalidate
{

const char* const kHostVertex = R"GLSL(#version 410 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)GLSL";

const char* const kHostFragment = R"GLSL(#version 410 core
out vec4 colour;
void main() { colour = vec4(1.0, 0.0, 1.0, 1.0); }
)GLSL";

namespace
{

// Drops trailing newlines and turns the rest into ';', so a multi-line Compare diff fits one
// problem line; "a\nb\n" becomes "a;b".
std::string Oneline(std::string text)
{
    while (!text.empty() && text.back() == '\n') text.pop_back();
    for (char& ch : text)
        if (ch == '\n') ch = ';';
    return text;
}

// Maps an index in a row-major readback to (x, y); with width 48, index 100 gives (4, 2).
std::string PixelAt(std::size_t index, std::uint32_t width)
{
    return "(" + std::to_string(index % width) + ", " + std::to_string(index / width) + ")";
}

} // namespace

HostScene::HostScene()
{
    program_ = glprobe::LinkProgram(kHostVertex, kHostFragment);
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &buffer_);
    // These bindings are saved so that building a scene leaves the context's own bindings as they
    // were; each is restored once its objects exist.
    GLint previousVAO = 0, previousBuffer = 0, previousTexture = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVAO);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    // One triangle at (-1,-1), (3,-1), (-1,3) covers the whole -1..1 clip square.
    const float triangle[6] = {-1, -1, 3, -1, -1, 3};
    glBufferData(GL_ARRAY_BUFFER, sizeof(triangle), triangle, GL_STATIC_DRAW);
    // One 1x1 texture per unit 0-15, so Apply can give every unit its own distinct 2D binding.
    glGenTextures(16, textures_);
    const std::uint8_t texel[4] = {255, 0, 255, 255};
    for (GLuint texture : textures_)
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    // A second set of saved bindings, read before the array, 3D, uniform and renderbuffer objects
    // are bound.
    GLint previousArray = 0, previous3D = 0, previousUniform = 0, previousRenderbuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &previousArray);
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &previous3D);
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &previousUniform);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);
    glGenTextures(1, &arrayTexture_);
    glBindTexture(GL_TEXTURE_2D_ARRAY, arrayTexture_);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glBindTexture(GL_TEXTURE_2D_ARRAY, GLuint(previousArray));
    glGenTextures(1, &texture3D_);
    glBindTexture(GL_TEXTURE_3D, texture3D_);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glBindTexture(GL_TEXTURE_3D, GLuint(previous3D));
    // Storage is allocated with no data: [0] goes on the generic binding and [1] on every indexed
    // point in Apply.
    glGenBuffers(2, uniformBuffers_);
    for (GLuint buffer : uniformBuffers_)
    {
        glBindBuffer(GL_UNIFORM_BUFFER, buffer);
        glBufferData(GL_UNIFORM_BUFFER, 256, nullptr, GL_STATIC_DRAW);
    }
    glBindBuffer(GL_UNIFORM_BUFFER, GLuint(previousUniform));
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previousRenderbuffer));
    // The array buffer and vertex array are restored last, in reverse of the order they were bound
    // at the top.
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previousBuffer));
    glBindVertexArray(GLuint(previousVAO));
}

// Deletes in reverse order of creation, so it needs the context that made these names to be
// current.
HostScene::~HostScene()
{
    glDeleteRenderbuffers(1, &renderbuffer_);
    glDeleteBuffers(2, uniformBuffers_);
    glDeleteTextures(1, &texture3D_);
    glDeleteTextures(1, &arrayTexture_);
    glDeleteTextures(16, textures_);
    glDeleteBuffers(1, &buffer_);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteProgram(program_);
}

void HostScene::Apply(int variant, const standin::HostTarget& target) const
{
    glBindFramebuffer(GL_FRAMEBUFFER, target.FBO());
    glViewport(0, 0, GLsizei(target.Width()), GLsizei(target.Height()));
    glUseProgram(program_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    // Every unit 0-15 gets its own 2D texture plus the shared array and 3D textures, so HostState
    // sees non-zero bindings on each unit.
    for (GLenum unit = 0; unit < 16; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, textures_[unit]);
        glBindTexture(GL_TEXTURE_2D_ARRAY, arrayTexture_);
        glBindTexture(GL_TEXTURE_3D, texture3D_);
    }
    // Ends on unit 5 rather than 0, so a module that changes the active unit and does not put it
    // back shows in the snapshot's active texture.
    glActiveTexture(GL_TEXTURE0 + 5);
    // A host that keeps its own uniform blocks bound, with another buffer on
    // the generic binding: binding an indexed point, even to put the host's
    // buffer back, also moves the generic binding, which must be restored too.
    for (int point = 0; point < UniformBufferPoints(); ++point)
        glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(point), uniformBuffers_[1]);
    // This must follow the loop, because glBindBufferBase left the generic binding on buffer [1].
    // Putting [0] there makes the generic and indexed bindings differ.
    glBindBuffer(GL_UNIFORM_BUFFER, uniformBuffers_[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A plain host has no pixel buffer bound and no skips, whatever the
    // streaming host before it in this context left.
    if (!transfer_) standin::HostPixelTransfer::Clear();
    if (variant == 0)
    {
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glBlendEquation(GL_FUNC_ADD);
        glDisable(GL_SCISSOR_TEST);
        // The scissor box is set even while the test is off, so a changed box is caught in either
        // variant.
        glScissor(0, 0, GLsizei(target.Width()), GLsizei(target.Height()));
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        // 4 is GL's initial alignment for both packing and unpacking.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    }
    else
    {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquation(GL_FUNC_ADD);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, GLsizei(target.Width()), GLsizei(target.Height()));
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        // Values other than 4 mean a module that uploads or reads pixels assuming the defaults
        // meets other values here.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 2);
    }
    // Row length is reset in both variants; the transfer, applied after it, puts its own pixel
    // store values in place last.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (transfer_) transfer_->Apply();
}

// Drains at most 16 errors and stops at the first GL_NO_ERROR; the bound keeps the loop finite.
// Each error is written as "0x0502 ", and the trailing space is dropped below.
std::string TakeGLErrors()
{
    std::string errors;
    for (int i = 0; i < 16; ++i)
    {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        char text[16];
        std::snprintf(text, sizeof(text), "0x%04X ", error);
        errors += text;
    }
    if (!errors.empty()) errors.pop_back();
    return errors;
}

// Tests each pixel in order: finite, then in range, then premultiplied. A pixel is counted under
// the first test it fails only. The margin is about 0.0059, so red 0.505 with alpha 0.5 passes and
// red 0.51 fails.
std::string CheckPixelsFloat(const std::vector<float>& rgba, std::uint32_t width)
{
    // 8-bit intermediate targets round to the nearest 1/255.
    const float margin = 1.5f / 255.0f;
    std::size_t nonFinite = 0, outside = 0, notPremultiplied = 0;
    std::string first;
    // i + 3 < size skips a trailing partial pixel, and an empty readback reports nothing.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    {
        const float* p = &rgba[i];
        const char* what = nullptr;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) ||
            !std::isfinite(p[3]))
        {
            ++nonFinite;
            what = "not finite";
        }
        else if (p[0] < -margin || p[1] < -margin || p[2] < -margin || p[3] < -margin ||
                 p[0] > 1 + margin || p[1] > 1 + margin || p[2] > 1 + margin || p[3] > 1 + margin)
        {
            ++outside;
            what = "outside 0..1";
        }
        else if (p[0] > p[3] + margin || p[1] > p[3] + margin || p[2] > p[3] + margin)
        {
            ++notPremultiplied;
            what = "colour above alpha (not premultiplied)";
        }
        if (what && first.empty())
        {
            char values[96];
            std::snprintf(values, sizeof(values), " = (%g, %g, %g, %g)", p[0], p[1], p[2], p[3]);
            first = std::string(what) + " first at " + PixelAt(i / 4, width) + values;
        }
    }
    if (first.empty()) return {};
    return std::to_string(nonFinite) + " pixels not finite, " + std::to_string(outside) +
           " outside 0..1, " + std::to_string(notPremultiplied) + " not premultiplied; " + first;
}

std::string CheckPixels8(const std::vector<std::uint8_t>& rgba, std::uint32_t width)
{
    std::size_t bad = 0;
    std::string first;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    {
        const std::uint8_t* p = &rgba[i];
        // p[3] + 1 is computed as int, so alpha 255 does not wrap. One step of slack allows
        // rounding: (129,0,0,128) passes and (130,0,0,128) fails.
        if (p[0] > p[3] + 1 || p[1] > p[3] + 1 || p[2] > p[3] + 1)
        {
            if (bad++ == 0)
                first = "first at " + PixelAt(i / 4, width) + " = (" + std::to_string(p[0]) + ", " +
                        std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
                        std::to_string(p[3]) + ")";
        }
    }
    if (!bad) return {};
    return std::to_string(bad) + " pixels with colour above alpha (not premultiplied); " + first;
}

std::uint64_t CheckedFrame(const standin::Instance& instance, standin::HostTarget& target,
                           const HostScene& scene, int variant, const FrameInput& input,
                           bool checkPixels, const std::string& label,
                           std::vector<std::string>* problems)
{
    scene.Apply(variant, target);
    // Discards errors raised by Apply or earlier calls, so only the frame's own errors are
    // reported.
    TakeGLErrors();

    // Without an input texture, the record is sized like the target with handle 0.
    standin::TextureRecord texture{};
    if (input.texture)
        texture = input.texture->Record();
    else
        texture = {target.Width(), target.Height(), target.Width(), target.Height(), 0};
    // nullInput sends one slot holding null. noInputs sends a count of 0 and no array, which
    // overrides nullInput.
    standin::TextureRecord* inputs[1] = {input.nullInput ? nullptr : &texture};
    standin::ProcessRecord record{input.noInputs ? 0u : 1u, input.noInputs ? nullptr : inputs,
                                  target.FBO()};

    // Captured after Apply and the error drain, so only changes made by Process count.
    const HostState before = HostState::Capture();
    const std::uint64_t answer = instance.Process(record);
    const std::string diff = before.Compare(HostState::Capture());
    if (!diff.empty())
        problems->push_back(label + ": the frame changed the host's GL state: " + Oneline(diff));
    const std::string errors = TakeGLErrors();
    if (!errors.empty())
        problems->push_back(label + ": the frame left GL errors pending: " + errors);

    if (checkPixels)
    {
        // The target's binding is put back after the format query, so the readback does not leave
        // the scene's 2D binding changed for the next frame.
        GLint internalFormat = 0;
        GLint previousTexture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
        glBindTexture(GL_TEXTURE_2D, target.Texture());
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
        glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
        // An RGBA32F target is read as float and checked for finiteness, range and
        // premultiplication. Any other format is read as 8-bit, where only premultiplication is
        // checked.
        const std::string bad = internalFormat == GL_RGBA32F
                                    ? CheckPixelsFloat(target.ReadRGBA32F(), target.Width())
                                    : CheckPixels8(target.ReadRGBA8(), target.Width());
        if (!bad.empty()) problems->push_back(label + ": output " + bad);
    }
    // The raw answer is returned whatever problems were found; callers judge it themselves.
    return answer;
}

// u and v are pixel centres in 0..1. Alpha is 1 inside radius 0.3 and ramps to 0 at 0.4. For
// example, u=0.5, v=0.85 gives d=0.35 and a=0.5, which makes the pixel (64, 108, 64, 128). Colour
// is scaled by a, so the picture is premultiplied, and row y=0 comes first in memory.
std::vector<std::uint8_t> TestPicture(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
        {
            const float u = (x + 0.5f) / width, v = (y + 0.5f) / height;
            const float d = std::hypot(u - 0.5f, v - 0.5f);
            const float a = d < 0.3f ? 1.0f : d < 0.4f ? (0.4f - d) * 10.0f : 0.0f;
            std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
            p[0] = std::uint8_t(std::lround(u * a * 255.0f));
            p[1] = std::uint8_t(std::lround(v * a * 255.0f));
            p[2] = std::uint8_t(std::lround(0.5f * a * 255.0f));
            p[3] = std::uint8_t(std::lround(a * 255.0f));
        }
    return pixels;
}

} // namespace ffglvalidate
