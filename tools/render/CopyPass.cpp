#include "tools/render/GlFrame.h"

#include "platform/GLLoader.h"

#include <GL/glew.h>

#include <cstring>

namespace ffglrender
{

bool LoadToolGL(std::string* error)
{
    static int state = 0; // 0 not tried, 1 ok, -1 failed
    if (state == 0) state = platform::LoadGLEntryPoints() ? 1 : -1;
    if (state < 0 && error) *error = "cannot load the OpenGL entry points";
    return state > 0;
}

bool GlFrame::Create(int width, int height, std::string* error)
{
    Release();
    width_ = width;
    height_ = height;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize)
    {
        if (error)
            *error = "frame size " + std::to_string(width) + "x" + std::to_string(height) +
                     " is outside what the GL allows (1 to " + std::to_string(maxSize) + ")";
        return false;
    }
    GLint prevTex = 0, prevFbo = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevTex);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prevFbo);

    for (uint32_t* tex : {&input_, &output_})
    {
        glGenTextures(1, tex);
        glBindTexture(GL_TEXTURE_2D, *tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output_, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(prevFbo));
    glBindTexture(GL_TEXTURE_2D, GLuint(prevTex));
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        if (error)
            *error = "cannot make the output framebuffer (status 0x" + std::to_string(status) + ")";
        Release();
        return false;
    }
    return true;
}

void GlFrame::Release()
{
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (input_) glDeleteTextures(1, &input_);
    if (output_) glDeleteTextures(1, &output_);
    fbo_ = input_ = output_ = 0;
}

void GlFrame::Upload(const Image& image)
{
    // GL rows run bottom to top; FFGL pictures have their origin bottom-left.
    std::vector<uint8_t> flipped(image.rgba.size());
    const size_t row = size_t(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
        std::memcpy(flipped.data() + size_t(image.height - 1 - y) * row,
                    image.rgba.data() + size_t(y) * row, row);
    GLint prevTex = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevTex);
    glBindTexture(GL_TEXTURE_2D, input_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    flipped.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(prevTex));
}

void GlFrame::BeginOutput()
{
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

Image GlFrame::Read() const
{
    Image image = Image::Make(width_, height_);
    std::vector<uint8_t> raw(image.rgba.size());
    GLint prevRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prevRead));
    const size_t row = size_t(width_) * 4;
    for (int y = 0; y < height_; ++y)
        std::memcpy(image.rgba.data() + size_t(y) * row, raw.data() + size_t(height_ - 1 - y) * row,
                    row);
    return image;
}

namespace
{

const char* const kCopyVertex = R"(#version 410 core
out vec2 uv;
void main()
{
    // One triangle that covers the viewport; no buffers needed.
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kCopyFragment = R"(#version 410 core
uniform sampler2D inputTexture;
in vec2 uv;
out vec4 fragColor;
void main()
{
    fragColor = texture(inputTexture, uv);
}
)";

GLuint Compile(GLenum kind, const char* text, std::string* error)
{
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
        if (error) *error = std::string("copy shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

bool CopyPass::Create(std::string* error)
{
    Release();
    const GLuint vs = Compile(GL_VERTEX_SHADER, kCopyVertex, error);
    const GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, kCopyFragment, error) : 0;
    if (!vs || !fs)
    {
        if (vs) glDeleteShader(vs);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        if (error) *error = "copy shader does not link";
        Release();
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
    glUniform1i(glGetUniformLocation(program_, "inputTexture"), 0);
    glBindVertexArray(vao_);
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

} // namespace ffglrender
