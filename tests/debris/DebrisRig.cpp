/*
 * Runs the debris shader programs on a live GL context for tests. Each piece's four state texels
 * are packed into four 96x1 float textures, and each pass draws into an offscreen target whose
 * pixels are read back. Step runs the sim program once per state row and then writes the rows back
 * into pieces. Atlas and Render read pieces as they stand, so they see whatever Step or the test
 * left there. Every pass uploads its own textures and deletes them afterwards, and unbinds the
 * units it used.
 */
#include "DebrisRig.h"

#include "debris/Debris.h"
#include "debris/DebrisShaders.h"
#include "debris/DebrisUniforms.h"
#include "engine/PassVertex.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace debris_test
{

namespace
{
// The floor keeps the result in [0,1) for negative input too: Fract(-0.25) is 0.75.
float Fract(float x)
{
    return x - std::floor(x);
}

// Packs state row n of every piece into one texel per piece; any n above 2 selects s3.
Image StateImage(const std::array<Piece, 96>& pieces, int n)
{
    Image img(96, 1);
    for (int i = 0; i < 96; ++i)
    {
        const Piece& p = pieces[i];
        img.at(i, 0) = n == 0 ? p.s0 : n == 1 ? p.s1 : n == 2 ? p.s2 : p.s3;
    }
    return img;
}

// The default float format keeps piece state at full precision; the pictures pass 8-bit or half
// formats instead.
GLuint Texture(const Image& img, GLenum format = GL_RGBA32F)
{
    return probe::MakeTexture(img.w, img.h, format, &img);
}

} // namespace

// Worked value: H21(0,0) gives qx=qy=0 and d=0, so the result is Fract(0)=0.
float H21(float x, float y)
{
    float qx = Fract(x * 123.34f), qy = Fract(y * 456.21f);
    const float d = qx * (qx + 45.32f) + qy * (qy + 45.32f);
    qx += d;
    qy += d;
    return Fract(qx * qy);
}

bool Rig::Build()
{
    // The && chain stops at the first program that fails to build, and the quad is initialised
    // only after all six programs compile.
    const bool ok = sim_.Build(nuvfx::kPassVS, nuvfx::kDebrisSimFS) &&
                    atlas_.Build(nuvfx::kPassVS, nuvfx::kDebrisAtlasFS) &&
                    bounds_.Build(nuvfx::kPassVS, nuvfx::kDebrisBoundsFS.c_str()) &&
                    tiles_.Build(nuvfx::kPassVS, nuvfx::kDebrisTilesFS) &&
                    render_.Build(nuvfx::kDebrisTileVS, nuvfx::kDebrisRenderFS.c_str()) &&
                    plain_.Build(nuvfx::kPassVS, nuvfx::DebrisRenderWithoutPieces().c_str()) &&
                    quad_.Initialise();
    if (!ok) std::fprintf(stderr, "a debris pass does not build\n");
    return ok;
}

void Rig::Release()
{
    for (ffglex::ShaderProgram* p : {&sim_, &atlas_, &bounds_, &tiles_, &render_, &plain_})
        p->Release();
    quad_.Release();
}

std::array<Piece, 96> Rig::Step(const SimInputs& in)
{
    GLuint s[4];
    // State is uploaded from pieces on every call, so edits a test makes between steps take
    // effect.
    for (int n = 0; n < 4; ++n) s[n] = Texture(StateImage(pieces, n));
    const GLuint fxT = Texture(fx, GL_RGBA8), fieldT = Texture(field, GL_RGBA16F),
                 physT = Texture(phys, GL_RGBA16F), motionT = Texture(motion, GL_RGBA16F);
    // Targets first: making one rebinds unit 0.
    probe::Target targets[4];
    for (probe::Target& t : targets) t = probe::MakeTarget(96, 1, GL_RGBA32F);
    glUseProgram(sim_.ProgramName());
    // Unit order follows the sim shader's samplers, with s[3] placed last on unit 7, after the
    // fields.
    const GLuint textures[] = {fxT, s[0], s[1], s[2], physT, fieldT, motionT, s[3]};
    for (int u = 0; u < 8; ++u) probe::BindTex(u, textures[u]);
    nuvfx::DebrisFrame frame;
    // Only this field changes with useMotion; the motion texture stays bound on unit 6 either way.
    frame.motionField = in.useMotion ? motionT : 0;
    frame.dt = in.dt;
    frame.amount = in.amount;
    frame.inertia = in.inertia;
    frame.collide = in.collide;
    frame.ground = in.ground;
    frame.materialRow = in.row;
    nuvfx::SetDebrisSimUniforms(sim_, frame, in.seed, in.aspect);
    std::array<Image, 4> out;
    for (int n = 0; n < 4; ++n)
    {
        // All four stages read the same input textures, so stage n writes row n without seeing the
        // other rows' new values.
        sim_.SetFloat("stage", float(n));
        probe::DrawInto(targets[n]);
        out[n] = probe::ReadBack(targets[n]);
        probe::FreeTarget(targets[n]);
    }
    glUseProgram(0);
    for (int u = 0; u < 8; ++u) probe::BindTex(u, 0);
    for (GLuint t : {s[0], s[1], s[2], s[3], fxT, fieldT, physT, motionT}) glDeleteTextures(1, &t);
    // pieces is overwritten only after all four rows have been read back.
    for (int i = 0; i < 96; ++i)
        pieces[i] = {out[0].at(i, 0), out[1].at(i, 0), out[2].at(i, 0), out[3].at(i, 0)};
    return pieces;
}

Image Rig::Atlas(const Image& prev, float aspect)
{
    const GLuint fxT = Texture(fx, GL_RGBA8), prevT = Texture(prev, GL_RGBA8),
                 s0 = Texture(StateImage(pieces, 0)), s2 = Texture(StateImage(pieces, 2));
    probe::Target t = probe::MakeTarget(384, 256, GL_RGBA8);
    glUseProgram(atlas_.ProgramName());
    const GLuint textures[] = {fxT, prevT, s0, s2};
    for (int u = 0; u < 4; ++u) probe::BindTex(u, textures[u]);
    nuvfx::SetDebrisAtlasUniforms(atlas_, aspect);
    probe::DrawInto(t);
    Image img = probe::ReadBack(t);
    probe::FreeTarget(t);
    glUseProgram(0);
    for (int u = 0; u < 4; ++u) probe::BindTex(u, 0);
    for (GLuint x : {fxT, prevT, s0, s2}) glDeleteTextures(1, &x);
    return img;
}

Image Rig::Render(int w, int h, const Image& atlas, const nuvfx::DebrisMaterial& m, float ptime,
                  float lastDt)
{
    GLuint s[4];
    for (int n = 0; n < 4; ++n) s[n] = Texture(StateImage(pieces, n));
    const GLuint fxT = Texture(fx, GL_RGBA8), atlasT = Texture(atlas, GL_RGBA8);
    // Targets first: making one rebinds unit 0.
    probe::Target bounds = probe::MakeTarget(96, 2, GL_RGBA32F);
    const int tile = nuvfx::kDebrisTilePixels;
    probe::Target tiles =
        probe::MakeTarget((w + tile - 1) / tile, 2 * ((h + tile - 1) / tile), GL_RGBA32F);
    probe::Target t = probe::MakeTarget(w, h, GL_RGBA32F);

    const float aspect = float(w) / float(h);
    glUseProgram(bounds_.ProgramName());
    for (int u = 0; u < 4; ++u) probe::BindTex(u, s[u]);
    nuvfx::SetDebrisBoundsUniforms(bounds_, m, lastDt, aspect);
    probe::DrawInto(bounds);

    glUseProgram(tiles_.ProgramName());
    // The tiles pass reads only the bounds output, which is bound on unit 0.
    probe::BindTex(0, bounds.tex);
    nuvfx::SetDebrisTilesUniforms(tiles_, aspect, w, h);
    probe::DrawInto(tiles);

    const GLuint textures[] = {fxT, atlasT, s[0], s[1], s[2], s[3], bounds.tex, tiles.tex};
    for (int u = 0; u < 8; ++u) probe::BindTex(u, textures[u]);
    // Uniform writes go to the program in use, so each program is made current before its uniforms
    // are set.
    for (ffglex::ShaderProgram* p : {&plain_, &render_})
    {
        glUseProgram(p->ProgramName());
        nuvfx::SetDebrisRenderUniforms(*p, m, lastDt, aspect, ptime, w, h);
    }
    // The render driver draws straight into t's framebuffer, so the viewport is set here to cover
    // the full w x h.
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glViewport(0, 0, w, h);
    nuvfx::DrawDebrisRender(quad_, plain_.ProgramName(), render_.ProgramName(),
                            (w + tile - 1) / tile, (h + tile - 1) / tile);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Image img = probe::ReadBack(t);
    probe::FreeTarget(t);
    probe::FreeTarget(tiles);
    probe::FreeTarget(bounds);
    glUseProgram(0);
    for (int u = 0; u < 8; ++u) probe::BindTex(u, 0);
    for (GLuint x : {s[0], s[1], s[2], s[3], fxT, atlasT}) glDeleteTextures(1, &x);
    return img;
}

} // namespace debris_test
