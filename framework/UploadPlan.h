#pragma once
// How a plug-in's parameter list reaches its fragment shader: one uniform per
// parameter, or one per colour group of consecutive parameters: red, green,
// blue as a vec3; hue, saturation, brightness, alpha as a vec4 holding the
// colour as RGB plus alpha. The grouping rule is worked once into a plan; the
// shader's declarations and the per-frame uploads are both read off that plan,
// so the two can never disagree.
//
// Who calls: the plug-in base (framework/Plugin.cpp), which makes a plan at
// every program build and keeps it until the next. Making a plan and its
// declarations touches no GL. Locate and Send run on the host's render thread
// with the context current; Send with the program in use.
//
// Lifetime: a plan points at the parameters it was made from. The plug-in's
// list holds them and never removes one, so the pointers stay valid for the
// plug-in's life; a plan must not outlive its plug-in.

#include "framework/Param.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ffglqs
{

// Values of the uniforms every program built like the main one declares
// ahead of the parameters.
struct StandardUniforms
{
    float time = 0.0f;
    float deltaTime = 0.0f;
    int frame = 0;
    float width = 0.0f; // `resolution`
    float height = 0.0f;
    float bpm = 0.0f;
    float phase = 0.0f;
};

class UploadPlan
{
public:
    UploadPlan() = default;
    // Applies the grouping rule over params in list order: at each position an
    // RGB group is tried first, then a hue group, else the parameter alone.
    explicit UploadPlan(const std::vector<std::shared_ptr<Param>>& params);

    // One "uniform <type> <name>;\n" per entry, in list order: vec3 for an
    // RGB group, vec4 for a hue group, bool for boolean and event parameters,
    // nothing for buffers, float for everything else.
    std::string Declarations() const;

    // Locations in one build of one program; -1 for a uniform the program
    // lacks (or the compiler dropped).
    struct Locations
    {
        GLint time = -1;
        GLint deltaTime = -1;
        GLint frame = -1;
        GLint resolution = -1;
        GLint bpm = -1;
        GLint phase = -1;
        std::vector<GLint> entries; // one per plan entry, in plan order
    };
    Locations Locate(ffglex::ShaderProgram& program) const;

    // Sends the standard values and each entry's current value to the program
    // in use. locations must come from Locate on this plan. A hue group sends
    // hue 1.0 as 0.0 and converts to RGB; a boolean sends 1 for any value but
    // 0 (NaN included). Uniforms at location -1 are skipped.
    void Send(const Locations& locations, const StandardUniforms& standard) const;

    // The length of the parameter list the plan was made from.
    std::size_t ParamCount() const { return paramCount_; }

private:
    enum class Kind : std::uint8_t
    {
        Float,
        Bool,
        RGB,
        Hue
    };
    struct Entry
    {
        Kind kind;
        std::array<const Param*, 4> members; // the group's parameters; [0] names it
    };

    std::vector<Entry> entries_;
    std::size_t paramCount_ = 0;
};

// HSV (h in [0, 1), s, v) to RGB, as a hue group is sent.
void HsvToRgb(float h, float s, float v, float& r, float& g, float& b);

} // namespace ffglqs
