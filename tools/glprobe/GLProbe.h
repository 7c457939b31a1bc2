#pragma once
// Raw-GL helpers for looking at what a program or a plug-in drew, on a real
// headless context: build a program and keep its log, float textures and
// render targets, a full-screen quad, and readback as exact floats.
//
// Everything but OpenContext runs on the thread that has the context current
// and makes objects in that context; the caller owns every name handed back
// and deletes it with the context current. Nothing here changes state it does
// not say it changes.

#include "tools/host/HostContext.h"

#include <GL/glew.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace glprobe
{

// A desktop GL 4.1 core context (the stand-in host's), made current, with the
// GL entry points loaded. Null, with the reason in *error, when GL cannot be
// used.
std::unique_ptr<standin::HostContext> OpenContext(std::string* error = nullptr);

// Compiles one stage. On failure answers 0 and appends the stage's name and
// the GL log to *log.
GLuint CompileShader(GLenum stage, std::string_view text, std::string* log = nullptr);

// Compiles and links a vertex and a fragment text; the shaders are deleted
// once linked. On failure answers 0 and appends the log to *log.
GLuint LinkProgram(std::string_view vertex, std::string_view fragment, std::string* log = nullptr);

// A 2D texture, clamped at the edges, no mipmaps. `rgba` (4 floats a texel,
// rows bottom-first) may be null. Leaves unit 0's 2D binding at 0.
GLuint MakeTexture(int width, int height, GLenum internalFormat, const float* rgba,
                   GLenum filter = GL_LINEAR);

// A framebuffer with one texture as colour attachment 0.
struct Target
{
    GLuint fbo = 0;
    GLuint tex = 0;
    int w = 0, h = 0;
};
Target MakeTarget(int width, int height, GLenum internalFormat = GL_RGBA32F,
                  const float* rgba = nullptr, GLenum filter = GL_LINEAR);
void FreeTarget(Target& target);

// Every pixel of fbo's colour attachment 0 as RGBA floats, rows bottom-first.
// Waits for the GPU. Leaves the read framebuffer binding at 0.
std::vector<float> ReadFloats(GLuint fbo, int width, int height);

// A vertex stage for one triangle that covers the viewport, drawn with
// glDrawArrays(GL_TRIANGLES, 0, 3) and any vertex array bound (it reads no
// attributes); it hands `uv` (0..1 over the viewport, y up) to the fragment
// stage.
extern const char* const kViewportTriangleVertex;

// Two triangles covering clip space, laid out like the plug-in base's quad:
// location 0 the position (x, y; z = 0, w = 1), location 1 the texture
// coordinate (0..1, y up).
class Quad
{
public:
    Quad() = default;
    Quad(const Quad&) = delete;
    Quad& operator=(const Quad&) = delete;

    // Makes the vertex array on first use; binds it, draws, unbinds it.
    void Draw();
    // Deletes the objects (with their context current); Draw makes them anew.
    void Release();

private:
    GLuint vao_ = 0, vbo_ = 0;
};

} // namespace glprobe
