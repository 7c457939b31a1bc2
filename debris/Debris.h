#pragma once
// The GPU debris of one engine instance: 96 pieces that break off the
// finished effect where the body moves, fly, fall or rise, tumble, bounce off
// the body, the floor and the frame sides, and fade. Each piece is one texel
// of four 96 x 1 float state textures (current and next copy); an atlas of
// 32 x 32 tiles keeps what each piece looked like when it broke off.
//
// Owner: the engine's frame pipeline. Every call comes from the host's render
// thread with the instance's GL context current, inside the pipeline's Init,
// Render or Clean. The engine draws the effect into a source target it takes
// from its shared pool and hands that texture in; everything else made here
// belongs to this object and is released in Release (never the destructor).

#include "debris/Materials.h"
#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

#include <cstdint>
#include <functional>

namespace nuvfx
{

inline constexpr int kDebrisPieces = 96;

// The render pass's two draws into the framebuffer and viewport bound by the
// caller, who has bound the render pass's textures and set its uniforms on
// both programs: every pixel through `plain` (the render text without the
// piece loops), then one quad per tile of the tilesW x tilesH grid through
// `pieces` (the whole text on the tile vertex stage), folded away where the
// tile lists no piece. The program in use is left as found.
void DrawDebrisRender(const ffglex::ScreenQuad& quad, GLuint plain, GLuint pieces, int tilesW,
                      int tilesH);
inline constexpr int kDebrisAtlasW = 384, kDebrisAtlasH = 256;

// The frame's inputs to the debris passes.
struct DebrisFrame
{
    GLuint source = 0; // the effect just drawn into the source target
    int width = 0;     // the source target's size
    int height = 0;
    GLuint physField = 0;   // rg: body velocity, uv per second
    GLuint maskField = 0;   // r mask, g small blur, b wide blur
    GLuint motionField = 0; // r motion history; 0 when the engine has no motion pass
    float dt = 1.0f / 60.0f;
    float amount = 0.0f;  // `Debris`
    float inertia = 1.0f; // `Inertia`
    float collide = 1.0f; // `Collide`
    float ground = 1.0f;  // `Ground`
    int materialRow = 0;  // 0..9
};

class Debris
{
public:
    // Makes sure the programs, the source target (through acquireSource,
    // given the size) and the state textures exist for a w x h render.
    // Answers whether debris can run this frame. A program that fails to
    // build sets the failed flag: debris then stays off until Release.
    bool SetUp(int width, int height, const char* passVertex,
               const std::function<bool(int, int)>& acquireSource);

    // The four simulation passes, the atlas pass, the swap, and the render
    // pass into the framebuffer bound by the caller with its viewport. The
    // caller has switched blending, depth, scissor and culling off.
    // Bindings, program and viewport are left as found.
    void Run(const ffglex::ScreenQuad& quad, const DebrisFrame& frame);

    // Releases programs and textures and forgets the size; the frame counter
    // and the particle clock run on.
    void Release();

    // ---- Inspection, for diagnostics and tests
    bool Failed() const { return failed_; }
    bool HasState() const { return state_[0][0].FBO() != 0; }
    int CurrentIndex() const { return index_; }
    const ffglex::FrameBuffer& State(int n) const { return state_[n][index_]; }
    const ffglex::FrameBuffer& Atlas() const { return atlas_[index_]; }
    uint32_t FrameCounter() const { return counter_; }
    double ParticleTime() const { return ptime_; }
    void SetParticleTime(double t) { ptime_ = t; }

private:
    bool BuildPrograms(const char* passVertex);
    bool MakeState();
    // The tiles target for a width x height render (made again when the
    // size changes).
    bool MakeTiles(int width, int height);

    // The render program for a material row (on the tile vertex stage): the
    // general one with the row's shape and values fixed, so the other eight
    // shapes' code and the branches the values decide (flutter, smear,
    // snap) are compiled away instead of run masked at every pixel. Built on
    // first use of the row; one that fails to build is not tried again and
    // the general program draws.
    ffglex::ShaderProgram& RenderFor(int row);

    ffglex::ShaderProgram sim_, atlasProgram_, bounds_, tilesProgram_, render_, plain_;
    ffglex::ShaderProgram rowRender_[kDebrisMaterialCount];
    bool rowFailed_[kDebrisMaterialCount] = {};
    const char* passVertex_ = nullptr;
    bool failed_ = false;
    ffglex::FrameBuffer state_[4][2];
    ffglex::FrameBuffer atlas_[2];
    ffglex::FrameBuffer reach_; // the bounds pass's 96 x 1 output
    ffglex::FrameBuffer tiles_; // the tiles pass's output, one texel per 16 x 16 pixels
    int index_ = 0;
    uint32_t counter_ = 0;
    double ptime_ = 0.0;
    int width_ = 0, height_ = 0;
};

} // namespace nuvfx
