#pragma once
// FXBase: the multi-pass engine shared by a family of effects. An effect
// derives from it (usually through the brand layer), adds its own parameters,
// and hands its GLSL fragment text (with its own `void main()`) to
// SetupEngine, which appends the engine's fifteen common parameters, shows
// every parameter's name with blanks for underscores, and assembles the
// main, pre-pass and state program texts around the effect's code.
//
// Who calls: the effect's constructor calls the Enable* switches and then
// SetupEngine, once, before the host creates any GL resource; there is no GL
// work here. The frame pipeline (GL creation, frames, release) reads the
// switches and the set-up results and calls the five hooks below on the
// host's render thread with the instance's GL context current.
//
// Ownership: the main text is handed to the plug-in base as its fragment
// code; the pre-pass and state texts live in this object for the instance's
// lifetime and are compiled again at every GL creation.

#include "engine/EngineParams.h"
#include "engine/FramePipeline.h"
#include "engine/ShaderAssembly.h"
#include "framework/Effect.h"

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

class FXBase : public ffglqs::Effect
{
public:
    FXBase();
    ~FXBase() override;

    // ---- The frame pipeline (engine/FXBaseFrame.cpp), called by the plug-in
    // base: Init at GL creation (builds the pass programs and the main
    // program the first frame draws with; the general one only when that is
    // it), Render once per frame (binds the frame's main program and sends it
    // the base's uniforms), Clean at GL tear-down (releases every GL object the
    // engine made and starts afresh).
    FFResult Init() override;
    FFResult Render(ProcessOpenGLStruct* record) override;
    void Clean() override;
    const nuvfx::FramePipeline& Pipeline() const { return pipeline; }

    // The layer above the engine that adds to every frame (the brand layer),
    // set once before GL creation; null for none. Not owned: it is part of
    // the same instance.
    void SetFrameLayer(nuvfx::FrameLayer* layer) { layer_ = layer; }
    nuvfx::FrameLayer* FrameLayer() const { return layer_; }

    // The first parameter with exactly this name, or null; a hashed look-up
    // for rules that read the effect's own parameters every frame (variant
    // and pass rules, the brand layer). The Param stays owned by the
    // parameter list.
    const ffglqs::Param* FindParam(std::string_view name);

    // The engine parameter's current value, or nothing when the effect has
    // no parameter of that name; found by name once per GL creation (Init).
    std::optional<float> EngineParamValue(nuvfx::EngineParam id) const
    {
        const ffglqs::Param* p = engineParams_[static_cast<std::size_t>(id)];
        return p ? std::optional<float>(p->GetValue()) : std::nullopt;
    }

    // What the effect switched on and set-up worked out (engine/EngineConfig.h).
    const nuvfx::EngineConfig& EngineConfig() const { return config; }
    // The tables target's size for a render size ({0, 0} with the tables pass
    // off), before the engine's clamp to 1..4096 per side.
    nuvfx::Size TablesSize(int width, int height) const
    {
        return config.tablesSize ? config.tablesSize(width, height) : nuvfx::Size{};
    }

    // The plug-in base's fragment header and parameter declarations followed
    // by code: how the pre-pass and state programs are built, like the main one.
    std::string ProgramTextFor(std::string_view code) const;

    // The two text operations of the safe-maths rewrite (engine/ShaderAssembly.h).
    static std::string ReplaceCall(std::string_view text, std::string_view name,
                                   std::string_view newName)
    {
        return nuvfx::ReplaceCall(text, name, newName);
    }
    static std::string MakeSafeMath(std::string_view text) { return nuvfx::MakeSafeMath(text); }

protected:
    // Pre-pass on, drawn at `scale` of the render size with at most `budget`
    // texels.
    void EnablePre(float scale = 0.5f, double budget = 1036800.0);
    // Frames whose parameters make `needed` false skip the pre-pass; the
    // effect's code must then read nothing from it (see AddMainSwitch for
    // leaving that code out). Without a rule the pre-pass runs every frame.
    void SetPreNeeded(std::function<bool(const nuvfx::FrameHost&)> needed);
    // Tables pass on: once per frame, after the fields and the pre-pass and
    // before the main pass, the effect's `vec4 fxTables(ivec2 texel)` fills a
    // full-float target of size(render width, render height) texels (each
    // side clamped to 1..4096), which every program reads with tableAt(x, y).
    // For values the same over a whole frame, cell or tile, so the main pass
    // reads them instead of working them out at every pixel.
    void EnableTables(std::function<nuvfx::Size(int, int)> size);
    // Frames whose parameters make `needed` false skip the tables pass; the
    // main code must then read nothing from it (see AddMainSwitch). Without
    // a rule the tables pass runs every frame.
    void SetTablesNeeded(std::function<bool(const nuvfx::FrameHost&)> needed);
    // Quiet tiles on (engine/QuietTiles.h), with the tables pass on: the
    // effect's `bool fxTileQuiet(vec2 lo, vec2 hi)` answers, per tile of the
    // main pass, whether no part under these off-defines (AddMainSwitch) can
    // change a pixel whose picture uv lies in lo..hi; such tiles are drawn
    // with those parts left out. The answer must hold for the pixels as the
    // main code reads them: false when in doubt.
    void EnableQuietTiles(std::vector<std::string> offDefines);
    // Memory (state) pass on: `passes` passes per frame into a target of
    // `scale` of the output size.
    void EnableState(float scale = 1.0f, int passes = 1);
    // Keeps `count` past frames (clamped to 0..4: there are four samplers),
    // each at `scale` of the output size, captured every `interval` seconds.
    void EnableHistory(int count, float scale = 0.5f, float interval = 0.1f);

    // A part of the effect's code that frames whose parameters do not need it
    // may leave out: the code stands between `#ifndef offDefine` and
    // `#endif`, and needed mirrors the shader's own test of the parameters
    // (see engine/MainVariants.h). Call before SetupEngine.
    void AddMainSwitch(std::string offDefine, std::function<bool(const nuvfx::FrameHost&)> needed);

    // The last step of the effect's constructor, after its own parameters and
    // the brand layer's. maskType: 0 person from alpha, 1 person from a luma
    // key, 2 full frame. autoMaterialRow is clamped to 0..9.
    void SetupEngine(const std::string& effectCode, bool studio3D, int autoMaterialRow,
                     int maskType);

    // Changing it after SetupEngine does not change the assembled texts.
    nuvfx::EngineConfig config;

private:
    nuvfx::FramePipeline pipeline;
    std::unordered_map<std::string_view, const ffglqs::Param*> paramIndex_;
    std::size_t paramIndexFor_ = 0;
    std::array<const ffglqs::Param*, nuvfx::kEngineParamCount> engineParams_{};
    nuvfx::FrameLayer* layer_ = nullptr;
};
