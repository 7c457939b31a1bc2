/*
 * Sets the uniforms of each debris pass from the frame's controls and one material row. Each
 * function first points the pass's sampler names at texture units, in the order of its name array,
 * and then sets the scalars. The simulation looks up its material through in.materialRow, while
 * the bounds and render passes are handed the material directly. In the simulation, collision
 * strength is the material's mCollide scaled by the frame's collide control. The floor switch
 * comes from the frame's ground control, not from the material.
 */
#include "debris/DebrisUniforms.h"

#include "debris/DebrisShaders.h"

#include <algorithm>

namespace nuvfx
{

// The sampler array's order is the unit order the sim shader expects. stage is not set here: the
// caller sets it for each of the four draws, one per state texture.
void SetDebrisSimUniforms(ffglex::ShaderProgram& program, const DebrisFrame& in, float seed,
                          float aspect)
{
    const DebrisMaterial& m = kDebrisMaterials[in.materialRow];
    const char* samplers[] = {"fxTex",   "s0Tex",    "s1Tex",     "s2Tex",
                              "physTex", "fieldTex", "motionTex", "s3Tex"};
    for (int u = 0; u < 8; ++u) program.SetInt(samplers[u], u);
    // The sim reads motionTex only when useMotion > 0.5. At 0, every spawn candidate counts as
    // fully moving (mot = 1.0).
    program.SetFloat("useMotion", in.motionField != 0 ? 1.0f : 0.0f);
    program.SetFloat("dt", in.dt);
    program.SetFloat("amount", in.amount);
    program.SetFloat("inertia", in.inertia);
    program.SetFloat("seed", seed);
    program.SetFloat("aspect", aspect);
    program.SetFloat("mG", m.mG);
    program.SetFloat("mTau", m.mTau);
    program.SetFloat("mInherit", m.mInherit);
    program.SetFloat("mPop", m.mPop);
    program.SetFloat("mSpin", m.mSpin);
    program.SetFloat("mLife", m.mLife);
    program.SetFloat("mSizeMin", m.mSizeMin);
    program.SetFloat("mSizeMax", m.mSizeMax);
    program.SetFloat("mSpawn", m.mSpawn);
    program.SetFloat("mDrip", m.mDrip);
    program.SetFloat("mTurb", m.mTurb);
    program.SetFloat("mSizeBy", m.mSizeBy);
    program.SetFloat("mRest", m.mRest);
    program.SetFloat("mFric", m.mFric);
    // The shader gates body, floor and wall collisions on mCollide > 0 and scales restitution and
    // friction by it. A collide control of 0 therefore turns all three off, whatever the material
    // says.
    program.SetFloat("mCollide", m.mCollide * in.collide);
    // The floor test needs mFloor > 0.5, so ground acts as an on/off switch rather than a
    // strength.
    program.SetFloat("mFloor", in.ground);
}

void SetDebrisAtlasUniforms(ffglex::ShaderProgram& program, float aspect)
{
    program.SetInt("fxTex", 0);
    program.SetInt("prevAtlas", 1);
    program.SetInt("s0Tex", 2);
    program.SetInt("s2Tex", 3);
    program.SetFloat("aspect", aspect);
}

void SetDebrisBoundsUniforms(ffglex::ShaderProgram& program, const DebrisMaterial& m, float lastDt,
                             float aspect)
{
    const char* samplers[] = {"s0Tex", "s1Tex", "s2Tex", "s3Tex"};
    for (int u = 0; u < 4; ++u) program.SetInt(samplers[u], u);
    program.SetFloat("lastDt", lastDt);
    program.SetFloat("aspect", aspect);
    program.SetFloat("mStretch", m.mStretch);
    program.SetFloat("mExpand", m.mExpand);
    program.SetFloat("mFlutA", m.mFlutA);
    program.SetFloat("mQuant", m.mQuant);
    program.SetInt("mShape", m.mShape);
}

void SetDebrisTilesUniforms(ffglex::ShaderProgram& program, float aspect, int width, int height)
{
    program.SetInt("boundsTex", 0);
    program.SetFloat("aspect", aspect);
    // The width and height of one 16-pixel tile in uv units. max(..., 1) keeps a zero render size
    // from dividing by zero.
    program.SetVec2(
        "tileSpan", static_cast<float>(kDebrisTilePixels) / static_cast<float>(std::max(width, 1)),
        static_cast<float>(kDebrisTilePixels) / static_cast<float>(std::max(height, 1)));
    // The number of tile rows, rounded up. For example, height 1080 gives (1080 + 15) / 16 = 68,
    // with the last row only partly covered.
    program.SetInt("tileRows", (std::max(height, 1) + kDebrisTilePixels - 1) / kDebrisTilePixels);
}

void SetDebrisRenderUniforms(ffglex::ShaderProgram& program, const DebrisMaterial& m, float lastDt,
                             float aspect, float ptime, int width, int height)
{
    const char* samplers[] = {"fxTex", "atlasTex", "s0Tex",     "s1Tex",
                              "s2Tex", "s3Tex",    "boundsTex", "tilesTex"};
    for (int u = 0; u < 8; ++u) program.SetInt(samplers[u], u);
    program.SetVec2("renderSize", static_cast<float>(width), static_cast<float>(height));
    program.SetFloat("lastDt", lastDt);
    program.SetFloat("aspect", aspect);
    program.SetFloat("ptime", ptime);
    program.SetFloat("mLife", m.mLife);
    program.SetFloat("mStretch", m.mStretch);
    program.SetFloat("mExpand", m.mExpand);
    program.SetFloat("mTwinkle", m.mTwinkle);
    program.SetFloat("mAdditive", m.mAdditive);
    program.SetFloat("mQuant", m.mQuant);
    program.SetFloat("mFlutA", m.mFlutA);
    program.SetFloat("mFlutW", m.mFlutW);
    program.SetInt("mShape", m.mShape);
}

} // namespace nuvfx
