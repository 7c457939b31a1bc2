#pragma once
// What the module knows of the current context's state during one frame call,
// so that its guards ask the driver for a value at most once per frame.
//
// Why: on drivers that run GL on a worker thread of their own, every glGet*
// and glIs* makes the calling thread wait until the worker has caught up. The
// guards put back what was bound before them, which used to mean a query per
// guard, more than a hundred a frame. Inside a frame the module changes the
// context only through this layer's binding functions, which note each new
// value here; a value is read from GL the first time it is needed in the
// frame, after which the record answers.
//
// Caller: the dispatcher opens a FrameStateScope around each frame call, on
// the host's render thread with the instance's context current. Outside a
// scope nothing is recorded and every read goes to GL, as before. The record
// is per thread and holds no GL object; nested scopes share the outer one.
//
// Rules for code that runs inside a frame:
// - change tracked state (bindings, the active unit, the viewport, enabled
//   capabilities, the colour mask, pixel-store values) only through the
//   functions of this layer that note it, or note it yourself;
// - after deleting GL objects call ForgetKnownState(): deleting a bound object
//   changes the binding behind the record's back (deletes do not happen in a
//   steady frame, so this costs nothing there).
// Values the record keeps are what the context holds, so a wrong note shows as
// a wrong restore; tests compare the host's whole state around frames.

#include <GL/glew.h>

namespace ffglex
{

class FrameStateScope
{
public:
    FrameStateScope();
    ~FrameStateScope();
    FrameStateScope(const FrameStateScope&) = delete;
    FrameStateScope& operator=(const FrameStateScope&) = delete;
};

// For code that changes the context behind this layer's back and puts back
// all it changed before it ends (the person matte's network): while it runs,
// reads go to GL and nothing is noted; afterwards the record starts afresh.
class UnknownStateScope
{
public:
    UnknownStateScope();
    ~UnknownStateScope();
    UnknownStateScope(const UnknownStateScope&) = delete;
    UnknownStateScope& operator=(const UnknownStateScope&) = delete;

private:
    int depth_;
};

// glGetIntegerv(pname) for up to four values, answered from the record when
// known. Texture and sampler bindings are kept per texture unit.
void ReadIntegers(GLenum pname, GLint* values, int count);
GLint ReadInteger(GLenum pname);
void NoteIntegers(GLenum pname, const GLint* values, int count);
void NoteInteger(GLenum pname, GLint value);

// glIsEnabled, and glEnable / glDisable that note the change.
bool ReadEnabled(GLenum capability);
void SetEnabled(GLenum capability, bool enabled);

// glGetBooleanv(GL_COLOR_WRITEMASK) and glColorMask.
void ReadColorMask(GLboolean mask[4]);
void SetColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);

// glGetIntegerv(GL_VIEWPORT) and glViewport.
void ReadViewport(GLint rect[4]);
void SetViewport(GLint x, GLint y, GLsizei width, GLsizei height);

// glGetFloatv(GL_COLOR_CLEAR_VALUE) and glClearColor.
void ReadClearColor(GLfloat color[4]);
void SetClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);

// A number unique to the frame call in progress on this thread (the outermost
// scope), 0 outside one: lets a check that cannot change within a frame run
// once per frame.
unsigned long long KnownFrame();

// Drops everything recorded so far in this frame; the next reads go to GL.
void ForgetKnownState();

} // namespace ffglex
