/*
 * Turns an effect's fragment code into complete program texts by string editing. The effect's main
 * is renamed, then the common library, the edited code and the pass's wrapper or main body are
 * joined. Every call of a guarded maths built-in in that joined body is redirected to its
 * fx-prefixed version. The header and the safe-maths block are put in front only after the
 * rewrite, so the block's own calls still reach the built-ins. The pass texts share one assembly
 * path and differ only in header and wrapper.
 */
#include "engine/ShaderAssembly.h"

#include "shaders/CommonLibrary.h"
#include "shaders/MainTemplate.h"
#include "shaders/PassWrappers.h"
#include "shaders/SafeMath.h"

namespace nuvfx
{
namespace
{

// ASCII only: bytes of UTF-8 sequences in comments are never part of a name.
bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

struct SafeRow
{
    std::string_view name;
    std::string_view safeName;
};

// log2 comes before log so "log2(" is rewritten whole; the log row then finds
// "fxLog2(" preceded by a letter and leaves it.
constexpr SafeRow kSafeRows[] = {
    {"smoothstep", "fxSmoothstep"},
    {"normalize", "fxNormalize"},
    {"sqrt", "fxSqrt"},
    {"pow", "fxPow"},
    {"atan", "fxAtan"},
    {"log2", "fxLog2"},
    {"log", "fxLog"},
};

std::string AssemblePass(std::string_view header, std::string_view effectCode,
                         std::string_view wrapper)
{
    std::string body = shaders::CommonLibraryText();
    body += EditPassCode(effectCode);
    body += wrapper;
    std::string text(header);
    text += shaders::kSafeMath;
    text += MakeSafeMath(body);
    return text;
}

} // namespace

std::string ReplaceCall(std::string_view text, std::string_view name, std::string_view newName)
{
    std::string out(text);
    // An empty name is found at every position; returning early keeps the loop below from
    // inserting newName without end.
    if (name.empty()) return out;
    size_t pos = 0;
    while ((pos = out.find(name, pos)) != std::string::npos)
    {
        // A word character before the match means it is only the tail of a longer identifier, and
        // a '.' before it means it follows a member access, as in "v.pow(".
        bool qualifies = pos == 0 || (!IsWordChar(out[pos - 1]) && out[pos - 1] != '.');
        if (qualifies)
        {
            size_t next = pos + name.size();
            while (next < out.size() && (out[next] == ' ' || out[next] == '\t')) ++next;
            // Only a '(' after the optional blanks makes it a call: in "powf(" the 'f' stops the
            // check, and a bare "pow" used as a variable is skipped.
            qualifies = next < out.size() && out[next] == '(';
        }
        if (!qualifies)
        {
            // Advance by one character, so the search resumes just past this rejected start.
            ++pos;
            continue;
        }
        out.replace(pos, name.size(), newName);
        // Resume after the inserted text. For example, "sqrt (x)" becomes "fxSqrt (x)", the blank
        // kept, and the search goes on after "fxSqrt".
        pos += newName.size();
    }
    return out;
}

std::string MakeSafeMath(std::string_view text)
{
    std::string out(text);
    // Each row runs over the previous row's output, so a later row sees the names earlier rows
    // produced; that is why the row order matters.
    for (const SafeRow& row : kSafeRows) out = ReplaceCall(out, row.name, row.safeName);
    return out;
}

std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out(text);
    if (from.empty()) return out;
    const size_t pos = out.find(from);
    if (pos != std::string::npos) out.replace(pos, from.size(), to);
    return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out(text);
    if (from.empty()) return out;
    size_t pos = 0;
    while ((pos = out.find(from, pos)) != std::string::npos)
    {
        out.replace(pos, from.size(), to);
        // Resuming after the replacement means a `to` that contains `from` is never rescanned, so
        // the loop ends.
        pos += to.size();
    }
    return out;
}

bool WantsGenericInertia(std::string_view effectCode)
{
    return effectCode.find("bodyVel") == std::string_view::npos &&
           effectCode.find("inertia") == std::string_view::npos;
}

std::string EngineDefines(const TemplateSwitches& switches)
{
    // With only make3D set, this gives four lines: FX_GENERIC_INERTIA 0, FX_MAKE_3D 1,
    // FX_MOTION_REVEAL 0 and FX_BRAND 0.
    std::string d = "#define FX_GENERIC_INERTIA ";
    d += switches.genericInertia ? "1" : "0";
    d += "\n#define FX_MAKE_3D ";
    d += switches.make3D ? "1" : "0";
    d += "\n#define FX_MOTION_REVEAL ";
    d += switches.motionReveal ? "1" : "0";
    d += "\n#define FX_BRAND ";
    d += switches.brand ? "1" : "0";
    return d;
}

std::string EditMainCode(std::string_view effectCode)
{
    // The i_uv pass is plain substring replacement, so an i_uv inside a comment or a longer
    // identifier is rewritten too.
    return ReplaceAll(ReplaceFirst(effectCode, "void main()", "void fxMainNuv()"), "i_uv", "fxUV");
}

std::string EditPassCode(std::string_view effectCode)
{
    // Unlike EditMainCode, i_uv is left as the effect wrote it.
    return ReplaceFirst(effectCode, "void main()", "void fxUnusedMainNuv()");
}

std::string AssembleMainText(std::string_view effectCode, const TemplateSwitches& switches)
{
    // The safe maths block joins after the rewrite so its own calls stay built-ins.
    std::string body = shaders::CommonLibraryText();
    // The effect's code follows the common library, so its functions are declared before the
    // effect calls them; kMainBody follows the effect's code.
    body += EditMainCode(effectCode);
    body += shaders::kMainBody;
    std::string text = EngineDefines(switches);
    text += shaders::kMainHeader;
    text += shaders::kSafeMath;
    text += MakeSafeMath(body);
    return text;
}

std::string AssemblePreText(std::string_view effectCode)
{
    return AssemblePass(shaders::kPreHeader, effectCode, shaders::kPreWrapper);
}

std::string AssembleTablesText(std::string_view effectCode)
{
    return AssemblePass(shaders::kTablesHeader, effectCode, shaders::kTablesWrapper);
}

std::string AssembleTilesText(std::string_view effectCode)
{
    return AssemblePass(shaders::kTilesHeader, effectCode, shaders::kTilesWrapper);
}

std::string AssembleStateText(std::string_view effectCode)
{
    return AssemblePass(shaders::kStateHeader, effectCode, shaders::kStateWrapper);
}

} // namespace nuvfx
