#pragma once
// The engine's frame: stabilisation and reveal, the person field with its
// blurs and smoothing, motion, physics and inertia, past frames, the effect's
// pre-pass and memory passes, the main pass (optionally at reduced size into
// a pooled target, then stretched) and the hooks around them.
//
// Owner: one engine instance. Init runs at GL creation and builds the program
// the first frame draws with, Render once per frame binds the frame's main
// program and sends it the base uniforms, Clean at GL tear-down; all on the host's render thread
// with the instance's GL context current. Every GL object made here is released in Clean, never in
// the destructor. Render leaves the host's GL state (bindings, viewport, clear colour,
// capabilities) as it found it.

#include "debris/Debris.h"
#include "engine/EngineConfig.h"
#include "engine/FrameHost.h"
#include "engine/FrameRules.h"
#include "engine/MainVariants.h"
#include "engine/MemoryPasses.h"
#include "engine/OutputPool.h"
#include "engine/PassDraw.h"
#include "engine/PastFrames.h"
#include "engine/PerfLog.h"
#include "engine/PersonMattePass.h"
#include "engine/PhysicsPass.h"
#include "engine/PingPong.h"
#include "framework/Diagnostics.h"
#include "gl/FrameBuffer.h"
#include "gl/ShaderProgram.h"
#include "gl/TextureInfo.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nuvfx
{

// What the host hands in for one frame.
struct FrameInput
{
    const ffglex::TextureInfo* input = nullptr; // null: no input texture
    int viewportW = 0, viewportH = 0;           // the instance's viewport
    double hostTime = 0.0;                      // seconds
    float barPhase = 0.0f;
};

class FramePipeline
{
public:
    // Builds the pass programs and the main program (variant or general) the
    // parameters select now for a frame of the `expected` size (the
    // instance's viewport; 0 x 0 when unknown). False on the first failure
    // (what was built stays until Clean).
    bool Init(FrameHost& host, const EngineConfig& switches, Size expected = {});
    // One frame; false when there is no input, the fields cannot be made or
    // there is no main program to draw with.
    bool Render(FrameHost& host, const FrameInput& in);
    // Releases every program, target and pool slot and starts afresh.
    void Clean();

    // ---- Inspection, for diagnostics and tests
    struct Targets
    {
        const ffglex::FrameBuffer* maskField;
        const ffglex::FrameBuffer* motionField;
        const ffglex::FrameBuffer* physField;
        const ffglex::FrameBuffer* revealField;
        const ffglex::FrameBuffer* stabilised;
        const ffglex::FrameBuffer* inertia;
        const ffglex::FrameBuffer* pre;
        const ffglex::FrameBuffer* tables;
        const ffglex::FrameBuffer* state;
    };
    Targets CurrentTargets() const;
    Size FieldSize() const { return fieldSize_; }
    Size OutputSlotSize() const { return slotSize_; }
    const OutputSlot& Slot() const { return slot_; }
    double FrameStepSeconds() const { return dt_; }
    float BarCount() const { return bar_.count; }
    const PastFrames& Past() const { return past_; }
    const MemoryPasses& Memory() const { return memory_; }
    bool RevealFailed() const { return revealFailed_; }
    const PerfLog& Perf() const { return perf_; }
    const Debris& DebrisState() const { return debris_; }
    const MainVariants& Variants() const { return variants_; }
    const OutputSlot& DebrisSlot() const { return debrisSlot_; }
    const PersonMattePass& PersonMatte() const { return personMatte_; }
    // Tests: the reveal program counts as failed to build until the next
    // Clean, as on a driver that rejects it. Call before the first frame.
    void FailRevealForTest() { revealFailed_ = true; }

private:
    struct Source
    {
        GLuint texture = 0;
        float maxU = 1.0f, maxV = 1.0f;
    };
    struct FrameParams;
    // A host texture as the passes read it: its name and the part of it the
    // picture fills.
    static Source SourceOf(const ffglex::TextureInfo& tex);
    // The source and the three fields every main-template program reads, on
    // their units; the caller binds the rest of its pass into the same set.
    TextureBindings FieldTextures(const Source& src) const;

    bool SetUpFields(Size grid);
    Source StabiliseAndReveal(FrameHost& host, const FrameInput& in, const FrameParams& p, float s,
                              const RenderSize& render);
    void FieldPasses(FrameHost& host, const Source& src, const FrameParams& p);
    void PrePass(FrameHost& host, const FrameInput& in, const Source& src,
                 const RenderSize& render);
    void TablesPass(FrameHost& host, const Source& src, const RenderSize& render);
    // The program for this frame's quiet tiles beside main, with the tiles
    // pass drawn for it; null when the frame is drawn whole.
    ffglex::ShaderProgram* QuietTilesFor(FrameHost& host, ffglex::ShaderProgram& main,
                                         const RenderSize& render, std::uint32_t frameOff);
    void MemoryStage(FrameHost& host, const FrameInput& in, const Source& src, int outW, int outH);
    const ffglex::FrameBuffer* ChooseMainTarget(const FrameParams& p, float s,
                                                const RenderSize& render, bool& debrisChosen);
    // False when neither the frame's variant nor the general program can be
    // built; nothing is drawn then.
    bool MainPass(FrameHost& host, const FrameInput& in, const Source& src,
                  const Source& hostPicture, const ffglex::FrameBuffer* target,
                  const RenderSize& render, bool large);
    void SetFieldUniforms(ffglex::ShaderProgram& program, const Source& src);
    // fxTablesFold: how this frame's tables lie in their texture (tableAt).
    void SetTablesFold(ffglex::ShaderProgram& program);
    // A 1 x 1 transparent black texture, made on first need: what the main
    // pass reads as its reveal field while there is no reveal copy.
    GLuint BlackTexel();

    // The performance log and the process-wide pass times (PerfLog.h).
    void PerfFrameBegin() { perf_.FrameBegin(); }
    void PassMark(Stage stage)
    {
        if (sw_.diagnostics.passTimes) nuvfx::PassMark(stage);
    }
    void PassTimesFlush()
    {
        if (sw_.diagnostics.passTimes) nuvfx::PassTimesFlush();
    }
    void PerfFrameEnd(int w, int h, float s) { perf_.FrameEnd(w, h, s); }

    // The debris system: its set-up for the render size hands back the
    // source target the main pass draws into (null: debris does not run this
    // frame), and its passes then draw the final picture into the host's
    // framebuffer.
    const ffglex::FrameBuffer* DebrisSetUp(const RenderSize& render);
    void DebrisPasses(FrameHost& host, const FrameParams& p);

    EngineConfig sw_;
    bool ready_ = false;

    ffglex::ShaderProgram mask_, blur_, motion_, pre_, physics_, slope_, stabilise_, smooth_,
        inertia_, tables_, tiles_;
    ffglex::ShaderProgram reveal_, blit_;
    MainVariants variants_;
    bool revealFailed_ = false;
    GLuint blackTexel_ = 0;
    // Reads the host's picture whatever sampling state the host left on its
    // texture: nearest texels, clamped to the edge, its base level only.
    GLuint inputSampler_ = 0;
    GLuint InputSampler();
    bool blitFailed_ = false;

    // Field grid targets
    ffglex::FrameBuffer workA_, workB_;
    PingPong maskField_, motionField_;
    PhysicsPairs phys_;
    ffglex::FrameBuffer inertiaTarget_;
    Size fieldSize_;

    // Input-resolution targets
    PingPong stabilised_, revealPair_;
    Size stabSize_;
    bool stabRanLast_ = false;
    bool revealRanLast_ = false;

    ffglex::FrameBuffer preTarget_;
    Size preSize_;
    ffglex::FrameBuffer tablesTarget_;
    TablesLayout tablesLayout_;
    bool tablesRan_ = false; // this frame drew the tables
    ffglex::FrameBuffer tilesTarget_;
    std::uint32_t quietBits_ = 0; // the variant switches a quiet tile adds
    int framesSinceInit_ = 0;
    MemoryPasses memory_;
    PastFrames past_;
    OutputSlot slot_;
    Size slotSize_;

    Debris debris_;
    OutputSlot debrisSlot_;
    PersonMattePass personMatte_;

    PerfLog perf_;
    double lastPhysTime_ = -1.0;
    double dt_ = 1.0 / 60.0;
    BarClock bar_;
    // The variant switches of the two inertia reads: a frame that reads the
    // once-per-frame inertia field (a large render) leaves the taps out, any
    // other the field's read (no bits without generic inertia).
    std::uint32_t inertiaPreOff_ = 0, inertiaTapsOff_ = 0;
    std::uint32_t InertiaReadOff(bool large) const
    {
        return large ? inertiaTapsOff_ : inertiaPreOff_;
    }
    int maxTextureSize_ = kGLMaxTextureSizeAtLeast; // the driver's, asked at set-up
    GLuint hostPictureUnit_ = 0; // where the main pass binds the host's own picture
};

} // namespace nuvfx
