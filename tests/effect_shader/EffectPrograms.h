#pragma once
// The complete fragment texts the engine makes from the effect's code: the main
// program and the pre-pass program, each with the plug-in base's fragment header
// and one float uniform per parameter ahead of it, exactly as a host instance
// compiles them. Until the engine's own assembly exists this file rebuilds it;
// the tests only ever read the finished texts.

#include <string>
#include <string_view>

namespace effect_test
{

// Every call of `name` standing as a whole word and followed (after blanks or
// tabs) by '(' renamed to `newName`.
std::string ReplaceCall(std::string text, std::string_view name, std::string_view newName);
// The redirection of the seven unsafe built-ins to the safe maths block.
std::string MakeSafeMath(std::string text);

// The plug-in base's fragment header with the effect's lines, then a float
// uniform for every parameter of the effect, the brand layer and the engine.
std::string ProgramPrefix();

// True when the effect's code leaves the engine to move it with the body.
bool UsesGenericBodyFollow(std::string_view code);

std::string MainProgramText();
std::string PrePassProgramText();
// The pre-pass program with `probeMain` (a complete "void main() {...}" plus any
// declarations it needs) in place of the pre-pass wrapper: runs any function of
// the effect's code on the GPU in its real surroundings.
std::string ProbeProgramText(std::string_view probeMain);

// The effect's vertex stage (attributes 0 and 1 of the screen quad).
extern const char* const kEffectVertex;

} // namespace effect_test
