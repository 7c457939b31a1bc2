#pragma once
// The debris materials: ten fixed rows of 23 numbers that decide how pieces
// are born, move and look, and the mapping from the engine's `Material`
// option to a row.
//
// Plain data, no GL; usable from any thread.

#include <cstdint>

namespace nuvfx
{

// One material. The fields reach the debris shaders as uniforms of the same
// names; the layout (23 fields of 4 bytes, mShape the only integer) is fixed.
struct DebrisMaterial
{
    float mG;        // gravity; 0 <= mG < 0.5 floats (each piece gets 0.02..0.14)
    float mTau;      // velocity time constant (s) of a middle-sized piece
    float mInherit;  // share of the body's velocity taken at birth
    float mPop;      // outward pop speed at birth, also the spread of depth speed
    float mSpin;     // spin and tumble at birth
    float mFlutA;    // flutter amplitude
    float mFlutW;    // flutter frequency, rad/s
    float mStretch;  // stretch along the travel
    float mExpand;   // growth over the life
    float mTwinkle;  // twinkle strength
    float mAdditive; // share of emitted light (gas)
    float mLife;     // life span, s
    float mSizeMin;  // smallest typical half size, frame heights
    float mSizeMax;  // largest typical half size, frame heights
    float mSpawn;    // spawn-rate factor
    float mDrip;     // > 0: drops fall off still undersides
    float mQuant;    // > 0.5: pieces snap to a grid of their own size
    float mTurb;     // random turbulence
    int32_t mShape;  // shape and shading model 0..8
    float mSizeBy;   // violent moves push the size to mSizeMax (> 0) or mSizeMin (< 0)
    float mRest;     // restitution
    float mFric;     // friction
    float mCollide;  // collision strength with body, floor and walls
};
static_assert(sizeof(DebrisMaterial) == 23 * 4, "23 fields of 4 bytes");

inline constexpr int kDebrisMaterialCount = 10;
extern const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount];

// The `Material` option as the frame reads it: its value rounded to the
// nearest entry. NaN and values beyond the list are kept inside -1..100 so
// they round safely; NaN counts as "None".
int DebrisOptionIndex(float value);

// The row an option index plays: "Auto" (1) plays autoRow, index m >= 2
// plays row m - 2, always clamped to 0..9. Not meaningful for "None" (0).
int DebrisMaterialRow(int optionIndex, int autoRow);

} // namespace nuvfx
