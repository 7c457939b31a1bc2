/*
 * Runs a GPU debris effect in ping-ponged render targets. Each Run draws, in order: the simulation
 * program four times (stages 0 to 3) from the current state set into the next; the atlas program
 * into the next atlas; the bounds program into reach_; the tiles program into tiles_; and finally
 * a plain full-screen pass followed by one instanced pass with an instance per tile. index_ names
 * the current set, and index_ ^ 1 the one being written. SetUp must have succeeded before Run
 * draws anything, and Release frees it all so that a later SetUp builds again.
 */
#include "debris/Debris.h"

#include "debris/DebrisShaders.h"
#include "debris/DebrisUniforms.h"
#include "gl/KnownState.h"
#include "gl/ScopedFBOBinding.h"
#include "gl/ScopedSamplerActivation.h"
#include "gl/ScopedShaderBinding.h"
#include "gl/ScopedTextureBinding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace nuvfx
{

namespace
{

// Binds up to eight textures on their units for a scope and puts every unit
// back, the active one last.
class Units
{
public:
    Units() = default;
    // Unwinds in the reverse of binding order. It activates each unit before resetting its texture
    // binding, so that the binding is put back on that unit and not on whichever unit happens to
    // be active.
    ~Units()
    {
        for (int i = count_ - 1; i >= 0; --i)
        {
            ffglex::ActivateTextureUnit(GL_TEXTURE0 + unit_[i]);
            texture_[i].reset();
            active_[i].reset();
        }
    }
    Units(const Units&) = delete;
    Units& operator=(const Units&) = delete;
    // The activation is emplaced first, so the texture binds on `unit`, and that unit stays active
    // after the call. Each pass in this file makes at most eight calls.
    void Bind(GLuint unit, GLuint texture)
    {
        active_[count_].emplace(unit);
        texture_[count_].emplace(texture);
        unit_[count_++] = unit;
    }

private:
    std::optional<ffglex::ScopedSamplerActivation> active_[8];
    std::optional<ffglex::Scoped2DTextureBinding> texture_[8];
    GLuint unit_[8] = {};
    int count_ = 0;
};

struct SavedViewport
{
    GLint rect[4] = {};
    SavedViewport() { ffglex::ReadViewport(rect); }
    ~SavedViewport() { ffglex::SetViewport(rect[0], rect[1], rect[2], rect[3]); }
};

// Destructors run in reverse order, so the framebuffer binding is restored before the viewport is.
void DrawInto(const ffglex::ScreenQuad& quad, const ffglex::FrameBuffer& target)
{
    SavedViewport viewport;
    ffglex::ScopedFBOBinding fbo(target.FBO(), ffglex::ScopedFBOBinding::RestorePrevious);
    ffglex::SetViewport(0, 0, static_cast<GLsizei>(target.Width()),
                        static_cast<GLsizei>(target.Height()));
    quad.Draw();
}

} // namespace

// failed_ latches a failure, so a build that fails is not retried every frame; only Release clears
// it. The && chain stops at the first failure, and all six programs are then released so no
// partial set is kept.
bool Debris::BuildPrograms(const char* passVertex)
{
    if (sim_.IsBuilt() && atlasProgram_.IsBuilt() && bounds_.IsBuilt() && tilesProgram_.IsBuilt() &&
        render_.IsBuilt() && plain_.IsBuilt())
        return true;
    if (failed_) return false;
    if (sim_.Build(passVertex, kDebrisSimFS) &&
        render_.Build(kDebrisTileVS, kDebrisRenderFS.c_str()) &&
        plain_.Build(passVertex, DebrisRenderWithoutPieces().c_str()) &&
        atlasProgram_.Build(passVertex, kDebrisAtlasFS) &&
        bounds_.Build(passVertex, kDebrisBoundsFS.c_str()) &&
        tilesProgram_.Build(passVertex, kDebrisTilesFS))
    {
        return true;
    }
    sim_.Release();
    render_.Release();
    plain_.Release();
    atlasProgram_.Release();
    bounds_.Release();
    tilesProgram_.Release();
    failed_ = true;
    return false;
}

// Makes two copies of each of the four state targets, each kDebrisPieces x 1 RGBA32F, plus two
// atlases, and reach_ at kDebrisPieces x 2. Any failure releases all of them, so HasState never
// sees a half-made set.
bool Debris::MakeState()
{
    if (HasState()) return true;
    bool ok = true;
    for (int c = 0; c < 2 && ok; ++c)
    {
        for (int n = 0; n < 4 && ok; ++n)
            ok = state_[n][c].Initialise(kDebrisPieces, 1, GL_RGBA32F);
        ok = ok && atlas_[c].Initialise(kDebrisAtlasW, kDebrisAtlasH, GL_RGBA8);
    }
    ok = ok && reach_.Initialise(kDebrisPieces, 2, GL_RGBA32F);
    if (!ok)
    {
        for (auto& pair : state_)
            for (auto& s : pair) s.Release();
        for (auto& a : atlas_) a.Release();
        reach_.Release();
        return false;
    }
    // All pieces start dead, all tiles empty.
    GLfloat clear[4] = {};
    // The clear colour is saved and restored around the clears so the host's state is left
    // unchanged.
    ffglex::ReadClearColor(clear);
    ffglex::SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        for (const ffglex::FrameBuffer* fb :
             {&state_[0][c], &state_[1][c], &state_[2][c], &state_[3][c], &atlas_[c]})
        {
            ffglex::ScopedFBOBinding fbo(fb->FBO(), ffglex::ScopedFBOBinding::RestorePrevious);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    }
    ffglex::SetClearColor(clear[0], clear[1], clear[2], clear[3]);
    index_ = 0;
    return true;
}

bool Debris::MakeTiles(int width, int height)
{
    // Division rounds up, so a partial tile at the edge still gets a tile. A side of 0 or less
    // counts as 1, which always gives at least one tile.
    const auto tilesW =
        static_cast<uint32_t>((std::max(width, 1) + kDebrisTilePixels - 1) / kDebrisTilePixels);
    const auto tilesH =
        static_cast<uint32_t>((std::max(height, 1) + kDebrisTilePixels - 1) / kDebrisTilePixels);
    // The near sets, then as many rows of floor-shadow sets above them.
    if (tiles_.FBO() != 0 && tiles_.Width() == tilesW && tiles_.Height() == 2 * tilesH) return true;
    tiles_.Release();
    // Twice the height, because the rows above the near sets hold the floor-shadow sets.
    return tiles_.Initialise(tilesW, 2 * tilesH, GL_RGBA32F);
}

// Programs are built before the source is acquired. passVertex_ is kept for RenderFor's per-row
// builds. The size is recorded only after every step succeeds.
bool Debris::SetUp(int width, int height, const char* passVertex,
                   const std::function<bool(int, int)>& acquireSource)
{
    if (width <= 0 || height <= 0) return false;
    if (!BuildPrograms(passVertex)) return false;
    passVertex_ = passVertex;
    if (!acquireSource(width, height)) return false;
    if (!MakeState()) return false;
    if (!MakeTiles(width, height)) return false;
    width_ = width;
    height_ = height;
    return true;
}

void Debris::Run(const ffglex::ScreenQuad& quad, const DebrisFrame& in)
{
    // Called on every frame, so tiles_ follows a frame size that differs from the one given to
    // SetUp.
    if (!HasState() || !sim_.IsBuilt() || !MakeTiles(in.width, in.height)) return;
    const float aspect =
        in.height < 1 ? 1.7778f : static_cast<float>(in.width) / static_cast<float>(in.height);
    const float dt = in.dt;
    // Wrapping at 4096 keeps the value small before it is passed as a float.
    ptime_ = std::fmod(ptime_ + static_cast<double>(dt), 4096.0);
    ++counter_;
    // For example, counter_ 9974 gives 9974 % 9973 = 1, and so a seed of 1.61803.
    const float seed = static_cast<float>(counter_ % 9973u) * 0.61803f + 1.0f;
    const DebrisMaterial& m = kDebrisMaterials[in.materialRow];
    const int cur = index_, next = index_ ^ 1;

    {
        ffglex::ScopedShaderBinding use(sim_.ProgramName());
        const bool useMotion = in.motionField != 0;
        SetDebrisSimUniforms(sim_, in, seed, aspect);
        Units units;
        units.Bind(0, in.source);
        units.Bind(1, state_[0][cur].Texture());
        units.Bind(2, state_[1][cur].Texture());
        units.Bind(3, state_[2][cur].Texture());
        units.Bind(4, in.physField);
        units.Bind(5, in.maskField);
        // Without a motion field, the mask is bound in its place so that unit 6 still has a
        // texture.
        units.Bind(6, useMotion ? in.motionField : in.maskField);
        units.Bind(7, state_[3][cur].Texture());
        // Every stage reads the four current textures and writes only its own next copy, so no
        // pass reads a texture it is drawing into.
        for (int stage = 0; stage < 4; ++stage)
        {
            sim_.SetFloat("stage", static_cast<float>(stage));
            DrawInto(quad, state_[stage][next]);
        }
    }
    {
        ffglex::ScopedShaderBinding use(atlasProgram_.ProgramName());
        SetDebrisAtlasUniforms(atlasProgram_, aspect);
        Units units;
        units.Bind(0, in.source);
        units.Bind(1, atlas_[cur].Texture());
        // These are the state textures just written, so this pass must follow the simulation
        // block.
        units.Bind(2, state_[0][next].Texture());
        units.Bind(3, state_[2][next].Texture());
        DrawInto(quad, atlas_[next]);
    }
    // Flipped after both writes, so the bounds, tiles and render passes read the fresh set.
    index_ = next;
    {
        ffglex::ScopedShaderBinding use(bounds_.ProgramName());
        SetDebrisBoundsUniforms(bounds_, m, dt, aspect);
        Units units;
        for (int n = 0; n < 4; ++n) units.Bind(n, state_[n][index_].Texture());
        DrawInto(quad, reach_);
    }
    {
        ffglex::ScopedShaderBinding use(tilesProgram_.ProgramName());
        SetDebrisTilesUniforms(tilesProgram_, aspect, in.width, in.height);
        Units units;
        units.Bind(0, reach_.Texture());
        DrawInto(quad, tiles_);
    }
    {
        ffglex::ShaderProgram& render = RenderFor(in.materialRow);
        // Uniforms apply to the bound program, so each of the two programs is bound in turn before
        // its uniforms are set.
        for (ffglex::ShaderProgram* p : {&plain_, &render})
        {
            ffglex::ScopedShaderBinding use(p->ProgramName());
            SetDebrisRenderUniforms(*p, m, dt, aspect, static_cast<float>(ptime_), in.width,
                                    in.height);
        }
        Units units;
        units.Bind(0, in.source);
        units.Bind(1, atlas_[index_].Texture());
        for (int n = 0; n < 4; ++n) units.Bind(2 + n, state_[n][index_].Texture());
        units.Bind(6, reach_.Texture());
        units.Bind(7, tiles_.Texture());
        DrawDebrisRender(quad, plain_.ProgramName(), render.ProgramName(),
                         static_cast<int>(tiles_.Width()), static_cast<int>(tiles_.Height() / 2));
    }
}

void DrawDebrisRender(const ffglex::ScreenQuad& quad, GLuint plain, GLuint pieces, int tilesW,
                      int tilesH)
{
    // Saves the current program and restores it afterwards, because UseProgram changes it directly
    // rather than through a scoped binding.
    GLint previous = 0;
    ffglex::ReadIntegers(GL_CURRENT_PROGRAM, &previous, 1);
    ffglex::UseProgram(plain);
    quad.Draw();
    ffglex::UseProgram(pieces);
    quad.DrawInstances(static_cast<GLsizei>(tilesW) * tilesH);
    ffglex::UseProgram(static_cast<GLuint>(previous));
}

namespace
{

// A float as a GLSL literal that reads back as the same float.
std::string FloatLiteral(float v)
{
    char text[32];
    // Nine significant digits are enough for any float to read back exactly.
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(v));
    std::string s = text;
    // A whole number such as 2 prints as "2", and GLSL would read that as an int, so ".0" is
    // appended to give "2.0".
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

} // namespace

// Builds, once per material row, a copy of kDebrisRenderFS whose material uniforms are replaced by
// constants from kDebrisMaterials. It falls back to render_ for a row out of range, when SetUp has
// not stored a vertex source, or when that row failed before. Failures are latched in rowFailed_.
ffglex::ShaderProgram& Debris::RenderFor(int row)
{
    if (row < 0 || row >= kDebrisMaterialCount || !passVertex_ || rowFailed_[row]) return render_;
    ffglex::ShaderProgram& p = rowRender_[row];
    if (p.IsBuilt()) return p;
    const DebrisMaterial& m = kDebrisMaterials[row];
    const std::string values =
        "uniform float mLife, mStretch, mExpand, mTwinkle, mAdditive, mQuant, mFlutA, mFlutW;";
    const std::string shape = "uniform int mShape;";
    std::string text = kDebrisRenderFS;
    const std::size_t atValues = text.find(values);
    const std::size_t atShape = text.find(shape);
    // The shape declaration must come after the values declaration. It is replaced first, and
    // because it lies further in, that replacement leaves atValues pointing at the same place.
    if (atValues == std::string::npos || atShape == std::string::npos || atShape < atValues)
    {
        rowFailed_[row] = true;
        return render_;
    }
    text.replace(atShape, shape.size(), "const int mShape = " + std::to_string(m.mShape) + ";");
    std::string fixed;
    for (const auto& [name, v] : {std::pair{"mLife", m.mLife},
                                  {"mStretch", m.mStretch},
                                  {"mExpand", m.mExpand},
                                  {"mTwinkle", m.mTwinkle},
                                  {"mAdditive", m.mAdditive},
                                  {"mQuant", m.mQuant},
                                  {"mFlutA", m.mFlutA},
                                  {"mFlutW", m.mFlutW}})
    {
        fixed += std::string("const float ") + name + " = " + FloatLiteral(v) + ";\n";
    }
    text.replace(atValues, values.size(), fixed);
    if (!p.Build(kDebrisTileVS, text.c_str()))
    {
        p.Release();
        rowFailed_[row] = true;
        return render_;
    }
    return p;
}

void Debris::Release()
{
    sim_.Release();
    atlasProgram_.Release();
    render_.Release();
    plain_.Release();
    for (auto& p : rowRender_) p.Release();
    // Clearing the latches lets a later SetUp retry programs that failed. passVertex_ is set to
    // null so that RenderFor falls back to render_ until SetUp runs again.
    std::fill(rowFailed_, rowFailed_ + kDebrisMaterialCount, false);
    passVertex_ = nullptr;
    bounds_.Release();
    tilesProgram_.Release();
    tiles_.Release();
    for (auto& pair : state_)
        for (auto& s : pair) s.Release();
    for (auto& a : atlas_) a.Release();
    reach_.Release();
    failed_ = false;
    index_ = 0;
    width_ = height_ = 0;
}

} // namespace nuvfx
