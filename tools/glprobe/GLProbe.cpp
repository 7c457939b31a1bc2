/*
 * Builds the probe's GL objects directly in the current context: shader stages and programs whose
 * failure logs are appended to a caller's string, float textures with optional framebuffers around
 * them, a lazily made two-triangle quad, and float readback. LinkProgram goes through
 * CompileShader, and MakeTarget goes through MakeTexture. Each creator unbinds what it bound,
 * resetting the binding to 0 rather than to the previous one, and hands back names the caller
 * deletes; FreeTarget and Quad::Release are the matching deleters.
 */
#include "tools/glprobe/GLProbe.h"

namespace glprobe
{

// Vertex IDs 0, 1 and 2 give p = (0,0), (2,0) and (0,2), so the clip positions are (-1,-1), (3,-1)
// and (-1,3). That is one triangle larger than the viewport, whose uv runs 0..1 over the visible
// part and up to 2 outside it.
const char* const kViewportTriangleVertex = R"(#version 410 core
out vec2 uv;
void main()
{
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

namespace
{

// A shader's or a program's info log, without the terminating zero.
template <class GetIv, class GetLog> std::string InfoLog(GLuint object, GetIv getIv, GetLog getLog)
{
    GLint size = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &size);
    // The buffer is at least one byte, so info.data() is writable even when the log length is 0;
    // the string is then cut at the first zero, which drops the terminator GL writes.
    std::string info(size_t(size > 0 ? size : 1), '\0');
    getLog(object, GLsizei(info.size()), nullptr, info.data());
    info.resize(info.find('\0') == std::string::npos ? info.size() : info.find('\0'));
    return info;
}

} // namespace

GLuint CompileShader(GLenum stage, std::string_view text, std::string* log)
{
    GLuint shader = glCreateShader(stage);
    const char* source = text.data();
    const GLint length = GLint(text.size());
    glShaderSource(shader, 1, &source, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    // Any stage other than GL_VERTEX_SHADER is labelled fragment in the log, and every failed
    // shader is deleted before 0 is returned, so the caller never holds a failed name.
    if (log)
        *log += (stage == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") +
                InfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
    glDeleteShader(shader);
    return 0;
}

GLuint LinkProgram(std::string_view vertex, std::string_view fragment, std::string* log)
{
    const GLuint vs = CompileShader(GL_VERTEX_SHADER, vertex, log);
    // The fragment stage is compiled only when the vertex stage built, so a vertex failure logs
    // only the vertex error, and fs == 0 then covers both kinds of failure.
    const GLuint fs = vs ? CompileShader(GL_FRAGMENT_SHADER, fragment, log) : 0;
    if (!fs)
    {
        if (vs) glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting attached shaders only flags them; GL frees them with the program, so the link
    // status and log read below are unaffected.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return program;
    if (log) *log += "link: " + InfoLog(program, glGetProgramiv, glGetProgramInfoLog);
    glDeleteProgram(program);
    return 0;
}

GLuint MakeTexture(int width, int height, GLenum internalFormat, const float* rgba, GLenum filter)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // With rgba null, storage is allocated without contents.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, GL_RGBA, GL_FLOAT,
                 rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Level 0 is the only level, so the texture stays complete even when filter is a mipmap mode.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

Target MakeTarget(int width, int height, GLenum internalFormat, const float* rgba, GLenum filter)
{
    Target t;
    t.w = width;
    t.h = height;
    t.tex = MakeTexture(width, height, internalFormat, rgba, filter);
    glGenFramebuffers(1, &t.fbo);
    // Binding GL_FRAMEBUFFER sets both the draw and the read binding, and the unbind below resets
    // both to 0.
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return t;
}

void FreeTarget(Target& target)
{
    if (target.fbo) glDeleteFramebuffers(1, &target.fbo);
    if (target.tex) glDeleteTextures(1, &target.tex);
    // Zeroing the whole target makes a second FreeTarget on it do nothing.
    target = {};
}

std::vector<float> ReadFloats(GLuint fbo, int width, int height)
{
    // Four floats per pixel, with the product taken in size_t; for example, 2×3 pixels gives 24
    // floats.
    std::vector<float> rgba(size_t(width) * size_t(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return rgba;
}

void Quad::Draw()
{
    // The vertex array and buffer are made on the first Draw, so that call must happen with the
    // context current that is to own them.
    if (!vao_)
    {
        // x, y, u, v per corner.
        const float corners[] = {-1, -1, 0, 0, 1, -1, 1, 0, 1,  1, 1, 1,
                                 -1, -1, 0, 0, 1, 1,  1, 1, -1, 1, 0, 1};
        // Six corners form the triangles (-1,-1) (1,-1) (1,1) and (-1,-1) (1,1) (-1,1), each with
        // uv = ((x+1)/2, (y+1)/2).
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        // The stride is 16 bytes, and attribute 1 starts 8 bytes into each corner.
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                              reinterpret_cast<void*>(2 * sizeof(float)));
        // Unbinding GL_ARRAY_BUFFER leaves the vertex array's attributes in place, because
        // glVertexAttribPointer already recorded the buffer into them.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

void Quad::Release()
{
    // On a quad that was never drawn both names are 0, and nothing is deleted.
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    vao_ = vbo_ = 0;
}

} // namespace glprobe
