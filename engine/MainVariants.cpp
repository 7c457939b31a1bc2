/*
 * Chooses each frame between the host's general main program and variants, which are the main text
 * prefixed with off-defines. A bit mask ties the steps together. OffBits sets bit i when switch
 * i's rule or the caller's frameOff leaves part i out. OffDefines turns the mask into define
 * lines, and Obtain looks the mask up among the kept variants. On a miss, Obtain builds the
 * variant through the host, first evicting the least recently used entry that has not failed once
 * kMaxKept are held. Select and SelectWith both clear builtLast_ first, so BuiltLast describes
 * only the latest call.
 */
#include "engine/MainVariants.h"

#include <algorithm>

namespace nuvfx
{

namespace
{

// The lines "#define NAME 1" of the switches whose bit is set in off (bit i
// for switch i), each with its newline.
std::string OffDefines(const std::vector<MainSwitch>& switches, std::uint32_t off)
{
    std::string text;
    // Only the first kMaxSwitches switches have bits, matching BitsOf and OffBits.
    const std::size_t n = std::min(switches.size(), MainVariants::kMaxSwitches);
    for (std::size_t i = 0; i < n; ++i)
    {
        // With switches A, B and C and off = 0b101, this produces the define lines for A and C.
        if ((off >> i) & 1u) text += "#define " + switches[i].offDefine + " 1\n";
    }
    return text;
}

bool MayExceed(const std::optional<float>& v, float threshold)
{
    // A missing value or NaN counts as possibly exceeding the threshold. Only a value known to be
    // at or below it answers false.
    return !v || !(*v <= threshold);
}

} // namespace

bool ParamMayExceed(const FrameHost& host, std::string_view name, float threshold)
{
    return MayExceed(host.ParamValue(name), threshold);
}

bool ParamMayExceed(const FrameHost& host, EngineParam id, float threshold)
{
    return MayExceed(host.EngineParamValue(id), threshold);
}

void MainVariants::Configure(std::vector<MainSwitch> switches, std::string mainCode, bool enabled,
                             const char* vertex)
{
    // Kept variants are keyed by bit positions of the old switch list, so they are released before
    // the list is replaced.
    Release();
    switches_ = std::move(switches);
    mainCode_ = std::move(mainCode);
    vertex_ = vertex;
    // Without the main text there is nothing to build a variant from.
    enabled_ = enabled && !switches_.empty() && !mainCode_.empty();
}

std::uint32_t MainVariants::BitsOf(const std::vector<std::string>& offDefines) const
{
    std::uint32_t bits = 0;
    const std::size_t n = std::min(switches_.size(), kMaxSwitches);
    for (std::size_t i = 0; i < n; ++i)
    {
        if (std::find(offDefines.begin(), offDefines.end(), switches_[i].offDefine) !=
            offDefines.end())
            bits |= 1u << i;
    }
    return bits;
}

std::uint32_t MainVariants::OffBits(const FrameHost& host, std::uint32_t frameOff) const
{
    const std::size_t n = std::min(switches_.size(), kMaxSwitches);
    // n is at most 16, so the shift is defined. Bits of frameOff beyond the configured switches
    // are masked off, e.g. n = 3 gives 0b111.
    std::uint32_t off = frameOff & ((1u << n) - 1u);
    for (std::size_t i = 0; i < n; ++i)
    {
        // A switch without a rule is left entirely to frameOff.
        if (switches_[i].needed && !switches_[i].needed(host)) off |= 1u << i;
    }
    return off;
}

MainVariants::Variant* MainVariants::Find(std::uint32_t off)
{
    auto found = std::find_if(kept_.begin(), kept_.end(),
                              [off](const std::unique_ptr<Variant>& v) { return v->off == off; });
    return found == kept_.end() ? nullptr : found->get();
}

MainVariants::Variant* MainVariants::Obtain(FrameHost& host, std::uint32_t off, std::uint32_t keep)
{
    // The clock advances on every call, so both hits and new builds get a fresh lastUse.
    ++clock_;
    Variant* v = Find(off);
    if (!v)
    {
        if (kept_.size() >= kMaxKept)
        {
            // Failed entries stay: dropping one would only mean building it
            // again to fail again.
            auto oldest = kept_.end();
            for (auto it = kept_.begin(); it != kept_.end(); ++it)
            {
                if (!(*it)->failed && (*it)->off != keep &&
                    (oldest == kept_.end() || (*it)->lastUse < (*oldest)->lastUse))
                    oldest = it;
            }
            // This happens when every kept entry has failed or holds keep. Callers then fall back
            // to the general program or null.
            if (oldest == kept_.end()) return nullptr;
            (*oldest)->program.Release();
            kept_.erase(oldest);
        }
        auto made = std::make_unique<Variant>();
        made->off = off;
        // A failed variant is still stored, so Find returns it later and its build is not
        // attempted again.
        made->failed =
            !host.BuildLikeMain(made->program, OffDefines(switches_, off) + mainCode_, vertex_);
        // This is set even when the build failed, since a build was still attempted.
        builtLast_ = true;
        v = kept_.emplace_back(std::move(made)).get();
    }
    v->lastUse = clock_;
    return v;
}

bool MainVariants::Holds(const ffglex::ShaderProgram& program) const
{
    return std::any_of(kept_.begin(), kept_.end(),
                       [&program](const std::unique_ptr<Variant>& v)
                       { return &v->program == &program; });
}

ffglex::ShaderProgram& MainVariants::Select(FrameHost& host, std::uint32_t frameOff)
{
    builtLast_ = false;
    if (!enabled_) return host.MainProgram();
    const std::uint32_t off = OffBits(host, frameOff);
    // All parts are needed, so no variant is built.
    if (off == 0) return host.MainProgram();
    Variant* v = Obtain(host, off, off);
    return !v || v->failed ? host.MainProgram() : v->program;
}

ffglex::ShaderProgram* MainVariants::SelectWith(FrameHost& host, std::uint32_t extraOff,
                                                bool mayBuild, std::uint32_t frameOff)
{
    builtLast_ = false;
    if (!enabled_) return nullptr;
    const std::uint32_t own = OffBits(host, frameOff);
    const std::uint32_t off = own | extraOff;
    // If extraOff adds no bit beyond the frame's own, the program Select gave already covers it.
    if (off == own) return nullptr;
    // Without mayBuild, only an already kept variant is returned.
    if (!mayBuild && !Find(off)) return nullptr;
    // The frame's own program, which Select answered, stays kept.
    Variant* v = Obtain(host, off, own);
    return !v || v->failed ? nullptr : &v->program;
}

void MainVariants::Release()
{
    for (auto& v : kept_) v->program.Release();
    kept_.clear();
    // The clock restarts because no stored lastUse remains to compare against.
    clock_ = 0;
}

} // namespace nuvfx
