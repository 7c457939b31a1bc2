#pragma once
// One record per GL context the module has seen. Everything instances share
// within a context belongs to its record: linked programs (ProgramCache),
// pooled render targets (engine OutputPool), logo textures (brand LogoCache)
// and the pass-time queries (engine PerfLog). Each of those stores tags its
// entries with the record they were made under, hands them out only under
// that record, and deletes an entry's objects at its last release only while
// the record MayDelete(). Each registers a tear-down hook: when a record ends
// with its context gone, entries still held forget their names; holderless
// objects (the pass-time queries) are deleted with a record whose context is
// current.
//
// Why not the context handle: a host may destroy a context and get the same
// handle back for the next one; names in it then mean the host's objects.
// A record proves that the current context is still its own with a marker,
// a vertex array object the record made (vertex arrays are never shared
// between contexts) whose last attribute carries a per-record divisor no
// other object is given. The check costs a few state queries, no GPU wait,
// and leaves the host's bindings and error state as they were.
//
// Rules every caller of GL in the module follows:
// - A GL delete happens only when the owning record MayDelete(): it is alive,
//   its context is current, and no ForgetGLScope is active on the thread.
//   Otherwise names are dropped and nothing is deleted (a dead context's
//   objects are the driver's to free).
// - Never take a name's existence (glIsProgram, glIsTexture, ...) as proof
//   that the module owns it.
//
// Lifetime: Current() makes the record of a context on first need. The
// dispatcher attaches each GL instance to the record of the context it was
// initialised in and detaches it at tear-down. The last instance's DeInitGL
// gives back every shared entry (each deleted at its last release while the
// record is current); its detach then deletes what is left of the record
// (marker, queries) when its context is current, else forgets it, and erases
// the record, so nothing is left under a handle that may be reused. At
// plug-in de-initialise, records without instances are dropped the same way.
// Holders (instances, cache entries) keep the record alive through
// shared_ptr, so a retired record's memory stays valid for them.
//
// Threads: any thread. The registry has one mutex; GL work under it concerns
// only the calling thread's current context. One context is driven from one
// thread at a time.

#include <GL/glew.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ffglex
{

class ContextRecord
{
public:
    // A store's tear-down for one record: deleteGL true means the record's
    // context is current and its objects are to be deleted; false means they
    // are only forgotten. Called once per record, never under the registry
    // lock; the record is already retired (IsCurrent false).
    using TeardownHook = void (*)(ContextRecord& record, bool deleteGL);

    // The record of the context current on this thread: found by handle and
    // proven by its marker, or made (with its marker) when there is none. A
    // record under this handle whose marker fails belongs to a context that
    // has gone: it is retired here, forgetting its objects. Null when no
    // context is current or GL cannot make the marker.
    static std::shared_ptr<ContextRecord> Current();

    // True while the record is alive and its own context is current on this
    // thread. Touches no object but the marker, restores the vertex array
    // binding, leaves no GL error.
    bool IsCurrent() const;

    // True when objects of this record may be deleted now: IsCurrent and no
    // ForgetGLScope on this thread.
    bool MayDelete() const;

    // The dispatcher's count of instances initialised in this context.
    void AttachInstance();
    // The last detach retires the record (see the header note).
    void DetachInstance();
    int Instances() const;

    // Registers a store's tear-down. Stores call it once, before their first
    // entry is made. Hooks run in registration order.
    static void AddTeardownHook(TeardownHook hook);

    // Plug-in de-initialise: retires and erases every record without an
    // instance (deleting its objects when its context is current).
    static void DropUnused();

    // Records in the registry, for tests and diagnostics.
    static std::size_t Count();

    bool Retired() const { return retired_.load(); }
    // Unique in the process, never 0.
    std::uint64_t Serial() const { return serial_; }
    // The context handle it was made under; opaque, never dereferenced.
    void* Handle() const { return handle_; }

    ContextRecord(const ContextRecord&) = delete;
    ContextRecord& operator=(const ContextRecord&) = delete;
    ~ContextRecord() = default; // memory only

private:
    ContextRecord() = default;
    bool MarkerMatches() const;
    // MarkerMatches, asked once per frame call (gl/KnownState.h).
    bool Proven() const;
    bool MakeMarker();
    // Marks the record retired and runs the hooks once; deletes the marker
    // when deleteGL.
    void Retire(bool deleteGL);

    void* handle_ = nullptr;
    std::uint64_t serial_ = 0;
    GLuint marker_ = 0;
    GLint token_ = 0;
    int instances_ = 0; // guarded by the registry mutex
    std::atomic<bool> retired_{false};
};

// While one is active on a thread, GLDeletesAllowed() answers false there:
// an instance torn down outside its context drops its names, deleting none.
// Scopes nest.
class ForgetGLScope
{
public:
    explicit ForgetGLScope(bool active = true);
    ~ForgetGLScope();
    ForgetGLScope(const ForgetGLScope&) = delete;
    ForgetGLScope& operator=(const ForgetGLScope&) = delete;

private:
    bool active_;
};

// False inside a ForgetGLScope on this thread. Every glDelete* of the module
// asks it first.
bool GLDeletesAllowed();

} // namespace ffglex
