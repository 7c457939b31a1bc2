/*
 * Configures the no-input plug-in kind. It uses zero inputs, a fragment header that declares the
 * interpolated coordinate i_uv, and a vertex shader that feeds it.
 */
#include "framework/Source.h"

namespace ffglqs
{
namespace
{

const char* kSourceHeader = "\n\t\tin vec2 i_uv;"
                            "\n\t";

// Passes each vertex position through unchanged and hands its UV on as i_uv, which the fragment
// header declares as input.
const char* kSourceVertex = "\n\t\t#version 410 core"
                            "\n"
                            "\n\t\tlayout( location = 0 ) in vec4 vPosition;"
                            "\n\t\tlayout( location = 1 ) in vec2 vUV;"
                            "\n"
                            "\n\t\tout vec2 i_uv;"
                            "\n"
                            "\n\t\tvoid main()"
                            "\n\t\t{"
                            "\n\t\tgl_Position = vPosition;"
                            "\n\t\ti_uv = vUV;"
                            "\n\t\t}"
                            "\n\t";

} // namespace

Source::Source() : Plugin(0, kSourceHeader, kSourceVertex) {}

} // namespace ffglqs
