#pragma once
// GLSL library snippets a plug-in can include in its fragment text, and which
// snippets each one needs. Constant data, available before any dynamic
// initialiser runs.

#include <cstddef>
#include <span>

namespace ffglqs
{

// The snippet's GLSL text, or null for an unknown number.
const char* SnippetText(unsigned snippet);
// The snippets this one needs (may be empty).
std::span<const unsigned> SnippetDependencies(unsigned snippet);

} // namespace ffglqs
