/*
 * Gives GL tests one shared off-screen context and small helpers: programs built from source,
 * float RGBA textures with framebuffers, a full-viewport quad, and texture and uniform binding.
 * The context and the quad are file-scope state made once on first use, so EnsureContext must
 * succeed before any other helper is called. Helpers that switch framebuffer or active unit set
 * them back to 0 before returning.
 */
#include "GLProbe.h"

#include "platform/GLLoader.h"
#include "tools/host/EglContext.h"

#include <cstdio>
#include <memory>

namespace probe
{
namespace
{

// On a compile error, appends the driver's log (cut to 4095 characters) to log when one is given,
// deletes the shader and returns 0.
GLuint Compile(GLenum type, const char* text, std::string* log)
{
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char buf[4096] = {};
        glGetShaderInfoLog(s, sizeof(buf) - 1, nullptr, buf);
        if (log) *log += buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Shared quad objects, made once by EnsureQuad and kept for the life of the context.
GLuint quadVao = 0, quadVbo = 0;

void EnsureQuad()
{
    if (quadVao) return;
    // Six vertices of five floats each, uv then position, forming two triangles that cover clip
    // space from -1 to 1 with uv from 0 to 1.
    const float v[] = {0, 1, -1, 1,  0, 1, 1, 1, 1, 0, 0, 0, -1, -1, 0,
                       0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, 0, 1,  -1, 0};
    glGenVertexArrays(1, &quadVao);
    glGenBuffers(1, &quadVbo);
    glBindVertexArray(quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(v), v, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // The 20-byte stride is five floats. Position (attribute 0) starts 8 bytes in, after the two
    // uv floats at offset 0 (attribute 1).
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(8));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

} // namespace

namespace
{
std::unique_ptr<standin::EglContext> context;
} // namespace

bool EnsureContextCurrent()
{
    // Answers false until EnsureContext has made a context.
    return context && context->MakeCurrent();
}

bool EnsureContext()
{
    // ok keeps the result of the creation attempt. Once a context exists, later calls just return
    // ok, while a failed creation leaves context empty so the next call tries again.
    static bool ok = false;
    if (!context)
    {
        std::string error;
        context = standin::EglContext::Create({}, &error);
        if (!context) std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        ok = context && platform::LoadGLEntryPoints();
    }
    return ok;
}

GLuint BuildProgram(const char* vs, const char* fs, std::string* log)
{
    // Both stages are compiled before either is checked, so the log gathers errors from each.
    GLuint v = Compile(GL_VERTEX_SHADER, vs, log);
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, log);
    if (!v || !f)
    {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Deleting the shaders after linking only flags them, and GL frees them along with the
    // program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char buf[4096] = {};
        glGetProgramInfoLog(p, sizeof(buf) - 1, nullptr, buf);
        if (log) *log += buf;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// With data null, the texture storage is left undefined. With data, its pixels are read as RGBA
// floats and must cover w x h.
GLuint MakeTexture(int w, int h, GLenum internalFormat, const Image* data)
{
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, GL_RGBA, GL_FLOAT,
                 data ? data->px.data() : nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

Target MakeTarget(int w, int h, GLenum internalFormat, const Image* data)
{
    Target t;
    t.w = w;
    t.h = h;
    t.tex = MakeTexture(w, h, internalFormat, data);
    // The framebuffer draws into the texture's level 0, so the texture holds whatever DrawInto
    // renders.
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return t;
}

void FreeTarget(Target& t)
{
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.tex) glDeleteTextures(1, &t.tex);
    // Resetting to zeros makes a second FreeTarget call skip both deletes.
    t = {};
}

void Upload(GLuint tex, const Image& img)
{
    glBindTexture(GL_TEXTURE_2D, tex);
    // Writes from the corner at 0,0, so the image must be no larger than the texture.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, img.w, img.h, GL_RGBA, GL_FLOAT, img.px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Draws with whichever program is current, so callers must call glUseProgram and set uniforms
// first. The viewport covers the whole target.
void DrawInto(const Target& t)
{
    EnsureQuad();
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glViewport(0, 0, t.w, t.h);
    glBindVertexArray(quadVao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

Image ReadBack(const Target& t)
{
    Image img(t.w, t.h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
    // Rows come back bottom row first, as GL stores them.
    glReadPixels(0, 0, t.w, t.h, GL_RGBA, GL_FLOAT, img.px.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return img;
}

void BindTex(int unit, GLuint tex)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Makes unit 0 active again so that later plain binds land on unit 0.
    glActiveTexture(GL_TEXTURE0);
}

void SetF(GLuint prog, const char* name, float x)
{
    // Uniforms go to the current program, so prog must be the one in use. A name not found in the
    // program gives location -1, which GL ignores.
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

} // namespace probe
