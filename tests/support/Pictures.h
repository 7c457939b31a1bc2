#pragma once
// Float pictures in and out of GL for probing one program on a real context:
// upload a picture, draw a program over a float target, read it back. Two
// shapes of data: Image (a picture of Texels, x right, y up) and flat Vec4
// lists (one case per texel, rows bottom-first).
//
// Programs drawn here are built against the effect's vertex text
// (EffectVertex() in tests/support/EngineText.h): the quad's position and
// i_uv = uv * maxUV.

#include "tools/glprobe/GLProbe.h"

#include <GL/glew.h>

#include <array>
#include <string>
#include <string_view>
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

using Vec4 = std::array<float, 4>;
using glprobe::Target;

// One context for the whole test process, made current on first use. The
// quad DrawInto uses lives in it, so it is never switched or destroyed.
bool EnsureContext();
// Makes that context current again after a test switched to another.
bool EnsureContextCurrent();

// Compiles and links; answers 0 and appends the GL log to *log on failure.
GLuint BuildProgram(std::string_view vertex, std::string_view fragment, std::string* log = nullptr);

// A 2D texture with linear filtering and clamp to edge; data may be null.
GLuint MakeTexture(int w, int h, GLenum internalFormat, const Image* data = nullptr);
Target MakeTarget(int w, int h, GLenum internalFormat = GL_RGBA16F, const Image* data = nullptr);
using glprobe::FreeTarget;
void Upload(GLuint tex, const Image& img);

// Draws the quad into t (on the shared context) with the program already in
// use and its textures bound by the caller.
void DrawInto(const Target& t);
Image ReadBack(const Target& t);

void BindTex(int unit, GLuint tex);
void SetF(GLuint prog, const char* name, float x);
void SetF2(GLuint prog, const char* name, float x, float y);
void SetI(GLuint prog, const char* name, int x);

// An RGBA32F texture holding the given texels, width texels wide, nearest
// filtering.
GLuint MakeFloatTexture(const std::vector<Vec4>& texels, int width, int height);

// Draws `program` into a fresh width x height RGBA32F target on the current
// context and reads it back, row by row from the bottom. A texture in
// `samplers` without a unit is bound to the unit of its place in the list
// (0, 1, ...) and its sampler uniform set; one with a unit is bound there and
// its sampler uniform left as the caller set it (a program whose units the
// product's own code sets). The caller sets any other uniform between
// glUseProgram and this call (the program stays bound).
struct Sampler
{
    const char* name;
    GLuint texture;
    int unit = -1;
};
std::vector<Vec4> Draw(GLuint program, int width, int height,
                       const std::vector<Sampler>& samplers = {});

} // namespace probe
