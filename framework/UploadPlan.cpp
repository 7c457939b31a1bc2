/*
 * Turns the parameter list into uniform entries, each named after its first member. Consecutive
 * red, green, blue runs become one vec3; hue, saturation, brightness, alpha runs become one vec4.
 * Booleans and events become a bool, buffers get no uniform, and every other parameter becomes a
 * float. Declarations writes the uniforms for the fragment text, and Locate finds them plus the
 * standard uniforms in one program. Send uploads the current values through those locations,
 * converting hue groups to RGB.
 */
#include "framework/UploadPlan.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ffglqs
{
namespace
{

// The types a colour group is made of, in list order.
constexpr FFUInt32 kRGBGroup[] = {FF_TYPE_RED, FF_TYPE_GREEN, FF_TYPE_BLUE};
constexpr FFUInt32 kHueGroup[] = {FF_TYPE_HUE, FF_TYPE_SATURATION, FF_TYPE_BRIGHTNESS,
                                  FF_TYPE_ALPHA};

// The bounds test comes first, so a run cut short by the end of the list is not a group.
template <std::size_t N>
bool GroupAt(const std::vector<std::shared_ptr<Param>>& params, std::size_t i,
             const FFUInt32 (&types)[N])
{
    if (i + N > params.size()) return false;
    for (std::size_t k = 0; k < N; ++k)
        if (params[i + k]->GetType() != types[k]) return false;
    return true;
}

} // namespace

UploadPlan::UploadPlan(const std::vector<std::shared_ptr<Param>>& params)
    : paramCount_(params.size())
{
    // Example: red, green, blue, boolean, buffer gives one RGB entry and one Bool entry, with
    // paramCount_ 5. A lone red without green and blue after it becomes a float.
    for (std::size_t i = 0; i < params.size();)
    {
        Entry entry{Kind::Float, {params[i].get(), nullptr, nullptr, nullptr}};
        std::size_t width = 1;
        if (GroupAt(params, i, kRGBGroup))
        {
            entry.kind = Kind::RGB;
            width = std::size(kRGBGroup);
        }
        else if (GroupAt(params, i, kHueGroup))
        {
            entry.kind = Kind::Hue;
            width = std::size(kHueGroup);
        }
        else if (params[i]->GetType() == FF_TYPE_BOOLEAN || params[i]->GetType() == FF_TYPE_EVENT)
        {
            entry.kind = Kind::Bool;
        }
        // Members past the group width stay null; Float and Bool entries read only members[0].
        for (std::size_t k = 1; k < width; ++k) entry.members[k] = params[i + k].get();
        // A buffer (the FFT bins) reaches the shader by no uniform.
        if (width > 1 || params[i]->GetType() != FF_TYPE_BUFFER) entries_.push_back(entry);
        i += width;
    }
}

std::string UploadPlan::Declarations() const
{
    std::string text;
    for (const Entry& e : entries_)
    {
        switch (e.kind)
        {
        case Kind::RGB:
            text += "uniform vec3 ";
            break;
        case Kind::Hue:
            text += "uniform vec4 ";
            break;
        case Kind::Bool:
            text += "uniform bool ";
            break;
        case Kind::Float:
            text += "uniform float ";
            break;
        }
        text += e.members[0]->GetName();
        text += ";\n";
    }
    return text;
}

UploadPlan::Locations UploadPlan::Locate(ffglex::ShaderProgram& program) const
{
    Locations l;
    l.time = program.UniformLocation("time");
    l.deltaTime = program.UniformLocation("deltaTime");
    l.frame = program.UniformLocation("frame");
    l.resolution = program.UniformLocation("resolution");
    l.bpm = program.UniformLocation("bpm");
    l.phase = program.UniformLocation("phase");
    l.entries.reserve(entries_.size());
    // Locations are pushed in entry order, so Send pairs l.entries[n] with entries_[n].
    for (const Entry& e : entries_)
        l.entries.push_back(program.UniformLocation(e.members[0]->GetName().c_str()));
    return l;
}

void UploadPlan::Send(const Locations& l, const StandardUniforms& s) const
{
    // Skipping -1 saves a trip into the driver per dropped uniform; GL would
    // ignore the call anyway.
    if (l.time >= 0) glUniform1f(l.time, s.time);
    if (l.deltaTime >= 0) glUniform1f(l.deltaTime, s.deltaTime);
    if (l.frame >= 0) glUniform1i(l.frame, s.frame);
    if (l.resolution >= 0) glUniform2f(l.resolution, s.width, s.height);
    if (l.bpm >= 0) glUniform1f(l.bpm, s.bpm);
    if (l.phase >= 0) glUniform1f(l.phase, s.phase);

    // The minimum guards against locations made by a plan with fewer entries.
    const std::size_t count = std::min(entries_.size(), l.entries.size());
    for (std::size_t n = 0; n < count; ++n)
    {
        const GLint location = l.entries[n];
        if (location < 0) continue;
        const Entry& e = entries_[n];
        const Param* const* m = e.members.data();
        switch (e.kind)
        {
        case Kind::RGB:
            glUniform3f(location, m[0]->GetValue(), m[1]->GetValue(), m[2]->GetValue());
            break;
        case Kind::Hue:
        {
            float h = m[0]->GetValue();
            // Hue 1 is the same colour as hue 0. Unmapped, it gives sector 6, which falls to the
            // default branch and yields r=v, g=p, b=v, a magenta instead of red.
            if (h == 1.0f) h = 0.0f;
            float r = 0.0f, g = 0.0f, b = 0.0f;
            HsvToRgb(h, m[1]->GetValue(), m[2]->GetValue(), r, g, b);
            glUniform4f(location, r, g, b, m[3]->GetValue());
            break;
        }
        case Kind::Bool:
            glUniform1i(location, m[0]->GetValue() != 0.0f ? 1 : 0); // NaN counts as set
            break;
        case Kind::Float:
            glUniform1f(location, m[0]->GetValue());
            break;
        }
    }
}

void HsvToRgb(float h, float s, float v, float& r, float& g, float& b)
{
    if (s == 0.0f)
    {
        r = g = b = v;
        return;
    }
    // The hue splits into six sectors, and f is the position inside one. For example, h 0.5, s 1,
    // v 1 gives hh 3, sector 3, f 0, p 0, q 1, so r 0, g 1, b 1.
    const float hh = h * 6.0f;
    const float sector = std::floor(hh);
    const float f = hh - sector;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    // A non-finite sector becomes -1 and, like any sector outside 0 to 4, takes the default
    // branch.
    const int k = std::isfinite(sector) ? static_cast<int>(sector) : -1;
    switch (k)
    {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
}

} // namespace ffglqs
