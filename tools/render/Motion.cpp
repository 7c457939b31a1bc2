/*
 * Turns a motion name, with an optional amount, into a Motion, and maps a Motion and a time to a
 * Placement in a w x h frame. ParseMotion and MotionNames walk the same name table, so the names
 * an error lists are exactly the names accepted. MotionAt keeps no state, so frames can be asked
 * for in any order.
 */
#include "tools/render/Motion.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace ffglrender
{

namespace
{
struct Named
{
    const char* name;
    MotionPath path;
};
// Lookup follows table order; the names are all distinct, so at most one entry matches.
constexpr Named kPaths[] = {
    {"none", MotionPath::None},     {"sway", MotionPath::Sway}, {"bob", MotionPath::Bob},
    {"circle", MotionPath::Circle}, {"walk", MotionPath::Walk}, {"zoom", MotionPath::Zoom},
    {"shake", MotionPath::Shake},
};
} // namespace

std::vector<std::string> MotionNames()
{
    std::vector<std::string> names;
    for (const Named& n : kPaths) names.push_back(n.name);
    return names;
}

bool ParseMotion(const std::string& text, Motion* out)
{
    // With no colon, npos makes substr take the whole text, and the amount stays at 1.0.
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    Motion m;
    bool found = false;
    for (const Named& n : kPaths)
    {
        if (name == n.name)
        {
            m.path = n.path;
            found = true;
        }
    }
    if (!found) return false;
    if (colon != std::string::npos)
    {
        const std::string amount = text.substr(colon + 1);
        char* end = nullptr;
        m.amount = std::strtod(amount.c_str(), &end);
        // An empty amount ("sway:"), trailing characters or a non-finite value fail; *out is
        // written only on success.
        if (amount.empty() || end != amount.c_str() + amount.size() || !std::isfinite(m.amount))
            return false;
    }
    *out = m;
    return true;
}

Placement MotionAt(const Motion& motion, double t, int w, int h)
{
    constexpr double kTau = 2.0 * std::numbers::pi;
    // phase runs 0 to 2π over each period; t = 0.5 s with the default 2 s period gives π/2.
    const double phase = kTau * t / motion.period;
    const double a = motion.amount;
    Placement p;
    switch (motion.path)
    {
    case MotionPath::None:
        break;
    case MotionPath::Sway:
        // With a = 1 and w = 1280, dx swings ±153.6 px.
        p.dx = 0.12 * a * w * std::sin(phase);
        p.rotate = 0.04 * a * std::sin(phase);
        break;
    case MotionPath::Bob:
        p.dy = 0.06 * a * h * std::sin(phase);
        break;
    case MotionPath::Circle:
        p.dx = 0.08 * a * w * std::cos(phase);
        p.dy = 0.08 * a * h * std::sin(phase);
        break;
    case MotionPath::Walk:
    {
        // One crossing per period, wrapping around: in from the left edge,
        // out at the right, with a little step bounce.
        const double u = std::fmod(t / motion.period, 1.0);
        // u runs 0 to 1 over each period, so with a = 1 dx goes from -0.8 w to +0.8 w and then
        // jumps back.
        p.dx = (u - 0.5) * w * (1.0 + 0.6 * a);
        // Four bounces per period; dy is never positive.
        p.dy = -0.02 * a * h * std::fabs(std::sin(phase * 4.0));
        break;
    }
    case MotionPath::Zoom:
        // scale goes from 1 to 1 + 0.25a at half a period and back to 1; with a = 1 it peaks at
        // 1.25.
        p.scale = 1.0 + 0.25 * a * (0.5 - 0.5 * std::cos(phase));
        break;
    case MotionPath::Shake:
    {
        // A jolt every half period, decaying quickly; still in between.
        const double u = std::fmod(2.0 * t / motion.period, 1.0);
        // k falls from 1 at each jolt to about 6e-6 at the end of the half period.
        const double k = std::exp(-u * 12.0);
        const int n = int(std::floor(2.0 * t / motion.period));
        // n counts half periods, so jolts alternate right and left, and sin(n * 2.3) varies the
        // vertical kick from jolt to jolt.
        const double dir = (n % 2 == 0) ? 1.0 : -1.0;
        p.dx = dir * 0.08 * a * w * k;
        p.dy = 0.03 * a * h * k * std::sin(n * 2.3);
        break;
    }
    }
    return p;
}

} // namespace ffglrender
