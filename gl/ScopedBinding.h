#pragma once
// The one binding guard every scoped binding of this layer is made from: binds
// a GL object for the length of a scope and puts back what was bound before.
//
// Caller: any pass, on the host's render thread with its GL context current.
// The guard binds in its constructor and undoes the binding when it ends: at
// EndScope or the destructor, whichever comes first (the second does
// nothing). Guards end in the reverse order they were made. A guard owns no GL
// object.
//
// Why the previous binding and not 0: hosts keep their own objects bound
// across plug-in calls (their framebuffer, their program, their texture on
// unit 0) and rely on finding them again. The constructor asks what is bound
// (two values for a framebuffer guard that restores draw and read targets);
// inside a frame call the frame's known state answers after the first read
// of each value (gl/KnownState.h), since a driver running GL on a thread of
// its own makes the caller wait at every query.
//
// A binding point is a small value type with
//   using Value = ...;            what gets bound (a name, a unit, a pair)
//   Value Current() const;        what is bound now
//   void Bind(Value) const;       binds a value
// and the guard keeps one point, the previous value and the bound mark.

#include "gl/BindingQuery.h"

#include <GL/glew.h>

namespace ffglex
{

template <class Point> class ScopedBinding
{
public:
    using Value = typename Point::Value;

    ScopedBinding(Point point, Value value) : point_(point), previous_(point_.Current())
    {
        point_.Bind(value);
        bound_ = true;
    }
    // For points that need no argument of their own.
    explicit ScopedBinding(Value value) : ScopedBinding(Point{}, value) {}
    ~ScopedBinding() { EndScope(); }
    ScopedBinding(const ScopedBinding&) = delete;
    ScopedBinding& operator=(const ScopedBinding&) = delete;

    void EndScope()
    {
        if (!bound_) return;
        point_.Bind(previous_);
        bound_ = false;
    }

private:
    Point point_;
    Value previous_;
    bool bound_ = false;
};

// A binding point with one GL name (or unit) and a fixed state query: the
// program, the vertex array, the renderbuffer, the active unit. BindName is a
// plain function of this layer, since GL's own entry points are loaded at run
// time and cannot be template arguments.
template <GLenum Query, void (*BindName)(GLuint)> struct NameBindingPoint
{
    using Value = GLuint;
    Value Current() const { return CurrentBinding(Query); }
    void Bind(Value name) const { BindName(name); }
};

// A binding point that is one of several targets: buffers and textures.
template <GLenum (*QueryFor)(GLenum), void (*BindTo)(GLenum, GLuint)> struct TargetBindingPoint
{
    using Value = GLuint;
    GLenum target = 0;
    Value Current() const { return CurrentBinding(QueryFor(target)); }
    void Bind(Value name) const { BindTo(target, name); }
};

// The guard over a target binding point, the base of the per-target guards.
template <class Point> class ScopedTargetBinding : public ScopedBinding<Point>
{
public:
    ScopedTargetBinding(GLenum target, GLuint name) : ScopedBinding<Point>(Point{target}, name) {}
    virtual ~ScopedTargetBinding() = default;
};

// A target guard with its target fixed: ScopedVBOBinding and the like.
template <class Base, GLenum Target> class ScopedFixedTargetBinding : public Base
{
public:
    explicit ScopedFixedTargetBinding(GLuint name) : Base(Target, name) {}
};

} // namespace ffglex
