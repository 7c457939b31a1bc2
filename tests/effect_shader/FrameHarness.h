#pragma once
// Renders whole frames of the effect's main program the way the engine's main
// pass does, on small synthetic scenes: the picture, a person field drawn from
// it by the engine's mask and blur passes, the flow pre-pass drawn by the
// pre-pass program, and the effect's parameters as uniforms. The uniforms and
// units of the picture and the fields are set by the engine's own function.
// The engine's own finishing steps are left at rest (no body offset, no
// Studio 3D, no motion reveal, no brand), so a frame shows the effect's look
// alone.

#include "tests/support/Pictures.h"

#include "gl/ShaderProgram.h"

#include <GL/glew.h>

#include <map>
#include <string>
#include <vector>

namespace effect_test
{

struct Scene
{
    int width = 0;
    int height = 0;
    std::vector<probe::Vec4> picture; // premultiplied, bottom row first
    int fieldWidth = 0;
    int fieldHeight = 0;
    std::vector<probe::Vec4> field; // r mask, g soft blur, b wide blur, a luma
};

// The person (tests/support/Person.h) and its field.
Scene PersonScene(int width, int height);
// The same picture with every texel's coverage scaled (0 gives a fully
// transparent picture) and the field worked out again from it.
Scene WithCoverage(Scene scene, float coverage);
// The picture kept, the person field emptied: the engine sees nobody.
Scene WithoutPerson(Scene scene);
// The person field set to `value` in all four channels everywhere.
Scene WithUniformField(Scene scene, float value);
// Rebuilds the field from the picture with the engine's own mask and blur
// passes: mask (r), small and wide blur (g, b), luma (a). GL context current.
void BuildField(Scene& scene);

// The effect's parameters at their defaults, plus the engine's at rest.
std::map<std::string, float> DefaultParams();

class FrameRenderer
{
public:
    // Builds the three programs; false (with the GL log) when one fails.
    bool Build(std::string* log);
    void Release();
    // One frame at `time` seconds.
    std::vector<probe::Vec4> Render(const Scene& scene, const std::map<std::string, float>& params,
                                    float time);

private:
    void SetCommon(ffglex::ShaderProgram& program, const Scene& scene,
                   const std::map<std::string, float>& params, float time);
    ffglex::ShaderProgram main_;
    ffglex::ShaderProgram pre_;
    ffglex::ShaderProgram tables_;
};

} // namespace effect_test
