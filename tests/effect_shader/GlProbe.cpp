/*
 * Compiles probe programs, makes float textures, draws one full-screen triangle into a fresh
 * RGBA32F framebuffer and reads the result back as floats. BuildProgram compiles both stages
 * through Compile and then links them; MakeFloatTexture builds the caller's input textures and
 * also Draw's own render target. Draw leaves the program in use for the caller but unbinds its
 * sampler textures and deletes the framebuffer, vertex array and target it made. Each function
 * answers 0 or empty names on failure rather than throwing.
 */
#include "GlProbe.h"

namespace probe
{

// gl_VertexID 0, 1, 2 gives p = (0,0), (2,0), (0,2), so positions (-1,-1), (3,-1), (-1,3) cover
// the whole viewport; over the visible part p runs 0..1 before maxUV scales it.
const char* const kVertex = R"GLSL(#version 410 core
uniform vec2 maxUV;
out vec2 i_uv;
void main()
{
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
    i_uv = p * maxUV;
}
)GLSL";

namespace
{

// Answers the shader name, or 0 after deleting the shader; any stage other than vertex is labelled
// "fragment" in the log.
GLuint Compile(GLenum stage, const std::string& text, std::string* log)
{
    GLuint shader = glCreateShader(stage);
    const char* src = text.c_str();
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one character, so the buffer handed to GL stays writable even when the driver
    // reports an empty log.
    std::string info(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, info.data());
    if (log) *log = (stage == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + info;
    glDeleteShader(shader);
    return 0;
}

} // namespace

GLuint BuildProgram(const std::string& vertex, const std::string& fragment, std::string* log)
{
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex, log);
    if (!vs) return 0;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, log);
    if (!fs)
    {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only flagged for deletion here and are freed with the program, so the
    // link result is unaffected.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return program;
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string info(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, length, nullptr, info.data());
    if (log) *log = "link: " + info;
    glDeleteProgram(program);
    return 0;
}

GLuint MakeFloatTexture(const std::vector<Vec4>& texels, int width, int height)
{
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Expects width * height texels; nearest filtering and edge clamping make any sample return an
    // exact stored texel.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

std::vector<Vec4> Draw(GLuint program, int width, int height, const std::vector<Sampler>& samplers)
{
    // A zero-filled target, so pixels the draw leaves untouched read back as zeros.
    GLuint target =
        MakeFloatTexture(std::vector<Vec4>(size_t(width) * size_t(height)), width, height);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);

    glUseProgram(program);
    // Unit i gets samplers[i]; a name the program lacks yields location -1, which GL ignores.
    for (size_t i = 0; i < samplers.size(); ++i)
    {
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        glBindTexture(GL_TEXTURE_2D, samplers[i].texture);
        glUniform1i(glGetUniformLocation(program, samplers[i].name), GLint(i));
    }
    glViewport(0, 0, width, height);
    // Three vertices with no attribute buffers; the empty vertex array bound above is still
    // required on a core context.
    glDrawArrays(GL_TRIANGLES, 0, 3);

    std::vector<Vec4> out(size_t(width) * size_t(height));
    // Reads the bound framebuffer from its bottom row up.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, out.data());

    // Clears units 0..n-1 so later draws see no stale textures; the program is left in use.
    for (size_t i = 0; i < samplers.size(); ++i)
    {
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
    return out;
}

} // namespace probe
