#pragma once
// Small raw-GL harness for probing one pass program on a real context: upload
// float pictures, draw a pass into a float target, read the target back.

#include <GL/glew.h>

#include <string>
#include <vector>

namespace probe
{

struct Texel
{
    float r = 0, g = 0, b = 0, a = 0;
};

struct Image
{
    int w = 0, h = 0;
    std::vector<Texel> px;
    Image() = default;
    Image(int width, int height, Texel fill = {})
        : w(width), h(height), px(size_t(width) * height, fill)
    {
    }
    Texel& at(int x, int y) { return px[size_t(y) * w + x]; }
    const Texel& at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// One EGL context for the whole test process, made current on first use.
// The probe's quad lives in it, so it is never switched or destroyed.
bool EnsureContext();
// Makes that context current again after a test switched to another.
bool EnsureContextCurrent();

// Compiles kPassVS + fs; answers 0 and fills *log on failure.
GLuint BuildProgram(const char* vs, const char* fs, std::string* log = nullptr);

// A 2D texture with linear filtering and clamp to edge; data may be null.
GLuint MakeTexture(int w, int h, GLenum internalFormat, const Image* data = nullptr);

struct Target
{
    GLuint fbo = 0;
    GLuint tex = 0;
    int w = 0, h = 0;
};
Target MakeTarget(int w, int h, GLenum internalFormat = GL_RGBA16F, const Image* data = nullptr);
void FreeTarget(Target& t);
void Upload(GLuint tex, const Image& img);

// Draws a full-screen quad (the plug-in base's vertex layout) into t with
// program already in use and its textures bound by the caller.
void DrawInto(const Target& t);
Image ReadBack(const Target& t);

void BindTex(int unit, GLuint tex);
void SetF(GLuint prog, const char* name, float x);
void SetF2(GLuint prog, const char* name, float x, float y);
void SetI(GLuint prog, const char* name, int x);

} // namespace probe
