/*
 * Supplies the one-input plug-in's fragment header and vertex stage, and draws the quad with input
 * 0. The vertex stage scales vUV by maxUV so i_uv covers only the visible part of the host's
 * texture. Render works out maxUV from the input's sizes on every frame.
 */
#include "framework/Effect.h"

#include "framework/InputTexture.h"
#include "gl/ScopedSamplerActivation.h"
#include "gl/ScopedShaderBinding.h"
#include "gl/ScopedTextureBinding.h"

namespace ffglqs
{
namespace
{

const char* kEffectHeader = "\n\t\tin vec2 i_uv;"
                            "\n\t\tuniform sampler2D inputTexture;"
                            "\n\t";

const char* kEffectVertex = "\n\t\t#version 410 core"
                            "\n\t\tuniform vec2 maxUV;"
                            "\n"
                            "\n\t\tlayout( location = 0 ) in vec4 vPosition;"
                            "\n\t\tlayout( location = 1 ) in vec2 vUV;"
                            "\n"
                            "\n\t\tout vec2 i_uv;"
                            "\n"
                            "\n\t\tvoid main()"
                            "\n\t\t{"
                            "\n\t\tgl_Position = vPosition;"
                            "\n\t\ti_uv = vUV * maxUV;"
                            "\n\t\t}"
                            "\n\t";

} // namespace

Effect::Effect() : Plugin(1, kEffectHeader, kEffectVertex) {}

FFResult Effect::Render(ProcessOpenGLStruct* record)
{
    // Every pointer is checked before it is dereferenced; a missing input answers FF_FAIL before
    // any binding is made.
    if (!record || record->numInputTextures == 0 || !record->inputTextures ||
        !record->inputTextures[0])
        return FF_FAIL;
    const FFGLTextureStruct& input = *record->inputTextures[0];

    // The scoped bindings are held until Render returns, around the uniform sets and the draw.
    ffglex::ScopedShaderBinding bindShader(shader.ProgramName());
    ffglex::ScopedSamplerActivation activateUnit(0);
    ffglex::Scoped2DTextureBinding bindInput(input.Handle);
    float u = 1.0f, v = 1.0f;
    // For example, Width 1280 in a HardwareWidth of 2048 gives u = 0.625.
    VisibleFraction(input, u, v);
    shader.SetInt("inputTexture", 0);
    shader.SetVec2("maxUV", u, v);
    quad.Draw();
    return FF_SUCCESS;
}

} // namespace ffglqs
