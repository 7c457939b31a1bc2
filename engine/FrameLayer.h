#pragma once
// What a layer above the engine adds to each frame (the brand layer: its
// text and logo drawn by the main pass). One object, registered with the
// engine at set-up, that the frame pipeline calls at fixed points of the
// frame; everything else of a frame is the engine's.
//
// Caller: the frame pipeline, on the host's render thread inside Init or
// Render, with the instance's GL context current, in this order:
//   Prepare        before the main program is chosen (and once in Init before
//                  the first one is built), so that what the layer brings this
//                  frame (a logo that appeared or went) can choose its parts;
//   AfterFields    once the person, motion and physics fields are made;
//   Bind           with the main program in use: textures and uniforms;
//   BeforeMainDraw, the main draw, AfterMainDraw;
//   Share          for a second main-pass program (quiet tiles), in use, drawn
//                  between those two: the same uniforms, nothing rebound;
//   Unbind         after the main draw.
// The layer owns what it binds, and binds through the gl/ layer's functions
// so the frame's known state stays true (gl/KnownState.h); the pipeline puts
// back the host's bindings
// of the units the layer uses (engine/MainUnits.h). The layer outlives the
// engine's use of it (it is part of the same instance).

#include <GL/glew.h>

namespace nuvfx
{

class FrameLayer
{
public:
    virtual ~FrameLayer() = default;
    virtual void Prepare() {}
    virtual void AfterFields() {}
    virtual void Bind(GLuint mainProgram) {}
    virtual void Share(GLuint program) {}
    virtual void Unbind() {}
    virtual void BeforeMainDraw() {}
    virtual void AfterMainDraw() {}
};

} // namespace nuvfx
