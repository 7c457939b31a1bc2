/*
 * Keeps one lazily opened GL context per process and wraps the probe library's calls for building
 * programs, making textures and targets, drawing a full-screen quad and reading float results
 * back. DrawInto draws into a caller-made target, and the caller must have bound the program and
 * textures first. Draw is self-contained: it makes its own target and quad, binds the samplers,
 * reads back, then unbinds and frees what it made.
 */
#include "tests/support/Pictures.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace probe
{
namespace
{

// Shared by EnsureContext and EnsureContextCurrent; it is never reset, so it lasts until the
// process ends.
std::unique_ptr<standin::HostContext> context;
// Used only by DrawInto and never released here, so its GL objects belong to the shared context.
glprobe::Quad sharedQuad;

} // namespace

bool EnsureContextCurrent()
{
    // Answers false if EnsureContext never succeeded.
    return context && context->MakeCurrent();
}

bool EnsureContext()
{
    // A failed open is not retried; the message is printed once and later calls simply answer
    // false.
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        std::string error;
        context = glprobe::OpenContext(&error);
        if (!context) std::fprintf(stderr, "no GL context: %s\n", error.c_str());
    }
    return context != nullptr;
}

GLuint BuildProgram(std::string_view vertex, std::string_view fragment, std::string* log)
{
    return glprobe::LinkProgram(vertex, fragment, log);
}

GLuint MakeTexture(int w, int h, GLenum internalFormat, const Image* data)
{
    // The Image's texels are handed over as one flat float array, so the image should hold w x h
    // texels.
    return glprobe::MakeTexture(w, h, internalFormat, data ? &data->px[0].r : nullptr);
}

Target MakeTarget(int w, int h, GLenum internalFormat, const Image* data)
{
    return glprobe::MakeTarget(w, h, internalFormat, data ? &data->px[0].r : nullptr);
}

void Upload(GLuint tex, const Image& img)
{
    glBindTexture(GL_TEXTURE_2D, tex);
    // Replaces the whole texture from the image as floats, then unbinds so later binds start
    // clean.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, img.w, img.h, GL_RGBA, GL_FLOAT, img.px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

void DrawInto(const Target& t)
{
    // Restores the default framebuffer afterwards, so later GL calls do not draw into t by
    // accident.
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glViewport(0, 0, t.w, t.h);
    sharedQuad.Draw();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

Image ReadBack(const Target& t)
{
    Image img(t.w, t.h);
    const std::vector<float> rgba = glprobe::ReadFloats(t.fbo, t.w, t.h);
    // The copy relies on Texel being four packed floats in the same order that ReadFloats returns
    // them.
    std::memcpy(static_cast<void*>(img.px.data()), rgba.data(), rgba.size() * sizeof(float));
    return img;
}

void BindTex(int unit, GLuint tex)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Leaves unit 0 active, so a later bare glBindTexture does not land on `unit`.
    glActiveTexture(GL_TEXTURE0);
}

void SetF(GLuint prog, const char* name, float x)
{
    // A name the program lacks gives location -1, which glUniform ignores.
    glUniform1f(glGetUniformLocation(prog, name), x);
}
void SetF2(GLuint prog, const char* name, float x, float y)
{
    glUniform2f(glGetUniformLocation(prog, name), x, y);
}
void SetI(GLuint prog, const char* name, int x)
{
    glUniform1i(glGetUniformLocation(prog, name), x);
}

GLuint MakeFloatTexture(const std::vector<Vec4>& texels, int width, int height)
{
    return glprobe::MakeTexture(width, height, GL_RGBA32F,
                                texels.empty() ? nullptr : texels[0].data(), GL_NEAREST);
}

std::vector<Vec4> Draw(GLuint program, int width, int height, const std::vector<Sampler>& samplers)
{
    // Nearest filtering on the target, so texel values are read back unblended.
    glprobe::Target target = glprobe::MakeTarget(width, height, GL_RGBA32F, nullptr, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);

    glUseProgram(program);
    auto unitOf = [&](size_t i)
    { return samplers[i].unit >= 0 ? GLenum(samplers[i].unit) : GLenum(i); };
    for (size_t i = 0; i < samplers.size(); ++i)
    {
        glActiveTexture(GL_TEXTURE0 + unitOf(i));
        glBindTexture(GL_TEXTURE_2D, samplers[i].texture);
        // The sampler uniform is set only for listed-position units; explicit units keep whatever
        // the program or caller set.
        if (samplers[i].unit < 0)
            glUniform1i(glGetUniformLocation(program, samplers[i].name), GLint(i));
    }
    glViewport(0, 0, width, height);
    // The quad lives only for this draw: callers may draw on short-lived
    // contexts of their own.
    glprobe::Quad quad;
    quad.Draw();
    quad.Release();

    std::vector<Vec4> out(size_t(width) * size_t(height));
    const std::vector<float> rgba = glprobe::ReadFloats(target.fbo, width, height);
    // The read-back floats fill the Vec4s in place, row by row from the bottom.
    std::memcpy(out.data(), rgba.data(), rgba.size() * sizeof(float));

    // Unbinds exactly the units bound above, so no texture stays attached after the draw.
    for (size_t i = 0; i < samplers.size(); ++i)
    {
        glActiveTexture(GL_TEXTURE0 + unitOf(i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The target's texture and framebuffer are freed here; only the pixel copy is returned.
    glprobe::FreeTarget(target);
    return out;
}

} // namespace probe
