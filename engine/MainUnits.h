#pragma once
// The texture units of the programs built on the main template (the pre-pass,
// the tables, the state passes and the main pass): one layout, so a texture
// the effect reads sits on the same unit in each, and a layer above the
// engine (the brand layer) knows which units are its own. Passes with
// programs of their own number their units from 0 beside their code.

#include <GL/glew.h>

namespace nuvfx::units
{

inline constexpr GLuint kSource = 0;      // the picture the look works on ("inputTexture")
inline constexpr GLuint kMaskField = 1;   // the smoothed person field
inline constexpr GLuint kQuietTiles = 2;  // which tiles no layer reaches
inline constexpr GLuint kMotionField = 3; // engine motion
inline constexpr GLuint kPrePass = 4;     // the effect's reduced-size pre-pass
inline constexpr GLuint kPhysics = 5;     // the body-following physics field
inline constexpr GLuint kReveal = 6;      // the motion reveal copy
inline constexpr GLuint kTables = 7;      // the once-per-frame tables
inline constexpr GLuint kState = 8;       // the effect's state memory
inline constexpr GLuint kPastFrames = 9;  // the past frames, this unit and the three after it
inline constexpr GLuint kLogo = 13;       // the brand layer's logo
inline constexpr GLuint kText = 14;       // the brand layer's text atlas
inline constexpr GLuint kInertia = 15;    // the inertia field of large outputs

} // namespace nuvfx::units
