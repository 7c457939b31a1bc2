/*
 * Two-input counterpart of the single-input plug-in. The vertex stage scales vUV separately by
 * maxUVDest and maxUVSrc, so each input may carry its own padding in its texture. Render binds the
 * destination on unit 0 and the source on unit 1, sets both samplers and scale factors, then draws
 * the quad. The constructor adds the mixVal parameter with a starting value of 0.
 */
#include "framework/Mixer.h"

#include "framework/InputTexture.h"
#include "gl/ScopedSamplerActivation.h"
#include "gl/ScopedShaderBinding.h"
#include "gl/ScopedTextureBinding.h"

namespace ffglqs
{
namespace
{

const char* kMixerHeader = "\n\t\tuniform sampler2D textureDest;"
                           "\n\t\tuniform sampler2D textureSrc;"
                           "\n\t\t"
                           "\n\t\tin vec2 i_uv_dest;"
                           "\n\t\tin vec2 i_uv_src;"
                           "\n\t";

const char* kMixerVertex = "#version 410 core"
                           "\n\t\tuniform vec2 maxUVDest;"
                           "\n\t\tuniform vec2 maxUVSrc;"
                           "\n"
                           "\n\t\tlayout( location = 0 ) in vec4 vPosition;"
                           "\n\t\tlayout( location = 1 ) in vec2 vUV;"
                           "\n"
                           "\n\t\tout vec2 i_uv_dest;"
                           "\n\t\tout vec2 i_uv_src;"
                           "\n"
                           "\n\t\tvoid main()"
                           "\n\t\t{"
                           "\n\t\tgl_Position = vPosition;"
                           "\n\t\ti_uv_dest = vUV * maxUVDest;"
                           "\n\t\ti_uv_src = vUV * maxUVSrc;"
                           "\n\t\t}"
                           "\n\t";

} // namespace

Mixer::Mixer() : Plugin(2, kMixerHeader, kMixerVertex)
{
    // The name mixVal is also the uniform name the fragment code reads.
    AddParam(Param::Create("mixVal", FF_TYPE_STANDARD, 0.0f));
}

FFResult Mixer::Render(ProcessOpenGLStruct* record)
{
    // Both input pointers must exist; with fewer than two inputs it answers FF_FAIL and draws
    // nothing.
    if (!record || record->numInputTextures < 2 || !record->inputTextures ||
        !record->inputTextures[0] || !record->inputTextures[1])
        return FF_FAIL;
    const FFGLTextureStruct& dest = *record->inputTextures[0];
    const FFGLTextureStruct& src = *record->inputTextures[1];

    ffglex::ScopedShaderBinding bindShader(shader.ProgramName());
    // Each unit is activated before its texture is bound, because a 2D binding applies to the
    // active unit; the activate-then-bind pairs must stay in this order.
    ffglex::ScopedSamplerActivation activateUnit0(0);
    ffglex::Scoped2DTextureBinding bindDest(dest.Handle);
    ffglex::ScopedSamplerActivation activateUnit1(1);
    ffglex::Scoped2DTextureBinding bindSrc(src.Handle);
    float u = 1.0f, v = 1.0f;
    shader.SetInt("textureDest", 0);
    // u and v are reused: each VisibleFraction call overwrites both before the matching SetVec2.
    // For example, a destination of 1920 in 2048 gives maxUVDest.x 0.9375, whatever the source's
    // size.
    VisibleFraction(dest, u, v);
    shader.SetVec2("maxUVDest", u, v);
    shader.SetInt("textureSrc", 1);
    VisibleFraction(src, u, v);
    shader.SetVec2("maxUVSrc", u, v);
    quad.Draw();
    return FF_SUCCESS;
}

} // namespace ffglqs
