#include "DebrisRig.h"

#include "debris/DebrisShaders.h"
#include "engine/PassVertex.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace debris_test
{

namespace
{
float Fract(float x)
{
    return x - std::floor(x);
}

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

GLuint Texture(const Image& img, GLenum format = GL_RGBA32F)
{
    return probe::MakeTexture(img.w, img.h, format, &img);
}

void SetMaterial(GLuint prog, const nuvfx::DebrisMaterial& m)
{
    using probe::SetF;
    SetF(prog, "mG", m.mG);
    SetF(prog, "mTau", m.mTau);
    SetF(prog, "mInherit", m.mInherit);
    SetF(prog, "mPop", m.mPop);
    SetF(prog, "mSpin", m.mSpin);
    SetF(prog, "mLife", m.mLife);
    SetF(prog, "mSizeMin", m.mSizeMin);
    SetF(prog, "mSizeMax", m.mSizeMax);
    SetF(prog, "mSpawn", m.mSpawn);
    SetF(prog, "mDrip", m.mDrip);
    SetF(prog, "mTurb", m.mTurb);
    SetF(prog, "mSizeBy", m.mSizeBy);
    SetF(prog, "mRest", m.mRest);
    SetF(prog, "mFric", m.mFric);
    SetF(prog, "mStretch", m.mStretch);
    SetF(prog, "mExpand", m.mExpand);
    SetF(prog, "mTwinkle", m.mTwinkle);
    SetF(prog, "mAdditive", m.mAdditive);
    SetF(prog, "mQuant", m.mQuant);
    SetF(prog, "mFlutA", m.mFlutA);
    SetF(prog, "mFlutW", m.mFlutW);
    probe::SetI(prog, "mShape", m.mShape);
}
} // namespace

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
    std::string log;
    sim_ = probe::BuildProgram(nuvfx::kPassVS, nuvfx::kDebrisSimFS, &log);
    atlas_ = probe::BuildProgram(nuvfx::kPassVS, nuvfx::kDebrisAtlasFS, &log);
    bounds_ = probe::BuildProgram(nuvfx::kPassVS, nuvfx::kDebrisBoundsFS.c_str(), &log);
    tiles_ = probe::BuildProgram(nuvfx::kPassVS, nuvfx::kDebrisTilesFS, &log);
    render_ = probe::BuildProgram(nuvfx::kPassVS, nuvfx::kDebrisRenderFS.c_str(), &log);
    if (!sim_ || !atlas_ || !bounds_ || !tiles_ || !render_)
        std::fprintf(stderr, "%s\n", log.c_str());
    return sim_ && atlas_ && bounds_ && tiles_ && render_;
}

void Rig::Release()
{
    for (GLuint p : {sim_, atlas_, bounds_, tiles_, render_})
        if (p) glDeleteProgram(p);
    sim_ = atlas_ = bounds_ = tiles_ = render_ = 0;
}

std::array<Piece, 96> Rig::Step(const SimInputs& in)
{
    const nuvfx::DebrisMaterial& m = nuvfx::kDebrisMaterials[in.row];
    GLuint s[4];
    for (int n = 0; n < 4; ++n) s[n] = Texture(StateImage(pieces, n));
    const GLuint fxT = Texture(fx, GL_RGBA8), fieldT = Texture(field, GL_RGBA16F),
                 physT = Texture(phys, GL_RGBA16F), motionT = Texture(motion, GL_RGBA16F);
    // Targets first: making one rebinds unit 0.
    probe::Target targets[4];
    for (probe::Target& t : targets) t = probe::MakeTarget(96, 1, GL_RGBA32F);
    glUseProgram(sim_);
    const char* samplers[] = {"fxTex",   "s0Tex",    "s1Tex",     "s2Tex",
                              "physTex", "fieldTex", "motionTex", "s3Tex"};
    const GLuint textures[] = {fxT, s[0], s[1], s[2], physT, fieldT, motionT, s[3]};
    for (int u = 0; u < 8; ++u)
    {
        probe::SetI(sim_, samplers[u], u);
        probe::BindTex(u, textures[u]);
    }
    SetMaterial(sim_, m);
    probe::SetF(sim_, "useMotion", in.useMotion ? 1.0f : 0.0f);
    probe::SetF(sim_, "dt", in.dt);
    probe::SetF(sim_, "amount", in.amount);
    probe::SetF(sim_, "inertia", in.inertia);
    probe::SetF(sim_, "seed", in.seed);
    probe::SetF(sim_, "aspect", in.aspect);
    probe::SetF(sim_, "mCollide", m.mCollide * in.collide);
    probe::SetF(sim_, "mFloor", in.ground);
    std::array<Image, 4> out;
    for (int n = 0; n < 4; ++n)
    {
        probe::SetF(sim_, "stage", float(n));
        probe::DrawInto(targets[n]);
        out[n] = probe::ReadBack(targets[n]);
        probe::FreeTarget(targets[n]);
    }
    glUseProgram(0);
    for (int u = 0; u < 8; ++u) probe::BindTex(u, 0);
    for (GLuint t : {s[0], s[1], s[2], s[3], fxT, fieldT, physT, motionT}) glDeleteTextures(1, &t);
    for (int i = 0; i < 96; ++i)
        pieces[i] = {out[0].at(i, 0), out[1].at(i, 0), out[2].at(i, 0), out[3].at(i, 0)};
    return pieces;
}

Image Rig::Atlas(const Image& prev, float aspect)
{
    const GLuint fxT = Texture(fx, GL_RGBA8), prevT = Texture(prev, GL_RGBA8),
                 s0 = Texture(StateImage(pieces, 0)), s2 = Texture(StateImage(pieces, 2));
    probe::Target t = probe::MakeTarget(384, 256, GL_RGBA8);
    glUseProgram(atlas_);
    const char* samplers[] = {"fxTex", "prevAtlas", "s0Tex", "s2Tex"};
    const GLuint textures[] = {fxT, prevT, s0, s2};
    for (int u = 0; u < 4; ++u)
    {
        probe::SetI(atlas_, samplers[u], u);
        probe::BindTex(u, textures[u]);
    }
    probe::SetF(atlas_, "aspect", aspect);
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
    probe::Target bounds = probe::MakeTarget(96, 1, GL_RGBA32F);
    const int tile = nuvfx::kDebrisTilePixels;
    probe::Target tiles =
        probe::MakeTarget((w + tile - 1) / tile, (h + tile - 1) / tile, GL_RGBA32F);
    probe::Target t = probe::MakeTarget(w, h, GL_RGBA32F);

    glUseProgram(bounds_);
    const char* stateSamplers[] = {"s0Tex", "s1Tex", "s2Tex", "s3Tex"};
    for (int u = 0; u < 4; ++u)
    {
        probe::SetI(bounds_, stateSamplers[u], u);
        probe::BindTex(u, s[u]);
    }
    probe::SetF(bounds_, "lastDt", lastDt);
    probe::SetF(bounds_, "aspect", float(w) / float(h));
    probe::SetF(bounds_, "mStretch", m.mStretch);
    probe::SetF(bounds_, "mExpand", m.mExpand);
    probe::SetF(bounds_, "mFlutA", m.mFlutA);
    probe::DrawInto(bounds);

    glUseProgram(tiles_);
    probe::SetI(tiles_, "boundsTex", 0);
    probe::BindTex(0, bounds.tex);
    probe::SetF(tiles_, "aspect", float(w) / float(h));
    probe::SetF2(tiles_, "tileSpan", float(tile) / float(w), float(tile) / float(h));
    probe::DrawInto(tiles);

    glUseProgram(render_);
    const char* samplers[] = {"fxTex", "atlasTex", "s0Tex",     "s1Tex",
                              "s2Tex", "s3Tex",    "boundsTex", "tilesTex"};
    const GLuint textures[] = {fxT, atlasT, s[0], s[1], s[2], s[3], bounds.tex, tiles.tex};
    for (int u = 0; u < 8; ++u)
    {
        probe::SetI(render_, samplers[u], u);
        probe::BindTex(u, textures[u]);
    }
    probe::SetF2(render_, "renderSize", float(w), float(h));
    SetMaterial(render_, m);
    probe::SetF(render_, "lastDt", lastDt);
    probe::SetF(render_, "aspect", float(w) / float(h));
    probe::SetF(render_, "ptime", ptime);
    probe::DrawInto(t);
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
