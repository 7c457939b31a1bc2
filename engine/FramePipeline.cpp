/*
 * Runs the engine's frame. Render reads the engine parameters once, optionally keys the input with
 * the person matte, and stabilises the picture with an optional motion reveal. It then builds the
 * mask, motion and physics fields, captures past frames, and runs the optional pre, tables and
 * state passes. Last it draws the main pass, either into the host's target or into an offscreen
 * slot that is then blitted up or handed to the debris passes. Init copies the switches, builds
 * the programs and the first main variant. Ping-pong pairs carry the previous frame across Render
 * calls. Clean releases every object and resets that carried state, so a later Init starts afresh.
 */
#include "engine/FramePipeline.h"

#include "engine/BlitPass.h"
#include "engine/BlurPass.h"
#include "engine/FieldUniforms.h"
#include "engine/InertiaPass.h"
#include "engine/MainUnits.h"
#include "engine/MaskPass.h"
#include "engine/MaskSmoothPass.h"
#include "engine/MotionPass.h"
#include "engine/PassDraw.h"
#include "engine/PassVertex.h"
#include "engine/QuietTiles.h"
#include "engine/RevealPass.h"
#include "engine/StabilisePass.h"
#include "gl/ContextRecord.h"
#include "gl/KnownState.h"
#include "gl/ScopedBufferBinding.h"
#include "gl/ScopedFBOBinding.h"
#include "gl/ScopedPixelStore.h"
#include "gl/ScopedSamplerActivation.h"
#include "gl/ScopedShaderBinding.h"
#include "gl/ScopedTextureBinding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace nuvfx
{

// The engine's parameters as read once per frame; an effect that lacks one
// gets its fallback.
struct FramePipeline::FrameParams
{
    // Mask mode as the mask pass reads it: 0 alpha, 1 luma key, 2 full frame, remapped below from
    // the Mask_Source and Scope options.
    float maskMode = 0.0f;
    bool personAuto = false; // "Person (auto)": the input is keyed by the person network
    // No initialisers: the constructor assigns every one of these from the parameters.
    float lumaKey, edgeSmooth, motionMode, motion, motionSens, motionDecay, inertia, debris;
    int material = 0;
    std::optional<float> renderScale;
    std::optional<float> delay;
    double keep = 0.0;  // share of the old picture/field kept this frame
    double decay = 0.0; // share of a motion trail kept this frame

    // dt is the step, in seconds, that Render recorded for the previous frame. It turns the two
    // shares below into per-frame values through PerFramePersistence.
    FrameParams(const FrameHost& host, double dt)
    {
        using P = EngineParam;
        // Each read falls back to the row's default when the effect lacks the parameter, so an
        // effect never sees a missing engine control here.
        const auto value = [&host](P id) { return EngineParamOr(host, id); };
        maskMode = value(P::MaskSource);
        // The third option keys the input with the network's mask, after
        // which the person is the keyed picture's alpha.
        if (static_cast<int>(maskMode) == 2)
        {
            personAuto = true;
            maskMode = 0.0f;
        }
        // Scope overrides Mask_Source. For example, Scope 0 with Mask_Source 2 first sets
        // personAuto, then ends as maskMode 2 with personAuto false, so no matte runs.
        if (value(P::Scope) < 0.5f) // "Full Frame"
        {
            maskMode = 2.0f;
            personAuto = false;
        }
        lumaKey = value(P::LumaKey);
        edgeSmooth = value(P::EdgeSmooth);
        motionMode = value(P::MotionMode);
        motion = value(P::Motion);
        motionSens = value(P::MotionSens);
        motionDecay = value(P::MotionDecay);
        inertia = value(P::Inertia);
        debris = value(P::Debris);
        // ChooseMainTarget takes 0 as "no debris" whatever the Debris amount is.
        material = DebrisOptionIndex(value(P::Material));
        // Read raw, not through EngineParamOr. A missing Render_Scale or Delay means something
        // different from its row's default (Delay's set-up interval holds).
        renderScale = host.EngineParamValue(P::RenderScale);
        delay = host.EngineParamValue(P::Delay);
        // Edge smoothing is scaled by 0.9, so even a setting of 1 keeps at most a 0.9 share before
        // the dt rule; a negative value keeps nothing. The default 0.8 gives 0.72.
        keep = PerFramePersistence(0.9 * std::max(0.0f, edgeSmooth), dt);
        // Capped below 1 so that a trail always fades. The default Motion_Decay of 0.92 passes
        // through unchanged.
        decay = PerFramePersistence(std::clamp(static_cast<double>(motionDecay), 0.0, 0.999), dt);
    }
};

namespace
{

// Remembers the 2D textures on the brand units and the active unit, and puts
// them back when the scope ends.
class HeldUnits
{
public:
    // With hold false the object does nothing. MainPass can then make it unconditionally, passing
    // whether a layer exists.
    explicit HeldUnits(bool hold) : hold_(hold)
    {
        if (!hold_) return;
        // Reading a unit's binding needs that unit active, so the active unit is saved first and
        // put back once both units are read.
        ffglex::ReadIntegers(GL_ACTIVE_TEXTURE, &active_, 1);
        for (int i = 0; i < 2; ++i)
        {
            ffglex::ActivateTextureUnit(GL_TEXTURE0 + kUnits[i]);
            ffglex::ReadIntegers(GL_TEXTURE_BINDING_2D, &texture_[i], 1);
        }
        ffglex::ActivateTextureUnit(static_cast<GLenum>(active_));
    }
    ~HeldUnits()
    {
        if (!hold_) return;
        for (int i = 0; i < 2; ++i)
        {
            ffglex::ActivateTextureUnit(GL_TEXTURE0 + kUnits[i]);
            // Restored on each unit even if the layer left it at 0. The active unit comes back
            // last, because binding changes it.
            ffglex::BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_[i]));
        }
        ffglex::ActivateTextureUnit(static_cast<GLenum>(active_));
    }
    HeldUnits(const HeldUnits&) = delete;
    HeldUnits& operator=(const HeldUnits&) = delete;

private:
    // The brand layer's two units, the ones a logo upload and Bind touch.
    static constexpr GLuint kUnits[2] = {units::kLogo, units::kText};
    bool hold_;
    GLint active_ = GL_TEXTURE0;
    GLint texture_[2] = {};
};

// The unit the main pass gives the host's own picture while the frame works
// on the keyed input: one this effect's switches leave free, else 0 (the
// picture then reads as the keyed input).
GLuint HostPictureUnit(const EngineConfig& sw, bool quietTiles)
{
    // The first unit left unused by a switch that is off, checked in this fixed order. For
    // example, state on, four past frames and engine motion off give kReveal.
    if (!sw.state) return units::kState;
    // Fewer than four past frames leaves the fourth past-frame sampler's unit unused.
    if (sw.pastFrames < 4) return units::kPastFrames + 3;
    if (!sw.engineMotion) return units::kReveal;
    if (!sw.prePass) return units::kPrePass;
    if (!sw.genericInertia) return units::kInertia;
    if (!sw.brand) return units::kLogo;
    if (!quietTiles) return units::kQuietTiles;
    // 0 makes MainPass skip the separate binding, so hostPicture reads unit 0, the keyed input.
    return 0;
}

} // namespace

bool FramePipeline::Init(FrameHost& host, const EngineConfig& switches, Size expected)
{
    // A copy: changes to the effect's config after this reach the pipeline only at the next Init.
    sw_ = switches;
    // Stays false until the very end, so any early failure leaves Render refusing every frame.
    ready_ = false;
    perf_.SetVariable(sw_.diagnostics.perf);
    // Asked once here: the fields and tables are laid out within it.
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    // Falls back to the guaranteed minimum when the query returns nothing usable.
    maxTextureSize_ = maxTexture > 0 ? maxTexture : kGLMaxTextureSizeAtLeast;
    // Each program the switches call for must build, or GL creation fails. Optional ones are built
    // only when their switch is on.
    if (!mask_.Build(kPassVS, kMaskFS)) return false;
    if (!blur_.Build(kPassVS, kBlurFS)) return false;
    if (sw_.engineMotion && !motion_.Build(kPassVS, kMotionFS)) return false;
    // The effect's pass texts are built like the main program, so they get the same header,
    // parameter uniforms and vertex stage.
    if (sw_.state && !host.BuildLikeMain(memory_.program, sw_.stateText)) return false;
    if (sw_.prePass && !host.BuildLikeMain(pre_, sw_.preText)) return false;
    if (sw_.tablesSize && !host.BuildLikeMain(tables_, sw_.tablesText)) return false;
    // Quiet tiles are a saving, not a part of the picture: without their
    // program every frame is drawn whole.
    const bool tiles = sw_.diagnostics.quietTiles != ffglqs::QuietTilesMode::Off &&
                       sw_.tablesSize && !sw_.tilesText.empty() &&
                       host.BuildLikeMain(tiles_, sw_.tilesText);
    // Past frames have their own program, needed only when at least one frame is kept.
    if (sw_.pastFrames > 0 && !past_.BuildProgram()) return false;
    if (!physics_.Build(kPassVS, kPhysicsFS)) return false;
    if (!slope_.Build(kPassVS, kPhysicsSlopeFS)) return false;
    if (!stabilise_.Build(kPassVS, kStabiliseFS)) return false;
    if (!smooth_.Build(kPassVS, kMaskSmoothFS)) return false;
    if (sw_.genericInertia && !inertia_.Build(kPassVS, kInertiaFS)) return false;
    // A copy, so the config's list is left alone. The two inertia switches carry no rule, because
    // InertiaReadOff picks between them by render size.
    std::vector<MainSwitch> mainSwitches = sw_.mainSwitches;
    if (sw_.genericInertia)
    {
        // Only one of the inertia reads runs in a frame, fixed by the render
        // size (fxInertiaPre); the other is left out of the variant.
        mainSwitches.push_back({"FX_INERTIA_PRE_OFF", nullptr});
        mainSwitches.push_back({"FX_INERTIA_TAPS_OFF", nullptr});
    }
    // The tile vertex stage goes to the variants only when the tiles program was built.
    variants_.Configure(std::move(mainSwitches), sw_.mainCode, sw_.diagnostics.mainVariants,
                        tiles ? kMainTileVS : nullptr);
    // Zero turns quiet tiles off for the whole instance: QuietTilesFor then returns null on every
    // frame.
    quietBits_ = tiles ? variants_.BitsOf(sw_.quietOff) : 0u;
    inertiaPreOff_ = variants_.BitsOf({"FX_INERTIA_PRE_OFF"});
    inertiaTapsOff_ = variants_.BitsOf({"FX_INERTIA_TAPS_OFF"});
    // Quiet tiles count as using their unit only when some quiet bit exists.
    hostPictureUnit_ = HostPictureUnit(sw_, quietBits_ != 0);
    framesSinceInit_ = 0;
    // The program the first frame draws with, as the parameters stand now:
    // built here it is the only main program an instance with unchanged
    // parameters ever builds, its pause comes at load time, and a main text
    // that cannot be built fails GL creation as the host expects.
    FrameLayer* const layer = host.Layer();
    if (layer)
    {
        // A logo upload uses the brand units; the host's come back.
        HeldUnits held(true);
        // Prepare runs before Select, so what the layer brings can already choose the first
        // variant's parts.
        layer->Prepare();
    }
    // The frame's size picks the inertia read its variant keeps: the size is
    // taken as the host's viewport, so that a first frame of that size
    // builds nothing more.
    bool large = false;
    // An unknown viewport (zero on a side) leaves large false.
    if (expected.width > 0 && expected.height > 0)
    {
        const FrameParams params(host, dt_);
        const float s = RenderScale(params.renderScale, expected.width, expected.height);
        const RenderSize render = ScaledRenderSize(expected.width, expected.height, s);
        // The same test Render makes, so a first frame of the viewport's size finds its variant
        // already built.
        large = sw_.genericInertia &&
                static_cast<long long>(render.width) * render.height > kLargeOutputPixels;
    }
    // A main text that cannot be built fails Init here rather than at the first frame.
    if (!variants_.Select(host, InertiaReadOff(large)).IsBuilt()) return false;
    // The same for the person matte when "Person (auto)" is chosen already.
    if (FrameParams(host, dt_).personAuto) personMatte_.Prepare();
    ready_ = true;
    return true;
}

void FramePipeline::Clean()
{
    // The plain pass programs. The state program, past frames and variants are released through
    // their owners' Release below.
    for (ffglex::ShaderProgram* p :
         {&mask_, &blur_, &motion_, &pre_, &physics_, &slope_, &stabilise_, &smooth_, &inertia_,
          &reveal_, &blit_, &tables_, &tiles_})
    {
        p->Release();
    }
    variants_.Release();
    personMatte_.Release();
    workA_.Release();
    workB_.Release();
    maskField_.Release();
    motionField_.Release();
    phys_.Release();
    inertiaTarget_.Release();
    stabilised_.Release();
    revealPair_.Release();
    preTarget_.Release();
    tablesTarget_.Release();
    tilesTarget_.Release();
    memory_.Release();
    past_.Release();
    ReleaseOutput(slot_);
    perf_.Release();
    debris_.Release();
    ReleaseOutput(debrisSlot_);
    // Deleted only when deletes are allowed. The handles are zeroed either way, so the next use
    // makes new objects.
    if (blackTexel_ != 0 && ffglex::GLDeletesAllowed()) glDeleteTextures(1, &blackTexel_);
    if (inputSampler_ != 0 && ffglex::GLDeletesAllowed()) glDeleteSamplers(1, &inputSampler_);
    ffglex::ForgetKnownState(); // a deleted object bound anywhere is unbound
    blackTexel_ = 0;
    inputSampler_ = 0;

    // Zero sizes force every target to be remade on its first use after the next Init.
    fieldSize_ = stabSize_ = preSize_ = slotSize_ = {};
    tablesLayout_ = {};
    tablesRan_ = false;
    quietBits_ = 0;
    stabRanLast_ = revealRanLast_ = false;
    revealFailed_ = blitFailed_ = false;
    // -1 marks the physics clock as unset, as SetUpFields does when it remakes the fields.
    lastPhysTime_ = -1.0;
    // Back to a 60 fps step for the first frame after the next Init.
    dt_ = 1.0 / 60.0;
    ready_ = false;
}

// The four field units every field-reading pass binds. The motion unit gets 0 when the engine's
// motion is off.
TextureBindings FramePipeline::FieldTextures(const Source& src) const
{
    return TextureBindings{
        {units::kSource, src.texture},
        {units::kMaskField, maskField_.Current().Texture()},
        {units::kMotionField, sw_.engineMotion ? motionField_.Current().Texture() : 0u},
        {units::kPhysics, phys_.Physics().Texture()}};
}

// Made on first use and reused until Clean deletes it.
GLuint FramePipeline::InputSampler()
{
    if (inputSampler_ != 0) return inputSampler_;
    glGenSamplers(1, &inputSampler_);
    // A minifying filter without mipmaps reads the base level alone, so a
    // host texture's other levels and its mip filter never reach the look.
    // Nearest texels: the look has always been drawn, and its reference
    // frames made, from the picture's own texels; where it reads between
    // them (a reduced render size) a linear read would soften it.
    glSamplerParameteri(inputSampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(inputSampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(inputSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(inputSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return inputSampler_;
}

GLuint FramePipeline::BlackTexel()
{
    // Made on first use; MainPass asks for it only when the reveal copy is missing.
    if (blackTexel_ != 0) return blackTexel_;
    glGenTextures(1, &blackTexel_);
    ffglex::ScopedPixelStore pixelStore;
    ffglex::Scoped2DTextureBinding bind(blackTexel_);
    // One transparent black texel, read wherever the reveal field is sampled without a reveal
    // copy.
    const std::uint8_t black[4] = {0, 0, 0, 0};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return blackTexel_;
}

bool FramePipeline::SetUpFields(Size grid)
{
    // An unchanged grid keeps the fields and their history. Only a new size, or missing work
    // targets, remakes them.
    if (grid == fieldSize_ && workA_.FBO() && workB_.FBO()) return true;

    // Zeroed first, so a failure part-way leaves a size mismatch and the next frame tries again.
    fieldSize_ = {};
    const auto w = static_cast<uint32_t>(grid.width);
    const auto h = static_cast<uint32_t>(grid.height);
    workA_.Release();
    workB_.Release();
    if (!workA_.Initialise(w, h, GL_RGBA16F) || !workB_.Initialise(w, h, GL_RGBA16F)) return false;
    if (!maskField_.Make(grid.width, grid.height, GL_RGBA16F, false)) return false;
    // The motion field exists only with the engine's motion on, matching FieldTextures' 0 for its
    // unit.
    if (sw_.engineMotion && !motionField_.Make(grid.width, grid.height, GL_RGBA16F, true))
        return false;
    if (!phys_.Make(grid.width, grid.height)) return false;
    if (sw_.genericInertia)
    {
        inertiaTarget_.Release();
        if (!inertiaTarget_.Initialise(w, h, GL_RGBA16F)) return false;
    }
    fieldSize_ = grid;
    // New fields restart the physics clock, as Clean does.
    lastPhysTime_ = -1.0;
    return true;
}

FramePipeline::Source FramePipeline::SourceOf(const ffglex::TextureInfo& tex)
{
    Source src;
    src.texture = tex.Handle;
    // The picture's share of the padded texture. For example, width 1920 in a hardware width of
    // 2048 gives 0.9375. A zero hardware size reads as the whole texture.
    src.maxU = tex.HardwareWidth ? static_cast<float>(tex.Width) / tex.HardwareWidth : 1.0f;
    src.maxV = tex.HardwareHeight ? static_cast<float>(tex.Height) / tex.HardwareHeight : 1.0f;
    return src;
}

FramePipeline::Source FramePipeline::StabiliseAndReveal(FrameHost& host, const FrameInput& in,
                                                        const FrameParams& p, float s,
                                                        const RenderSize& render)
{
    const ffglex::TextureInfo& tex = *in.input;
    Source src = SourceOf(tex);

    // The same thresholds as the FX_MOTION_REVEAL_OFF switch's rule, so the reveal runs exactly
    // when the main variant keeps its code.
    const bool revealOn = sw_.engineMotion && p.motionMode > 0.5f && p.motion > 0.001f;
    const bool stabOn = p.edgeSmooth > 0.001f || revealOn;
    // Nothing stabilised: the raw input passes on, and both flags drop so that the next running
    // frame restarts its pairs.
    if (!stabOn)
    {
        stabRanLast_ = revealRanLast_ = false;
        return src;
    }
    // After frames without stabilisation, old copies must not blend into the new picture.
    if (!stabRanLast_)
    {
        stabilised_.Restart();
        revealPair_.Restart();
    }
    if (revealOn && !revealRanLast_) revealPair_.Restart();
    stabRanLast_ = true;
    revealRanLast_ = revealOn;

    // The copy takes the input's hardware size, never less than 1 per side.
    Size size{std::max<int>(1, static_cast<int>(tex.HardwareWidth)),
              std::max<int>(1, static_cast<int>(tex.HardwareHeight))};
    // A reduced render scale caps the copy at the render size. For example, 1920×1080 at s 0.5
    // with a 960×540 render gives 960×540.
    if (s < 0.999f)
    {
        size.width = std::min(size.width, render.width);
        size.height = std::min(size.height, render.height);
    }
    // A new size remakes the stabilised pair; the reveal pair shares its size, so it is dropped to
    // be made again.
    if (size != stabSize_ || stabilised_.copy[0].FBO() == 0)
    {
        revealPair_.Release();
        // Cleared: the colour rule reads the previous copy where the new
        // frame is transparent, even while the pair is cold.
        if (!stabilised_.Make(size.width, size.height, GL_RGBA8, true))
        {
            // On failure the frame uses the raw input; the zero size makes the next frame try
            // again.
            stabSize_ = {};
            return src;
        }
        stabSize_ = size;
        revealPair_.Restart();
    }

    bool revealRuns = false;
    if (revealOn)
    {
        // The reveal program is built once; a failure is remembered until Clean, so it is not
        // retried every frame.
        if (!reveal_.IsBuilt() && !revealFailed_ && !reveal_.Build(kPassVS, kRevealFS))
            revealFailed_ = true;
        if (reveal_.IsBuilt())
        {
            // Cleared: old trails keep decaying while the pair is cold.
            if (!revealPair_.Exists() && !revealPair_.Make(size.width, size.height, GL_RGBA8, true))
            {
                revealPair_.Release();
            }
            revealRuns = revealPair_.Exists();
        }
    }

    const ffglex::ScreenQuad& quad = host.Quad();
    // Blends the new input into the previous copy with weight 1 - keep. Until the pair is warm,
    // the pass is told so.
    RunStabilise(stabilise_, quad,
                 {tex.Handle, stabilised_.Current().Texture(), src.maxU, src.maxV,
                  static_cast<float>(1.0 - p.keep), stabilised_.Warm()},
                 stabilised_.Next());
    stabilised_.CountDown();
    // After Flip, Current is this frame's copy and Next the previous one, which the reveal
    // compares against.
    stabilised_.Flip();

    if (revealRuns)
    {
        RevealInputs r;
        r.current = stabilised_.Current().Texture();
        r.previous = stabilised_.Next().Texture();
        r.history = revealPair_.Current().Texture();
        r.texelX = 1.0f / static_cast<float>(size.width);
        r.texelY = 1.0f / static_cast<float>(size.height);
        // Higher sensitivity lowers the threshold: sens 0 gives 0.14, sens 1 gives 0.03, and the
        // default 0.6 gives 0.074.
        r.thr = 0.14f - 0.11f * p.motionSens;
        r.decay = static_cast<float>(p.decay);
        // Warm only once both pairs have finished their warm-up, so the reveal never compares
        // against a cold copy.
        r.warm = (revealPair_.warmup <= 0 && stabilised_.warmup <= 0) ? 1.0f : 0.0f;
        RunReveal(reveal_, quad, r, revealPair_.Next());
        revealPair_.CountDown();
        revealPair_.Flip();
    }
    // The rest of the frame reads the stabilised copy instead of the host's texture.
    src.texture = stabilised_.Current().Texture();
    return src;
}

void FramePipeline::FieldPasses(FrameHost& host, const Source& src, const FrameParams& p)
{
    const ffglex::ScreenQuad& quad = host.Quad();
    const float texelX = 1.0f / static_cast<float>(fieldSize_.width);
    const float texelY = 1.0f / static_cast<float>(fieldSize_.height);

    // The mask pass writes workA_; the blurs then work between workA_ and workB_.
    RunMask(mask_, quad, {src.texture, src.maxU, src.maxV, texelX, texelY, p.maskMode, p.lumaKey},
            workA_);
    RunBlurs(blur_, quad, workA_, workB_);

    // With edge smoothing, the new mask enters with weight 1 - keep. Without it, a weight of 1
    // takes the new mask whole.
    const float amin = p.edgeSmooth > 0.001f ? static_cast<float>(1.0 - p.keep) : 1.0f;
    RunMaskSmooth(smooth_, quad,
                  {workA_.Texture(), maskField_.Current().Texture(), amin, maskField_.Warm()},
                  maskField_.Next());
    maskField_.CountDown();
    // CountDown, then Flip, so Current is this frame's field for the passes that follow.
    maskField_.Flip();

    if (sw_.engineMotion)
    {
        MotionInputs m;
        m.source = src.texture;
        m.previous = motionField_.Current().Texture();
        m.maxU = src.maxU;
        m.maxV = src.maxV;
        m.fieldTexelX = texelX;
        m.fieldTexelY = texelY;
        m.sens = p.motionSens;
        m.decay = static_cast<float>(p.decay);
        m.warm = motionField_.Warm();
        RunMotion(motion_, quad, m, motionField_.Next());
        motionField_.CountDown();
        motionField_.Flip();
    }
}

void FramePipeline::SetTablesFold(ffglex::ShaderProgram& program)
{
    // A program that does not use the fold has no location, and is left alone.
    const GLint location = program.UniformLocation("fxTablesFold");
    if (location >= 0)
        glUniform3i(location, tablesLayout_.table.width, tablesLayout_.table.height,
                    tablesLayout_.texture.width);
}

void FramePipeline::SetFieldUniforms(ffglex::ShaderProgram& program, const Source& src)
{
    nuvfx::SetFieldUniforms(
        program, {src.maxU, src.maxV, fieldSize_.width, fieldSize_.height, sw_.engineMotion});
}

void FramePipeline::PrePass(FrameHost& host, const FrameInput& in, const Source& src,
                            const RenderSize& render)
{
    // The pre-pass size follows its scale and texel budget for this frame's render size.
    const Size want = PrePassSize(sw_.preScale, sw_.preBudget, render);
    if (want != preSize_ || preTarget_.FBO() == 0)
    {
        preTarget_.Release();
        preSize_ = {};
        // On failure the pass is skipped this frame. Later passes test preTarget_.FBO() before
        // reading it, and preSize_ stays zero to force a retry.
        if (!preTarget_.Initialise(static_cast<uint32_t>(want.width),
                                   static_cast<uint32_t>(want.height), GL_RGBA16F))
        {
            return;
        }
        preSize_ = want;
    }
    ffglex::ScopedShaderBinding use(pre_.ProgramName());
    host.SendBaseUniforms(pre_);
    // Set after the base uniforms so that the render size replaces the base's resolution.
    pre_.SetVec2("resolution", static_cast<float>(render.width), static_cast<float>(render.height));
    SetFieldUniforms(pre_, src);
    pre_.SetFloat("beatClock", bar_.Peek(in.barPhase));
    pre_.SetVec2("preTexel", 1.0f / static_cast<float>(want.width),
                 1.0f / static_cast<float>(want.height));
    // Kept alive across DrawPass so the field textures stay bound for the draw.
    TextureBindings textures = FieldTextures(src);
    DrawPass(host.Quad(), preTarget_);
}

void FramePipeline::TablesPass(FrameHost& host, const Source& src, const RenderSize& render)
{
    // The wanted table size folded to fit within the maximum texture size found at Init.
    const TablesLayout want =
        FoldTables(sw_.tablesSize(render.width, render.height), maxTextureSize_);
    if (want != tablesLayout_ || tablesTarget_.FBO() == 0)
    {
        tablesTarget_.Release();
        tablesLayout_ = {};
        if (!tablesTarget_.Initialise(static_cast<uint32_t>(want.texture.width),
                                      static_cast<uint32_t>(want.texture.height), GL_RGBA32F))
        {
            // Returns before tablesRan_ is set, so quiet tiles are not used on a frame whose
            // tables did not run.
            return;
        }
        tablesLayout_ = want;
    }
    ffglex::ScopedShaderBinding use(tables_.ProgramName());
    host.SendBaseUniforms(tables_);
    tables_.SetVec2("resolution", static_cast<float>(render.width),
                    static_cast<float>(render.height));
    SetFieldUniforms(tables_, src);
    SetTablesFold(tables_);
    TextureBindings textures = FieldTextures(src);
    // The tables read the pre-pass only when it has a target, whichever frame made it.
    if (sw_.prePass && preTarget_.FBO())
    {
        tables_.SetInt("preTex", int(units::kPrePass));
        tables_.SetVec2("preTexel", 1.0f / static_cast<float>(preTarget_.Width()),
                        1.0f / static_cast<float>(preTarget_.Height()));
        textures.Bind(units::kPrePass, preTarget_.Texture());
    }
    DrawPass(host.Quad(), tablesTarget_);
    tablesRan_ = true;
}

ffglex::ShaderProgram* FramePipeline::QuietTilesFor(FrameHost& host, ffglex::ShaderProgram& main,
                                                    const RenderSize& render,
                                                    std::uint32_t frameOff)
{
    // Counts every main-pass frame since Init, including those that use no tiles.
    ++framesSinceInit_;
    // Only a variant has the tile vertex stage; the general program draws
    // whole. The tiles read this frame's tables.
    if (quietBits_ == 0 || !tiles_.IsBuilt() || !tablesRan_ || !variants_.Holds(main))
        return nullptr;
    const float margin =
        QuietTileMargin(sw_.genericInertia, EngineParamOr(host, EngineParam::Inertia));
    // A negative margin means no tiles this frame.
    if (margin < 0.0f) return nullptr;
    // The quiet program's build waits for a frame that builds nothing else,
    // and never falls on the first frame: one pause at a time.
    const bool mayBuild = framesSinceInit_ > 1 && !variants_.BuiltLast();
    // Null when the quiet variant is not built and may not be built this frame; the frame then
    // draws whole.
    ffglex::ShaderProgram* quiet = variants_.SelectWith(host, quietBits_, mayBuild, frameOff);
    if (!quiet) return nullptr;
    // This diagnostic mode draws the quiet instances with the main program as well.
    if (sw_.diagnostics.quietTiles == ffglqs::QuietTilesMode::AllBusy) quiet = &main;

    const Size grid = QuietTileGrid(render.width, render.height);
    // The tiles target holds one texel per tile and is remade whenever the grid changes.
    if (static_cast<int>(tilesTarget_.Width()) != grid.width ||
        static_cast<int>(tilesTarget_.Height()) != grid.height || tilesTarget_.FBO() == 0)
    {
        tilesTarget_.Release();
        if (!tilesTarget_.Initialise(static_cast<uint32_t>(grid.width),
                                     static_cast<uint32_t>(grid.height), GL_RGBA8))
        {
            return nullptr;
        }
    }
    ffglex::ScopedShaderBinding use(tiles_.ProgramName());
    host.SendBaseUniforms(tiles_);
    tiles_.SetVec2("resolution", static_cast<float>(render.width),
                   static_cast<float>(render.height));
    // One tile's span in uv of the render size.
    tiles_.SetVec2("fxTileSpan", static_cast<float>(kQuietTilePixels) / render.width,
                   static_cast<float>(kQuietTilePixels) / render.height);
    tiles_.SetFloat("fxTileMargin", margin);
    tiles_.SetInt("fxTablesTex", int(units::kTables));
    SetTablesFold(tiles_);
    TextureBindings textures{{units::kTables, tablesTarget_.Texture()}};
    DrawPass(host.Quad(), tilesTarget_);
    return quiet;
}

void FramePipeline::MemoryStage(FrameHost& host, const FrameInput& in, const Source& src, int outW,
                                int outH)
{
    // A failed Prepare skips the state pass; the main pass tests memory_.Ready() before reading
    // the state.
    if (!memory_.Prepare(outW, outH, sw_.stateScale, in.hostTime)) return;
    ffglex::ShaderProgram& prog = memory_.program;
    PingPong& pair = memory_.Pair();
    const Size size = memory_.CurrentSize();
    ffglex::ScopedShaderBinding use(prog.ProgramName());
    // At least one pass, even when statePasses is zero or negative.
    for (int n = 0; n < std::max(1, sw_.statePasses); ++n)
    {
        host.SendBaseUniforms(prog);
        // The pass index, which changes each iteration, so the uniforms are sent again on every
        // pass.
        prog.SetInt("stateIter", n);
        prog.SetVec2("resolution", static_cast<float>(outW), static_cast<float>(outH));
        SetFieldUniforms(prog, src);
        prog.SetFloat("beatClock", bar_.Peek(in.barPhase));
        prog.SetInt("stateTex", int(units::kState));
        prog.SetVec2("stateTexel", 1.0f / static_cast<float>(size.width),
                     1.0f / static_cast<float>(size.height));
        prog.SetFloat("stateDt", memory_.StepSeconds());
        TextureBindings textures = FieldTextures(src);
        // Each pass reads Current and writes Next; Flip lets the next iteration read what this one
        // wrote.
        textures.Bind(units::kState, pair.Current().Texture());
        if (preTarget_.FBO())
        {
            prog.SetInt("preTex", int(units::kPrePass));
            prog.SetVec2("preTexel", 1.0f / static_cast<float>(preTarget_.Width()),
                         1.0f / static_cast<float>(preTarget_.Height()));
            textures.Bind(units::kPrePass, preTarget_.Texture());
        }
        DrawPass(host.Quad(), pair.Next());
        pair.Flip();
    }
}

const ffglex::FrameBuffer* FramePipeline::ChooseMainTarget(const FrameParams& p, float s,
                                                           const RenderSize& render,
                                                           bool& debrisChosen)
{
    debrisChosen = false;
    // Debris takes precedence and needs both a material and an amount above 0.001.
    if (p.material != 0 && p.debris > 0.001f)
    {
        // If the debris set-up fails, the frame falls through to the render-scale path.
        if (const ffglex::FrameBuffer* source = DebrisSetUp(render))
        {
            debrisChosen = true;
            return source;
        }
    }
    // At full scale without debris, the main pass draws straight into the host's target.
    if (s >= 0.999f) return nullptr;
    // The blit program is built once; a failure is remembered until Clean.
    if (!blit_.IsBuilt() && !blitFailed_ && !blit_.Build(kPassVS, kBlitFS)) blitFailed_ = true;
    // A reduced scale draws into a slot at the render size, which Render blits up afterwards.
    if (blit_.IsBuilt() && AcquireOutput(slot_, render.width, render.height))
    {
        slotSize_ = {render.width, render.height};
        return OutputTarget(slot_);
    }
    // Without the blit or a slot, the frame draws into the host's target at full size despite the
    // reduced scale.
    slotSize_ = {};
    return nullptr;
}

bool FramePipeline::MainPass(FrameHost& host, const FrameInput& in, const Source& src,
                             const Source& hostPicture, const ffglex::FrameBuffer* target,
                             const RenderSize& render, bool large)
{
    FrameLayer* const layer = host.Layer();
    if (layer)
    {
        HeldUnits held(true);
        // As in Init: the layer prepares before the variant is chosen, with the host's brand-unit
        // bindings kept.
        layer->Prepare();
    }
    const std::uint32_t frameOff = InertiaReadOff(large);
    ffglex::ShaderProgram& main = variants_.Select(host, frameOff);
    // A variant that cannot be built fails the frame; Render then reports it.
    if (!main.IsBuilt()) return false;
    ffglex::ShaderProgram* quiet = QuietTilesFor(host, main, render, frameOff);

    std::optional<ffglex::ScopedFBOBinding> fbo;
    if (target)
    {
        // The host's framebuffer comes back when the scope ends. The own target is cleared to
        // transparent at its full size.
        fbo.emplace(target->FBO(), ffglex::ScopedFBOBinding::RestorePrevious);
        ffglex::SetViewport(0, 0, static_cast<GLsizei>(target->Width()),
                            static_cast<GLsizei>(target->Height()));
        const GLfloat transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 0, transparent);
    }

    // With the reveal on (as this frame's stabilisation step recorded) but no
    // reveal copy (its program or targets could not be made), the template
    // still samples revealField: a black texel makes nothing count as moving,
    // where an unset sampler would read unit 0's picture.
    GLuint reveal = revealPair_.Exists() ? revealPair_.Current().Texture() : 0u;
    if (sw_.engineMotion && reveal == 0 && revealRanLast_) reveal = BlackTexel();
    TextureBindings textures = FieldTextures(src);
    // The inertia field is bound only on large frames, when Render ran the inertia pass.
    if (sw_.genericInertia && large) textures.Bind(units::kInertia, inertiaTarget_.Texture());
    if (sw_.engineMotion && reveal != 0) textures.Bind(units::kReveal, reveal);
    if (sw_.state && memory_.Ready())
        textures.Bind(units::kState, memory_.Pair().Current().Texture());
    if (sw_.tablesSize && tablesTarget_.FBO())
        textures.Bind(units::kTables, tablesTarget_.Texture());
    if (sw_.prePass && preTarget_.FBO()) textures.Bind(units::kPrePass, preTarget_.Texture());
    if (quiet) textures.Bind(units::kQuietTiles, tilesTarget_.Texture());
    // A separate host picture is bound only when the input was keyed and a free unit exists.
    const bool ownHostPicture = hostPicture.texture != src.texture && hostPictureUnit_ != 0;
    if (ownHostPicture) textures.Bind(hostPictureUnit_, hostPicture.texture);
    const Source& shownHost = ownHostPicture ? hostPicture : src;

    // The same uniforms go to both programs when quiet tiles split the draw.
    const float beat = bar_.Advance(in.barPhase);
    const auto setUniforms = [&](ffglex::ShaderProgram& program, TileDraw tileDraw)
    {
        host.SendBaseUniforms(program);
        SetFieldUniforms(program, src);
        // Only an own target replaces the base's resolution; drawing to the host's target keeps
        // the base's value.
        if (target)
        {
            program.SetVec2("resolution", static_cast<float>(target->Width()),
                            static_cast<float>(target->Height()));
        }
        program.SetFloat("beatClock", beat);
        program.SetInt("hostPicture", ownHostPicture ? static_cast<int>(hostPictureUnit_) : 0);
        program.SetVec2("hostMaxUV", shownHost.maxU, shownHost.maxV);
        if (sw_.genericInertia)
        {
            if (large) program.SetInt("inertiaField", int(units::kInertia));
            program.SetFloat("fxInertiaPre", large ? 1.0f : 0.0f);
        }
        if (sw_.engineMotion && reveal != 0) program.SetInt("revealField", int(units::kReveal));
        if (sw_.pastFrames > 0)
            past_.BindForMain(program, tileDraw == TileDraw::Quiet ? nullptr : &textures,
                              in.hostTime);
        if (sw_.state && memory_.Ready())
        {
            const Size size = memory_.CurrentSize();
            program.SetInt("stateTex", int(units::kState));
            program.SetVec2("stateTexel", 1.0f / static_cast<float>(size.width),
                            1.0f / static_cast<float>(size.height));
            program.SetFloat("stateDt", memory_.StepSeconds());
        }
        if (sw_.tablesSize && tablesTarget_.FBO())
        {
            program.SetInt("fxTablesTex", int(units::kTables));
            SetTablesFold(program);
        }
        if (sw_.prePass && preTarget_.FBO())
        {
            program.SetInt("preTex", int(units::kPrePass));
            program.SetVec2("preTexel", 1.0f / static_cast<float>(preTarget_.Width()),
                            1.0f / static_cast<float>(preTarget_.Height()));
        }
        // fxTileDraw tells a tiled draw which instances it owns. A variant drawn without tiles
        // gets Whole; the general program is left alone.
        if (quiet)
        {
            program.SetInt("fxTileDraw", static_cast<int>(tileDraw));
            program.SetInt("fxTileTex", int(units::kQuietTiles));
            program.SetVec2("fxTileSpan", static_cast<float>(kQuietTilePixels) / render.width,
                            static_cast<float>(kQuietTilePixels) / render.height);
        }
        else if (variants_.Holds(program))
        {
            program.SetInt("fxTileDraw", static_cast<int>(TileDraw::Whole));
        }
    };

    ffglex::ScopedShaderBinding use(main.ProgramName());
    setUniforms(main, TileDraw::Busy);
    // The layer above (the brand's) binds its textures on its units and
    // unbinds them to 0; whatever the host had there comes back afterwards.
    HeldUnits layerUnits(layer != nullptr);
    if (layer)
    {
        layer->Bind(main.ProgramName());
        layer->BeforeMainDraw();
    }
    if (!quiet)
    {
        host.Quad().Draw();
    }
    else
    {
        const Size grid = QuietTileGrid(render.width, render.height);
        // Busy instances with the main program, then the same instance count with the quiet
        // variant, which shares the main program's uniforms through Share.
        host.Quad().DrawInstances(grid.width * grid.height);
        ffglex::ScopedShaderBinding useQuiet(quiet->ProgramName());
        setUniforms(*quiet, TileDraw::Quiet);
        if (layer) layer->Share(quiet->ProgramName());
        host.Quad().DrawInstances(grid.width * grid.height);
    }
    if (layer)
    {
        layer->AfterMainDraw();
        layer->Unbind();
    }
    return true;
}

bool FramePipeline::Render(FrameHost& host, const FrameInput& hostIn)
{
    // A failed Init, or no input, fails every frame.
    if (!ready_ || !hostIn.input) return false;
    // With "Person (auto)" the frame's input becomes the keyed picture below.
    FrameInput in = hostIn;

    ScopedPassState passState;
    // Wherever a pass binds the host's texture, it is read through the
    // module's sampler.
    HostTextureSampling hostSampling(InputSampler(), hostIn.input->Handle);
    // The physics slope target adds a one-texel border around the grid.
    const Size grid = FieldGrid(in.viewportW, in.viewportH, maxTextureSize_ - 2);
    // Fields that cannot be made fail the frame.
    if (!SetUpFields(grid)) return false;

    // Uses the previous frame's step; dt_ is updated only after the field passes.
    const FrameParams params(host, dt_);

    GLint output[4] = {};
    // The host's viewport, put back after the field passes and again after the main pass.
    ffglex::ReadViewport(output);
    const int outW = output[2];
    const int outH = output[3];
    PerfFrameBegin();

    const float s = RenderScale(params.renderScale, outW, outH);
    const RenderSize render = ScaledRenderSize(outW, outH, s);
    const bool large = sw_.genericInertia &&
                       static_cast<long long>(render.width) * render.height > kLargeOutputPixels;

    if (params.personAuto)
    {
        PassMark(Stage::Matte);
        // From here on the frame reads the keyed picture; the host's texture is used again only as
        // "Source".
        in.input = &personMatte_.Apply(host.Quad(), *hostIn.input, hostIn.hostTime);
    }

    PassMark(Stage::Stabilise);
    const Source src = StabiliseAndReveal(host, in, params, s, render);

    PassMark(Stage::Fields);
    FieldPasses(host, src, params);

    // The physics step for this frame, taken from the host time and the previous physics time.
    dt_ = FrameStep(in.hostTime, lastPhysTime_);
    PhysicsInputs phys;
    phys.maskField = maskField_.Current().Texture();
    phys.fieldTexelX = 1.0f / static_cast<float>(fieldSize_.width);
    phys.fieldTexelY = 1.0f / static_cast<float>(fieldSize_.height);
    phys.dt = static_cast<float>(dt_);
    phys.inertia = params.inertia;
    RunPhysics(physics_, slope_, host.Quad(), phys, phys_);
    // The inertia pass runs only on large frames with positive inertia and a made target. The
    // aspect guards a zero width by using 1.
    if (large && params.inertia > 0.0f && inertiaTarget_.FBO())
    {
        RunInertia(inertia_, host.Quad(), phys_.Physics().Texture(),
                   static_cast<float>(outH) / static_cast<float>(std::max(1, outW)),
                   inertiaTarget_);
    }

    ffglex::SetViewport(output[0], output[1], output[2], output[3]);
    if (FrameLayer* layer = host.Layer()) layer->AfterFields();

    PassMark(Stage::History);
    if (sw_.pastFrames > 0)
    {
        PastFrames::CaptureInputs c;
        c.count = sw_.pastFrames;
        c.scale = sw_.pastScale;
        // A Delay parameter wins, floored at 0.02 seconds (Delay 0 gives 0.02); without it, the
        // set-up interval holds.
        c.interval = params.delay ? std::max(0.02, static_cast<double>(*params.delay))
                                  : static_cast<double>(sw_.pastInterval);
        c.outW = outW;
        c.outH = outH;
        c.time = in.hostTime;
        c.source = src.texture;
        c.maxU = src.maxU;
        c.maxV = src.maxV;
        past_.Capture(host.Quad(), c);
    }

    PassMark(Stage::Pre);
    // Without variants every pass the effect has runs, whatever its rule says.
    const bool preRule = sw_.preNeeded && sw_.diagnostics.mainVariants;
    if (sw_.prePass && (!preRule || sw_.preNeeded(host))) PrePass(host, in, src, render);

    tablesRan_ = false;
    // The tables rule applies whether or not variants are on; tablesRan_ records whether this
    // frame's tables exist.
    if (sw_.tablesSize && (!sw_.tablesNeeded || sw_.tablesNeeded(host)))
    {
        PassMark(Stage::Tables);
        TablesPass(host, src, render);
    }

    PassMark(Stage::State);
    if (sw_.state) MemoryStage(host, in, src, outW, outH);

    PassMark(Stage::Main);
    bool debrisChosen = false;
    const ffglex::FrameBuffer* target = ChooseMainTarget(params, s, render, debrisChosen);
    // "Source" shows the picture as the host handed it, not the keyed one.
    const Source hostPicture = in.input != hostIn.input ? SourceOf(*hostIn.input) : src;
    const bool drawn = MainPass(host, in, src, hostPicture, target, render, large);
    // Put back whether or not the main pass drew.
    ffglex::SetViewport(output[0], output[1], output[2], output[3]);
    if (!drawn)
    {
        // No program to draw with: the frame fails rather than showing a
        // stale target.
        PassTimesFlush();
        return false;
    }

    // The reduced-scale slot is stretched to the host's target; debris frames use their own passes
    // instead.
    if (target && !debrisChosen)
    {
        PassMark(Stage::Blit);
        RunBlit(blit_, host.Quad(), target->Texture());
    }
    if (debrisChosen)
    {
        PassMark(Stage::Debris);
        DebrisPasses(host, params);
    }

    PassTimesFlush();
    // Closes the frame's timing with its output size and render scale.
    PerfFrameEnd(outW, outH, s);
    return true;
}

const ffglex::FrameBuffer* FramePipeline::DebrisSetUp(const RenderSize& render)
{
    // Debris asks for its slot through the callback, at the size it needs.
    const bool ok =
        debris_.SetUp(render.width, render.height, kPassVS,
                      [this](int w, int h) { return AcquireOutput(debrisSlot_, w, h); });
    return ok ? OutputTarget(debrisSlot_) : nullptr;
}

void FramePipeline::DebrisPasses(FrameHost& host, const FrameParams& p)
{
    const ffglex::FrameBuffer* source = OutputTarget(debrisSlot_);
    // No debris slot means nothing to draw this frame.
    if (!source) return;
    DebrisFrame f;
    f.source = source->Texture();
    f.width = static_cast<int>(source->Width());
    f.height = static_cast<int>(source->Height());
    f.physField = phys_.Physics().Texture();
    f.maskField = maskField_.Current().Texture();
    f.motionField = sw_.engineMotion ? motionField_.Current().Texture() : 0u;
    f.dt = static_cast<float>(dt_);
    // Bounded reads keep each control within its row's range and turn NaN into the default.
    f.amount = EngineParamBounded(host, EngineParam::Debris);
    f.inertia = EngineParamBounded(host, EngineParam::Inertia);
    f.collide = EngineParamBounded(host, EngineParam::Collide);
    f.ground = EngineParamBounded(host, EngineParam::Ground);
    // The material choice mapped to a debris row, with the effect's automatic row standing in
    // where the choice calls for it.
    f.materialRow = DebrisMaterialRow(p.material, sw_.autoMaterialRow);
    debris_.Run(host.Quad(), f);
}

FramePipeline::Targets FramePipeline::CurrentTargets() const
{
    // Targets without an FBO read as null, for example the motion field when the engine's motion
    // is off.
    auto orNull = [](const ffglex::FrameBuffer& f) { return f.FBO() ? &f : nullptr; };
    return Targets{orNull(maskField_.Current()),
                   orNull(motionField_.Current()),
                   orNull(phys_.Physics()),
                   orNull(revealPair_.Current()),
                   orNull(stabilised_.Current()),
                   orNull(inertiaTarget_),
                   orNull(preTarget_),
                   orNull(tablesTarget_),
                   orNull(memory_.Pair().Current())};
}

} // namespace nuvfx
