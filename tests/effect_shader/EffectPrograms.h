#pragma once
// The complete fragment texts a host instance compiles from the effect's code:
// the main program and the pre-pass program, taken from an instance of the
// effect itself. The tests only ever read the finished texts.

#include <string>
#include <string_view>
#include <utility>

namespace effect_test
{

std::string MainProgramText();
std::string PrePassProgramText();
// The tables program, and its target's size for a render size.
std::string TablesProgramText();
std::pair<int, int> TablesSize(int width, int height);
// The pre-pass program with `probeMain` (a complete "void main() {...}" plus any
// declarations it needs) in place of the pre-pass wrapper: runs any function of
// the effect's code on the GPU in its real surroundings.
std::string ProbeProgramText(std::string_view probeMain);
// The four engine switches as the set-up found them in the effect's code.
std::string MainDefines();

// The effect's vertex stage (attributes 0 and 1 of the screen quad).
std::string EffectVertexText();

} // namespace effect_test
