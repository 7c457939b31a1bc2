#pragma once
// Counts the GL calls a plug-in makes that cost a hardware driver most: state
// queries (glGet*, glIs*, framebuffer status checks), uniform look-ups by
// name, and object creations and deletions. On drivers that run GL on a
// worker thread every query makes the caller wait for that thread, and an
// object made and deleted every frame churns the driver's allocator.
//
// How: the executable that links this kit defines the counted GL functions
// and the loaders' glXGetProcAddress / eglGetProcAddress under their own
// names and exports them, so a module loaded later binds to them whichever
// way it loads GL (linked to libOpenGL, or through a loader such as GLEW or
// glad). Each counted call adds one while a GLCallCounter is alive and goes on
// to the driver's own entry point. Outside a counter's lifetime the calls
// pass straight through.
//
// Linux only: elsewhere GLCallCountingWorks() is false and counts stay zero.
// Counts are process-wide, from every thread, so wrap exactly the calls to
// measure (one module's frame calls) and nothing of the host's own.

#include <array>
#include <cstdint>
#include <string>

namespace glprobe
{

enum class GLCallKind : std::uint8_t
{
    Query,         // glGet*, glIs*, glCheck*FramebufferStatus
    UniformLookup, // glGetUniformLocation and the other look-ups by name
    Create,        // glGen*, glCreate*, glFenceSync
    Delete,        // glDelete*
};

constexpr int kCountedGLCalls = 128; // room for the table in GLCallCount.cpp

struct GLCallCounts
{
    std::array<std::uint64_t, kCountedGLCalls> calls{};

    std::uint64_t Of(GLCallKind kind) const;
    std::uint64_t Of(const char* glName) const;
    // "glGetIntegerv 12, glIsEnabled 3" for the calls of one kind that were
    // made, most frequent first; "none" when there were none.
    std::string Describe(GLCallKind kind) const;
};

// True when the module's GL calls reach the counting entry points: the
// platform supports it and the running executable exports them.
bool GLCallCountingWorks();

// Counting is on from construction to Stop(); counters do not nest.
class GLCallCounter
{
public:
    GLCallCounter();
    ~GLCallCounter();
    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;

    // Counting stops and starts again without losing what was counted, so
    // the host's own calls between the module's can be left out.
    void Pause();
    void Resume();

    GLCallCounts Stop();

private:
    bool running_ = true;
};

} // namespace glprobe
