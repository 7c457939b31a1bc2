#pragma once
// OBS's GL state around a call into an FFGL module.
//
// libobs' OpenGL back end keeps its own idea of what is bound and set, and
// draws wrongly afterwards when any of these is left changed: the draw and
// read framebuffers, the viewport, blending (switch, factors, equations),
// the scissor test and box, the colour mask, face culling, the polygon mode,
// the current program and GL_FRAMEBUFFER_SRGB. Capture() notes them (and the
// depth test, the active unit, the 2D textures and sampler objects of the
// units libobs uses, the vertex array and array buffer); Restore() puts every
// one back.
//
// PrepareForModule() gives the module a plain start: no blending, scissor,
// culling or depth test, full colour mask, filled polygons, linear framebuffer
// writes, and no sampler objects on those units (a sampler object would
// override the texture parameters the module sets).
//
// Call on OBS's graphics thread, inside the graphics context, around one
// module call; GL entry points must be loaded (standin::LoadHostGL).

#include <cstdint>

namespace obsffgl
{

struct OBSGLState
{
    // libobs binds at most this many textures at once (GS_MAX_TEXTURES).
    static constexpr int kUnits = 8;

    std::int32_t drawFramebuffer = 0;
    std::int32_t readFramebuffer = 0;
    std::int32_t viewport[4] = {0, 0, 0, 0};
    std::int32_t blend = 0;
    std::int32_t blendFactors[4] = {0, 0, 0, 0};
    std::int32_t blendEquations[2] = {0, 0};
    std::int32_t scissorTest = 0;
    std::int32_t scissorBox[4] = {0, 0, 0, 0};
    std::uint8_t colorMask[4] = {1, 1, 1, 1};
    std::int32_t cullFace = 0;
    std::int32_t polygonMode[2] = {0, 0};
    std::int32_t program = 0;
    std::int32_t framebufferSrgb = 0;
    std::int32_t depthTest = 0;
    std::int32_t activeTexture = 0;
    std::int32_t textures[kUnits] = {};
    std::int32_t samplers[kUnits] = {};
    std::int32_t vertexArray = 0;
    std::int32_t arrayBuffer = 0;

    void Capture();
    void Restore() const;
    static void PrepareForModule(std::uint32_t framebuffer, std::uint32_t width,
                                 std::uint32_t height);
};

} // namespace obsffgl
