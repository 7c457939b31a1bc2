#pragma once
// Simple motion paths that animate a still picture, so that an effect's
// motion, inertia and reveal have something to follow. Every path is a pure
// function of time: the same frame always gets the same placement.

#include "tools/render/Image.h"

#include <string>
#include <vector>

namespace ffglrender
{

enum class MotionPath
{
    None,
    Sway,   // side to side, like a performer shifting weight
    Bob,    // up and down
    Circle, // a small loop
    Walk,   // enters from the left, crosses, leaves right
    Zoom,   // steps towards the camera and back
    Shake,  // quick jolts: stresses inertia
};

struct Motion
{
    MotionPath path = MotionPath::None;
    double amount = 1.0; // scales the size of the movement
    double period = 2.0; // seconds per cycle
};

// Parses "sway", "circle:0.5" (name and amount). False for an unknown name.
bool ParseMotion(const std::string& text, Motion* out);
std::vector<std::string> MotionNames();

// Placement of the picture at time t (seconds) in a w x h frame.
Placement MotionAt(const Motion& motion, double t, int w, int h);

} // namespace ffglrender
