#pragma once
// Runs fragment programs on the test's GL context and reads back what they wrote:
// the probe side of the effect-shader tests. Every draw covers a small RGBA32F
// target so results come back as exact floats, and cases travel in as texels of
// an RGBA32F input texture (one case per texel), so a whole table of cases is
// one draw.

#include <GL/glew.h>

#include <array>
#include <string>
#include <vector>

namespace probe
{

using Vec4 = std::array<float, 4>;

// The vertex stage every probe uses: a full-screen triangle from gl_VertexID
// that hands the fragment stage i_uv (0..1, y up) times maxUV, as the effect's
// own vertex stage does.
extern const char* const kVertex;

// Compiles and links; on failure answers 0 and writes the GL log into *log.
GLuint BuildProgram(const std::string& vertex, const std::string& fragment, std::string* log);

// An RGBA32F texture holding the given texels, width texels wide.
GLuint MakeFloatTexture(const std::vector<Vec4>& texels, int width, int height);

// Draws `program` into a fresh width x height RGBA32F target and reads it back,
// row by row from the bottom. Textures named in `samplers` are bound to units
// 0, 1, ... in order and their sampler uniforms set; the caller sets any other
// uniform between glUseProgram and this call (the program stays bound).
struct Sampler
{
    const char* name;
    GLuint texture;
};
std::vector<Vec4> Draw(GLuint program, int width, int height,
                       const std::vector<Sampler>& samplers = {});

} // namespace probe
