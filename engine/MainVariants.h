#pragma once
// Main-program variants: the main text built again with the code of parts
// that this frame's parameters switch off left out.
//
// Why: a software rasteriser such as llvmpipe runs both sides of every
// branch with a lane mask, so the code under `if (Cursors > 0.0)` costs as
// much with the layer off as with it on, even though the condition is the
// same for every pixel. The main text therefore puts such code between
// `#ifndef NAME_OFF` and `#endif`: the general program (nothing defined) is
// right for any parameters, and a variant, the same text with some NAME_OFF
// defined, is the general program with code removed that this frame would
// not have used. The pictures are the same; only dead code goes.
//
// Owner: the frame pipeline. Configure before the first frame; Select once
// per frame and Release at GL tear-down, all on the host's render thread with
// the instance's context current. A variant is built the first time its
// combination of switches is seen (one program build: a one-off pause of a
// frame or so, shared by instances in the same context through the program
// cache) and kept until Release; at most kMaxKept are kept, the least
// recently used one is dropped first. A variant that fails to build is not
// tried again, and the general program draws instead.

#include "engine/FrameHost.h"
#include "gl/ShaderProgram.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nuvfx
{

// One part of the main text that may be left out.
struct MainSwitch
{
    // Defined (to 1) ahead of the main text when the part is left out, e.g.
    // "FX_CURSORS_OFF".
    std::string offDefine;
    // Whether this frame's parameters need the part. It must mirror the
    // shader's own condition exactly (the parameters are the same floats the
    // shader reads): false must mean the code would change no pixel. None:
    // the caller decides per frame, from what it works out itself (Select's
    // frameOff).
    std::function<bool(const FrameHost&)> needed;
};

// Whether the shader's test `name > threshold` may pass: the parameter is
// above the threshold, NaN or missing. Rules built on it err toward the
// general program, which is right for any value.
bool ParamMayExceed(const FrameHost& host, std::string_view name, float threshold);
bool ParamMayExceed(const FrameHost& host, EngineParam id, float threshold);

class MainVariants
{
public:
    static constexpr std::size_t kMaxSwitches = 16;
    static constexpr std::size_t kMaxKept = 8;

    // mainCode: the main fragment code as FrameHost::BuildLikeMain takes it.
    // With no switches, no main code, or enabled false, Select always answers the general
    // program. Switches past kMaxSwitches are ignored (always needed).
    // vertex: the vertex text variants are built with (null: the effect's
    // own); the pipeline gives kMainTileVS so a variant can draw tiles.
    void Configure(std::vector<MainSwitch> switches, std::string mainCode, bool enabled,
                   const char* vertex = nullptr);

    // The bits of the switches with these off-defines (unknown names add
    // nothing).
    std::uint32_t BitsOf(const std::vector<std::string>& offDefines) const;

    // The switches this frame leaves out, as bits: those whose rule says so,
    // and frameOff, the caller's own for this frame.
    std::uint32_t OffBits(const FrameHost& host, std::uint32_t frameOff = 0) const;

    // The program for this frame: the variant for OffBits, built on first
    // need, or the general program (host.MainProgram()) when every part is
    // needed or the variant cannot be built.
    ffglex::ShaderProgram& Select(FrameHost& host, std::uint32_t frameOff = 0);

    // The variant for this frame's OffBits plus extraOff, or null: when that
    // is no more than the frame's own, when it failed to build, or when it
    // is not kept and mayBuild is false. For a second program beside
    // Select's, so its build can wait for a frame that builds nothing else.
    ffglex::ShaderProgram* SelectWith(FrameHost& host, std::uint32_t extraOff, bool mayBuild,
                                      std::uint32_t frameOff = 0);

    // Whether program is one of the kept variants (built with the vertex
    // text given to Configure), not the general program.
    bool Holds(const ffglex::ShaderProgram& program) const;

    // Whether the last Select or SelectWith built a program.
    bool BuiltLast() const { return builtLast_; }

    // Releases every variant (context current).
    void Release();

    std::size_t KeptCount() const { return kept_.size(); }

private:
    struct Variant
    {
        std::uint32_t off = 0;
        std::uint64_t lastUse = 0;
        bool failed = false;
        ffglex::ShaderProgram program;
    };

    Variant* Find(std::uint32_t off);
    // The variant for off, built if it is not kept; null when it cannot be
    // kept (every kept slot failed or holds keep, which is never dropped).
    Variant* Obtain(FrameHost& host, std::uint32_t off, std::uint32_t keep);

    std::vector<MainSwitch> switches_;
    std::string mainCode_;
    const char* vertex_ = nullptr;
    bool enabled_ = false;
    bool builtLast_ = false;
    std::vector<std::unique_ptr<Variant>> kept_;
    std::uint64_t clock_ = 0;
};

} // namespace nuvfx
