/*
 * Builds small synthetic scenes and renders whole frames through the effect's programs for the
 * frame tests. BuildField runs the engine's mask and then blur passes on a coarse grid and reads
 * the result back into the scene; the other scene helpers change copies of the picture or the
 * field. FrameRenderer builds the main, pre-pass and tables programs once. Each Render uploads the
 * scene, draws the pre-pass, then the tables from it, then the main program from both, reading
 * each result back and uploading it again for the next draw.
 */
#include "FrameHarness.h"

#include "tests/support/Person.h"

#include "EffectPrograms.h"

#include "effect/BrindlecastParams.h"
#include "engine/BlurPass.h"
#include "engine/FieldUniforms.h"
#include "engine/MaskPass.h"
#include "engine/PassVertex.h"
#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace effect_test
{

using probe::Vec4;

void BuildField(Scene& scene)
{
    // The engine's own mask and blur passes on a coarse grid like its field.
    scene.fieldWidth = std::max(8, scene.width / 4);
    scene.fieldHeight = std::max(8, scene.height / 4);
    const int fw = scene.fieldWidth, fh = scene.fieldHeight;
    ffglex::ShaderProgram mask, blur;
    ffglex::ScreenQuad quad;
    ffglex::FrameBuffer a, b;
    // The && chain stops at the first failing step; the EXPECT records the failure and the passes
    // still run.
    const bool ready = mask.Build(nuvfx::kPassVS, nuvfx::kMaskFS) &&
                       blur.Build(nuvfx::kPassVS, nuvfx::kBlurFS) && quad.Initialise() &&
                       a.Initialise(uint32_t(fw), uint32_t(fh), GL_RGBA16F) &&
                       b.Initialise(uint32_t(fw), uint32_t(fh), GL_RGBA16F);
    EXPECT_TRUE(ready) << "the field passes";
    GLuint picture = probe::MakeFloatTexture(scene.picture, scene.width, scene.height);
    // Linear filtering on the full-size picture that the mask pass reads at the coarse grid's
    // positions.
    glBindTexture(GL_TEXTURE_2D, picture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    nuvfx::MaskInputs in;
    in.source = picture;
    in.fieldTexelX = 1.0f / float(fw);
    in.fieldTexelY = 1.0f / float(fh);
    in.maskMode = 0.0f; // the picture's alpha
    nuvfx::RunMask(mask, quad, in, a);
    // The blurs use b as their second target and the field is then read from a, so the finished
    // field is expected in a.
    nuvfx::RunBlurs(blur, quad, a, b);
    const probe::Image field = probe::ReadBack(probe::Target{a.FBO(), a.Texture(), fw, fh});
    scene.field.resize(field.px.size());
    for (size_t i = 0; i < field.px.size(); ++i)
    {
        const probe::Texel& t = field.px[i];
        scene.field[i] = {t.r, t.g, t.b, t.a};
    }
    // Every texture, program, quad and framebuffer made here is released before returning, since
    // WithCoverage calls this again for each new scene.
    glDeleteTextures(1, &picture);
    mask.Release();
    blur.Release();
    quad.Release();
    a.Release();
    b.Release();
}

Scene PersonScene(int width, int height)
{
    Scene s;
    s.width = width;
    s.height = height;
    // Sized to width by height; the loop below fills it from the person image texel by texel.
    s.picture.resize(size_t(width * height));
    const probe::Image person = probe::PersonImage(width, height);
    for (size_t i = 0; i < person.px.size(); ++i)
    {
        const probe::Texel& t = person.px[i];
        s.picture[i] = {t.r, t.g, t.b, t.a};
    }
    // Needs a current GL context, like every BuildField call.
    BuildField(s);
    return s;
}

Scene WithCoverage(Scene scene, float coverage)
{
    // Scaling all four premultiplied channels keeps the unpremultiplied colour: a coverage of 0.5
    // halves alpha and colour alike.
    for (auto& c : scene.picture)
        for (float& ch : c) ch *= coverage;
    // The mask comes from the picture's alpha, so the field must be rebuilt after the coverage
    // changes.
    BuildField(scene);
    return scene;
}

Scene WithoutPerson(Scene scene)
{
    // Clears the mask and both blurs but keeps channel a, the luma.
    for (auto& f : scene.field) f = {0, 0, 0, f[3]};
    return scene;
}

Scene WithUniformField(Scene scene, float value)
{
    // Unlike WithoutPerson, this sets the luma channel as well.
    for (auto& f : scene.field) f = {value, value, value, value};
    return scene;
}

std::map<std::string, float> DefaultParams()
{
    std::map<std::string, float> p;
    // Starts from every effect default and then overrides the engine's names; each map key later
    // becomes a float uniform of the same name in SetCommon.
    for (const auto& spec : brindlecast::kParams) p[spec.name] = spec.defaultValue;
    // The engine at rest: the look stays where it is drawn and nothing is added.
    p["Inertia"] = 0.0f;
    p["Studio_3D"] = 0.0f;
    p["Motion_Mode"] = 0.0f;
    p["Motion"] = 1.0f;
    p["Scope"] = 1.0f;       // Person
    p["Mask_Source"] = 0.0f; // the input's alpha
    p["Luma_Key"] = 0.12f;
    return p;
}

bool FrameRenderer::Build(std::string* log)
{
    const std::string vertex = EffectVertexText();
    // Holds references, so building through these entries builds the member programs.
    const struct
    {
        ffglex::ShaderProgram& program;
        std::string fragment;
        const char* what;
    } programs[] = {{main_, MainProgramText(), "main"},
                    {pre_, PrePassProgramText(), "pre-pass"},
                    {tables_, TablesProgramText(), "tables"}};
    bool built = true;
    // Keeps going after a failure so the log names every program that failed, not only the first.
    for (const auto& p : programs)
    {
        if (p.program.Build(vertex, p.fragment)) continue;
        built = false;
        if (log) *log += std::string("the ") + p.what + " program (its GL log is above)\n";
    }
    return built;
}

void FrameRenderer::Release()
{
    main_.Release();
    pre_.Release();
    tables_.Release();
}

// Sets the uniforms shared by the three programs; the units 4 and 7 given here must match the
// units in Render's sampler lists.
void FrameRenderer::SetCommon(ffglex::ShaderProgram& program, const Scene& scene,
                              const std::map<std::string, float>& params, float time)
{
    // Parameters and time stand for what the plug-in base uploads; the field
    // uniforms and their units are the engine's own.
    program.Use();
    // Each entry in params is sent, including names a given program does not declare.
    for (const auto& [name, value] : params) program.SetFloat(name.c_str(), value);
    program.SetVec2("resolution", float(scene.width), float(scene.height));
    program.SetFloat("time", time);
    nuvfx::SetFieldUniforms(program, {1.0f, 1.0f, scene.fieldWidth, scene.fieldHeight, false});
    program.SetInt("preTex", 4);
    // One texel of the full-size picture, e.g. 1/192 by 1/108 for the frame tests' scenes.
    program.SetVec2("preTexel", 1.0f / float(scene.width), 1.0f / float(scene.height));
    program.SetInt("fxTablesTex", 7);
}

std::vector<Vec4> FrameRenderer::Render(const Scene& scene,
                                        const std::map<std::string, float>& params, float time)
{
    // Fresh textures on every call; all five made in Render are deleted before it returns.
    GLuint picture = probe::MakeFloatTexture(scene.picture, scene.width, scene.height);
    GLuint field = probe::MakeFloatTexture(scene.field, scene.fieldWidth, scene.fieldHeight);
    for (GLuint t : {picture, field})
    {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // The body at rest: no displacement anywhere.
    GLuint still = probe::MakeFloatTexture({{0, 0, 0, 0}}, 1, 1);
    const probe::Sampler fields[] = {
        {"inputTexture", picture, 0}, {"maskField", field, 1}, {"physField", still, 5}};

    // Small outputs get a full-size pre-pass.
    SetCommon(pre_, scene, params, time);
    // Drawn at the scene's full size; the pixels read back are uploaded again below as the preTex
    // texture on unit 4.
    const auto flow = probe::Draw(pre_.ProgramName(), scene.width, scene.height,
                                  {fields[0], fields[1], fields[2]});
    GLuint pre = probe::MakeFloatTexture(flow, scene.width, scene.height);

    // The frame's tables, as the engine draws them after the pre-pass.
    const auto [tablesW, tablesH] = TablesSize(scene.width, scene.height);
    SetCommon(tables_, scene, params, time);
    const auto cells = probe::Draw(tables_.ProgramName(), tablesW, tablesH,
                                   {fields[0], fields[1], fields[2], {"preTex", pre, 4}});
    GLuint tables = probe::MakeFloatTexture(cells, tablesW, tablesH);

    // Drawn last, with the pre-pass and the tables bound next to the scene's three textures.
    SetCommon(main_, scene, params, time);
    auto frame = probe::Draw(
        main_.ProgramName(), scene.width, scene.height,
        {fields[0], fields[1], fields[2], {"preTex", pre, 4}, {"fxTablesTex", tables, 7}});
    glUseProgram(0);
    // Textures are deleted only after the program is unbound.
    for (GLuint t : {tables, pre, still, field, picture}) glDeleteTextures(1, &t);
    return frame;
}

} // namespace effect_test
