#include "FrameHarness.h"

#include "EffectPrograms.h"

#include "effect/BrindlecastParams.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace effect_test
{

using probe::Vec4;

namespace
{

std::vector<float> BoxBlur(const std::vector<float>& in, int w, int h, int radius)
{
    std::vector<float> tmp(in.size()), out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            float s = 0;
            for (int k = -radius; k <= radius; ++k)
                s += in[size_t(y * w + std::clamp(x + k, 0, w - 1))];
            tmp[size_t(y * w + x)] = s / float(2 * radius + 1);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            float s = 0;
            for (int k = -radius; k <= radius; ++k)
                s += tmp[size_t(std::clamp(y + k, 0, h - 1) * w + x)];
            out[size_t(y * w + x)] = s / float(2 * radius + 1);
        }
    return out;
}

} // namespace

void BuildField(Scene& scene)
{
    // A coarse grid like the engine's, nearest picture texel per field texel.
    scene.fieldWidth = std::max(8, scene.width / 4);
    scene.fieldHeight = std::max(8, scene.height / 4);
    const int fw = scene.fieldWidth, fh = scene.fieldHeight;
    std::vector<float> mask(size_t(fw * fh)), luma(size_t(fw * fh));
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x)
        {
            const int px = std::min(scene.width - 1, int((x + 0.5f) * scene.width / fw));
            const int py = std::min(scene.height - 1, int((y + 0.5f) * scene.height / fh));
            const Vec4& c = scene.picture[size_t(py * scene.width + px)];
            mask[size_t(y * fw + x)] = c[3];
            luma[size_t(y * fw + x)] =
                c[3] > 1e-4f ? (0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]) / c[3] : 0.0f;
        }
    const auto soft = BoxBlur(mask, fw, fh, 1);
    const auto wide = BoxBlur(mask, fw, fh, 4);
    scene.field.resize(size_t(fw * fh));
    for (size_t i = 0; i < scene.field.size(); ++i)
        scene.field[i] = {mask[i], soft[i], wide[i], luma[i]};
}

Scene PersonScene(int width, int height)
{
    Scene s;
    s.width = width;
    s.height = height;
    s.picture.resize(size_t(width * height));
    const float aspect = float(width) / float(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float u = (x + 0.5f) / width, v = (y + 0.5f) / height;
            const float px = (u - 0.5f) * aspect; // P units from the centre line
            const bool head =
                px * px / (0.11f * 0.11f) + (v - 0.68f) * (v - 0.68f) / (0.15f * 0.15f) < 1.0f;
            const bool neck = std::fabs(px) < 0.05f && v > 0.45f && v < 0.6f;
            const bool body = std::fabs(px) < 0.28f - 0.1f * v && v < 0.5f;
            const float a = (head || neck || body) ? 1.0f : 0.0f;
            const float r = 0.85f - 0.3f * v, g = 0.45f + 0.4f * u, b = 0.3f + 0.5f * v * u;
            s.picture[size_t(y * width + x)] = {r * a, g * a, b * a, a};
        }
    BuildField(s);
    return s;
}

Scene WithCoverage(Scene scene, float coverage)
{
    for (auto& c : scene.picture)
        for (float& ch : c) ch *= coverage;
    BuildField(scene);
    return scene;
}

Scene WithoutPerson(Scene scene)
{
    for (auto& f : scene.field) f = {0, 0, 0, f[3]};
    return scene;
}

Scene WithUniformField(Scene scene, float value)
{
    for (auto& f : scene.field) f = {value, value, value, value};
    return scene;
}

std::map<std::string, float> DefaultParams()
{
    std::map<std::string, float> p;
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
    main_ = probe::BuildProgram(effect_test::EffectVertexText(), MainProgramText(), log);
    pre_ = probe::BuildProgram(effect_test::EffectVertexText(), PrePassProgramText(), log);
    tables_ = probe::BuildProgram(effect_test::EffectVertexText(), TablesProgramText(), log);
    return main_ && pre_ && tables_;
}

void FrameRenderer::Release()
{
    if (main_) glDeleteProgram(main_);
    if (pre_) glDeleteProgram(pre_);
    if (tables_) glDeleteProgram(tables_);
    main_ = pre_ = tables_ = 0;
}

void FrameRenderer::SetCommon(GLuint program, const Scene& scene,
                              const std::map<std::string, float>& params, float time)
{
    glUseProgram(program);
    for (const auto& [name, value] : params)
        glUniform1f(glGetUniformLocation(program, name.c_str()), value);
    glUniform2f(glGetUniformLocation(program, "resolution"), float(scene.width),
                float(scene.height));
    glUniform1f(glGetUniformLocation(program, "time"), time);
    glUniform2f(glGetUniformLocation(program, "maxUV"), 1.0f, 1.0f);
    glUniform2f(glGetUniformLocation(program, "fieldTexel"), 1.0f / float(scene.fieldWidth),
                1.0f / float(scene.fieldHeight));
    glUniform2f(glGetUniformLocation(program, "preTexel"), 1.0f / float(scene.width),
                1.0f / float(scene.height));
}

std::vector<Vec4> FrameRenderer::Render(const Scene& scene,
                                        const std::map<std::string, float>& params, float time)
{
    GLuint picture = probe::MakeFloatTexture(scene.picture, scene.width, scene.height);
    GLuint field = probe::MakeFloatTexture(scene.field, scene.fieldWidth, scene.fieldHeight);
    for (GLuint t : {picture, field})
    {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    // Small outputs get a full-size pre-pass.
    SetCommon(pre_, scene, params, time);
    const auto flow = probe::Draw(pre_, scene.width, scene.height,
                                  {{"inputTexture", picture}, {"maskField", field}});
    GLuint pre = probe::MakeFloatTexture(flow, scene.width, scene.height);

    // The frame's tables, as the engine draws them after the pre-pass.
    const auto [tablesW, tablesH] = TablesSize(scene.width, scene.height);
    SetCommon(tables_, scene, params, time);
    const auto cells =
        probe::Draw(tables_, tablesW, tablesH,
                    {{"inputTexture", picture}, {"maskField", field}, {"preTex", pre}});
    GLuint tables = probe::MakeFloatTexture(cells, tablesW, tablesH);

    SetCommon(main_, scene, params, time);
    auto frame = probe::Draw(main_, scene.width, scene.height,
                             {{"inputTexture", picture},
                              {"maskField", field},
                              {"preTex", pre},
                              {"fxTablesTex", tables}});
    glUseProgram(0);
    glDeleteTextures(1, &tables);
    glDeleteTextures(1, &pre);
    glDeleteTextures(1, &field);
    glDeleteTextures(1, &picture);
    return frame;
}

bool AllValidPremultiplied(const std::vector<Vec4>& frame, std::string* where)
{
    for (size_t i = 0; i < frame.size(); ++i)
    {
        const Vec4& c = frame[i];
        bool ok = true;
        for (float ch : c) ok = ok && std::isfinite(ch) && ch >= 0.0f && ch <= 1.0f;
        ok = ok && c[0] <= c[3] && c[1] <= c[3] && c[2] <= c[3];
        if (!ok)
        {
            std::ostringstream s;
            s << "pixel " << i << " = (" << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3]
              << ")";
            if (where) *where = s.str();
            return false;
        }
    }
    return true;
}

} // namespace effect_test
