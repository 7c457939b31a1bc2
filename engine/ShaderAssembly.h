#pragma once
// The text half of the engine's construction: the safe-maths rewrite and the
// assembly of an effect's main, pre-pass and state fragment texts from the
// shader library, the template and the effect's own code. Pure text work, no
// GL: the results are compiled later, when the host creates GL resources.
//
// Every function here is a plain function of its arguments, callable from any
// thread.

#include <string>
#include <string_view>

namespace nuvfx
{

// Replaces every call of the function `name` standing as a whole word: the
// character before it is none of letter, digit, '.', '_' (or it starts the
// text), and after optional blanks and tabs a '(' follows. "pow (" is a call;
// "mypow(", "v.pow(", "powf(" and "log2(" (for log) are not. An empty name
// changes nothing.
std::string ReplaceCall(std::string_view text, std::string_view name, std::string_view newName);

// Redirects smoothstep, normalize, sqrt, pow, atan, log2 and log (in that
// order) to their fx-prefixed safe versions. inversesqrt is left alone.
std::string MakeSafeMath(std::string_view text);

// Replaces the first occurrence of `from` only.
std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to);

// Plain substring replacement of every occurrence; the search goes on right
// after each inserted text, so occurrences inside longer words are replaced
// too.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// True when the effect's code mentions neither "bodyVel" nor "inertia"
// (case-sensitive, comments included): the engine then moves it with the
// body itself.
bool WantsGenericInertia(std::string_view effectCode);

struct TemplateSwitches
{
    bool genericInertia = false;
    bool make3D = false;
    bool motionReveal = false;
    bool brand = false;
};

// The four define lines of the main text, without a final newline.
std::string EngineDefines(const TemplateSwitches& switches);

// The effect's code as the main program sees it: its first "void main()"
// renamed to fxMainNuv and every "i_uv" read as fxUV.
std::string EditMainCode(std::string_view effectCode);

// The effect's code as the pre-pass and state programs see it: only its first
// "void main()" renamed away (to fxUnusedMainNuv).
std::string EditPassCode(std::string_view effectCode);

// Complete fragment texts, to be compiled after the plug-in base's fragment
// header and parameter declarations.
std::string AssembleMainText(std::string_view effectCode, const TemplateSwitches& switches);
std::string AssemblePreText(std::string_view effectCode);
std::string AssembleTablesText(std::string_view effectCode);
std::string AssembleTilesText(std::string_view effectCode);
std::string AssembleStateText(std::string_view effectCode);

} // namespace nuvfx
