#include "tools/validate/HostState.h"

#include <GL/glew.h>

#include <algorithm>

namespace ffglvalidate
{

namespace
{

constexpr int kUnits = 16;
// Each entry pairs by index with the name in kUnitTargetNames, so the two arrays must stay in the
// same order.
constexpr GLenum kUnitTargets[] = {GL_TEXTURE_BINDING_2D_ARRAY, GL_TEXTURE_BINDING_3D,
                                   GL_TEXTURE_BINDING_CUBE_MAP, GL_SAMPLER_BINDING};
const char* const kUnitTargetNames[] = {"2D array texture", "3D texture", "cube-map texture",
                                        "sampler"};
// With 4 bindings per unit, unitBindings holds unit * 4 + k.
constexpr int kPerUnit = int(std::size(kUnitTargets));

} // namespace

// The count is computed once, in whichever context is current on the first call, and reused
// afterwards. It is clamped to 0..96, so a context reporting 120 points gives 96.
int UniformBufferPoints()
{
    static const int points = []
    {
        GLint count = 0;
        glGetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &count);
        return std::clamp(int(count), 0, 96);
    }();
    return points;
}

HostState HostState::Capture()
{
    HostState s;
    s.basic = standin::GLStateSnapshot::Capture();
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &s.uniformBuffer);
    s.uniformBufferPoints.resize(std::size_t(UniformBufferPoints()));
    for (std::size_t i = 0; i < s.uniformBufferPoints.size(); ++i)
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, GLuint(i), &s.uniformBufferPoints[i]);
    glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &s.copyReadBuffer);
    glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &s.copyWriteBuffer);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &s.renderbuffer);
    s.unitBindings.resize(std::size_t(kUnits * kPerUnit));
    for (int unit = 0; unit < kUnits; ++unit)
    {
        // These queries read the active unit's bindings, so each unit must be made active in turn.
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        for (int k = 0; k < kPerUnit; ++k)
            glGetIntegerv(kUnitTargets[k], &s.unitBindings[std::size_t(unit * kPerUnit + k)]);
    }
    // Restores the active unit recorded in the basic snapshot, which is why that snapshot is taken
    // first.
    glActiveTexture(GLenum(s.basic.activeTexture));
    return s;
}

std::string HostState::Compare(const HostState& o) const
{
    std::string diff = basic.Compare(o.basic);
    auto check = [&diff](const std::string& what, std::int32_t mine, std::int32_t theirs)
    {
        if (mine != theirs)
            diff += what + ": " + std::to_string(mine) + " became " + std::to_string(theirs) + "\n";
    };
    check("uniform buffer", uniformBuffer, o.uniformBuffer);
    // Compares only the points both captures have, so captures of different lengths do not
    // overrun.
    for (std::size_t i = 0; i < uniformBufferPoints.size() && i < o.uniformBufferPoints.size(); ++i)
        check("uniform buffer of point " + std::to_string(i), uniformBufferPoints[i],
              o.uniformBufferPoints[i]);
    check("copy read buffer", copyReadBuffer, o.copyReadBuffer);
    check("copy write buffer", copyWriteBuffer, o.copyWriteBuffer);
    check("renderbuffer", renderbuffer, o.renderbuffer);
    // Index i maps to name i % 4 and unit i / 4; for example, i = 9 reads "3D texture of unit 2".
    for (std::size_t i = 0; i < unitBindings.size() && i < o.unitBindings.size(); ++i)
        check(std::string(kUnitTargetNames[i % kPerUnit]) + " of unit " +
                  std::to_string(i / kPerUnit),
              unitBindings[i], o.unitBindings[i]);
    return diff;
}

} // namespace ffglvalidate
