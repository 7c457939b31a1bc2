#include "tools/glcount/GLCallCount.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <dlfcn.h>
#define NUV_GL_CALL_COUNTING 1
#endif

// GL 1.1 calls: a module links them from the GL library by name, so the
// executable defines them itself (below) as well as handing them out through
// the loaders.
#define NUV_GL_COUNTED_DIRECT(X)                                                                   \
    X(glGetBooleanv, Query)                                                                        \
    X(glGetDoublev, Query)                                                                         \
    X(glGetFloatv, Query)                                                                          \
    X(glGetIntegerv, Query)                                                                        \
    X(glGetError, Query)                                                                           \
    X(glGetString, Query)                                                                          \
    X(glGetPointerv, Query)                                                                        \
    X(glGetTexParameteriv, Query)                                                                  \
    X(glGetTexParameterfv, Query)                                                                  \
    X(glGetTexLevelParameteriv, Query)                                                             \
    X(glGetTexLevelParameterfv, Query)                                                             \
    X(glGetTexImage, Query)                                                                        \
    X(glIsEnabled, Query)                                                                          \
    X(glIsTexture, Query)                                                                          \
    X(glGenTextures, Create)                                                                       \
    X(glDeleteTextures, Delete)

// Later calls reach a module only through a loader.
#define NUV_GL_COUNTED_LOADED(X)                                                                   \
    X(glGetIntegeri_v, Query)                                                                      \
    X(glGetInteger64v, Query)                                                                      \
    X(glGetInteger64i_v, Query)                                                                    \
    X(glGetBooleani_v, Query)                                                                      \
    X(glGetFloati_v, Query)                                                                        \
    X(glGetStringi, Query)                                                                         \
    X(glGetProgramiv, Query)                                                                       \
    X(glGetShaderiv, Query)                                                                        \
    X(glGetProgramInfoLog, Query)                                                                  \
    X(glGetShaderInfoLog, Query)                                                                   \
    X(glGetActiveUniform, Query)                                                                   \
    X(glGetActiveUniformsiv, Query)                                                                \
    X(glGetFramebufferAttachmentParameteriv, Query)                                                \
    X(glGetRenderbufferParameteriv, Query)                                                         \
    X(glGetBufferParameteriv, Query)                                                               \
    X(glGetBufferSubData, Query)                                                                   \
    X(glGetSamplerParameteriv, Query)                                                              \
    X(glGetVertexAttribiv, Query)                                                                  \
    X(glGetQueryiv, Query)                                                                         \
    X(glGetQueryObjectiv, Query)                                                                   \
    X(glGetQueryObjectuiv, Query)                                                                  \
    X(glGetQueryObjecti64v, Query)                                                                 \
    X(glGetQueryObjectui64v, Query)                                                                \
    X(glGetSynciv, Query)                                                                          \
    X(glGetInternalformativ, Query)                                                                \
    X(glGetTextureParameteriv, Query)                                                              \
    X(glGetTextureLevelParameteriv, Query)                                                         \
    X(glGetTextureImage, Query)                                                                    \
    X(glGetNamedBufferParameteriv, Query)                                                          \
    X(glGetVertexArrayiv, Query)                                                                   \
    X(glGetVertexArrayIndexediv, Query)                                                            \
    X(glGetNamedFramebufferAttachmentParameteriv, Query)                                           \
    X(glGetGraphicsResetStatus, Query)                                                             \
    X(glIsBuffer, Query)                                                                           \
    X(glIsFramebuffer, Query)                                                                      \
    X(glIsRenderbuffer, Query)                                                                     \
    X(glIsVertexArray, Query)                                                                      \
    X(glIsProgram, Query)                                                                          \
    X(glIsShader, Query)                                                                           \
    X(glIsSampler, Query)                                                                          \
    X(glIsQuery, Query)                                                                            \
    X(glIsSync, Query)                                                                             \
    X(glIsEnabledi, Query)                                                                         \
    X(glIsProgramPipeline, Query)                                                                  \
    X(glCheckFramebufferStatus, Query)                                                             \
    X(glCheckNamedFramebufferStatus, Query)                                                        \
    X(glGetUniformLocation, UniformLookup)                                                         \
    X(glGetAttribLocation, UniformLookup)                                                          \
    X(glGetUniformBlockIndex, UniformLookup)                                                       \
    X(glGetUniformIndices, UniformLookup)                                                          \
    X(glGetFragDataLocation, UniformLookup)                                                        \
    X(glGetProgramResourceIndex, UniformLookup)                                                    \
    X(glGetProgramResourceLocation, UniformLookup)                                                 \
    X(glGenBuffers, Create)                                                                        \
    X(glGenFramebuffers, Create)                                                                   \
    X(glGenRenderbuffers, Create)                                                                  \
    X(glGenVertexArrays, Create)                                                                   \
    X(glGenSamplers, Create)                                                                       \
    X(glGenQueries, Create)                                                                        \
    X(glGenProgramPipelines, Create)                                                               \
    X(glCreateProgram, Create)                                                                     \
    X(glCreateShader, Create)                                                                      \
    X(glCreateShaderProgramv, Create)                                                              \
    X(glCreateTextures, Create)                                                                    \
    X(glCreateBuffers, Create)                                                                     \
    X(glCreateFramebuffers, Create)                                                                \
    X(glCreateRenderbuffers, Create)                                                               \
    X(glCreateVertexArrays, Create)                                                                \
    X(glCreateSamplers, Create)                                                                    \
    X(glCreateQueries, Create)                                                                     \
    X(glFenceSync, Create)                                                                         \
    X(glDeleteBuffers, Delete)                                                                     \
    X(glDeleteFramebuffers, Delete)                                                                \
    X(glDeleteRenderbuffers, Delete)                                                               \
    X(glDeleteVertexArrays, Delete)                                                                \
    X(glDeleteSamplers, Delete)                                                                    \
    X(glDeleteQueries, Delete)                                                                     \
    X(glDeleteProgram, Delete)                                                                     \
    X(glDeleteShader, Delete)                                                                      \
    X(glDeleteProgramPipelines, Delete)                                                            \
    X(glDeleteSync, Delete)

namespace glprobe
{
namespace
{

enum Slot : int
{
#define NUV_SLOT(name, kind) k_##name,
    NUV_GL_COUNTED_DIRECT(NUV_SLOT) NUV_GL_COUNTED_LOADED(NUV_SLOT)
#undef NUV_SLOT
        kSlots
};
static_assert(kSlots <= kCountedGLCalls, "raise kCountedGLCalls");

struct SlotInfo
{
    const char* name;
    GLCallKind kind;
};

constexpr SlotInfo kSlotInfo[kSlots] = {
#define NUV_INFO(name, kind) {#name, GLCallKind::kind},
    NUV_GL_COUNTED_DIRECT(NUV_INFO) NUV_GL_COUNTED_LOADED(NUV_INFO)
#undef NUV_INFO
};

std::atomic<bool> gCounting{false};
std::atomic<std::uint64_t> gCalls[kSlots];

int SlotOf(const char* name)
{
    for (int i = 0; i < kSlots; ++i)
        if (std::strcmp(kSlotInfo[i].name, name) == 0) return i;
    return -1;
}

} // namespace

std::uint64_t GLCallCounts::Of(GLCallKind kind) const
{
    std::uint64_t total = 0;
    for (int i = 0; i < kSlots; ++i)
        if (kSlotInfo[i].kind == kind) total += calls[std::size_t(i)];
    return total;
}

std::uint64_t GLCallCounts::Of(const char* glName) const
{
    const int slot = SlotOf(glName);
    return slot < 0 ? 0 : calls[std::size_t(slot)];
}

std::string GLCallCounts::Describe(GLCallKind kind) const
{
    std::vector<std::pair<std::uint64_t, const char*>> made;
    for (int i = 0; i < kSlots; ++i)
        if (kSlotInfo[i].kind == kind && calls[std::size_t(i)] > 0)
            made.emplace_back(calls[std::size_t(i)], kSlotInfo[i].name);
    if (made.empty()) return "none";
    std::stable_sort(made.begin(), made.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string text;
    for (const auto& [count, name] : made)
    {
        if (!text.empty()) text += ", ";
        text += std::string(name) + " " + std::to_string(count);
    }
    return text;
}

GLCallCounter::GLCallCounter()
{
    for (auto& c : gCalls) c.store(0, std::memory_order_relaxed);
    gCounting.store(true);
}

GLCallCounter::~GLCallCounter()
{
    if (running_) Stop();
}

void GLCallCounter::Pause()
{
    gCounting.store(false);
}

void GLCallCounter::Resume()
{
    if (running_) gCounting.store(true);
}

GLCallCounts GLCallCounter::Stop()
{
    gCounting.store(false);
    running_ = false;
    GLCallCounts counts;
    for (int i = 0; i < kSlots; ++i)
        counts.calls[std::size_t(i)] = gCalls[i].load(std::memory_order_relaxed);
    return counts;
}

#if defined(NUV_GL_CALL_COUNTING)

namespace
{

using ProcAddress = void* (*)(const GLubyte*);

// The loaders' own entry points, found past this executable's definitions.
ProcAddress NextLoader(const char* name, const char* library)
{
    if (void* next = dlsym(RTLD_NEXT, name)) return reinterpret_cast<ProcAddress>(next);
    if (void* handle = dlopen(library, RTLD_LAZY | RTLD_LOCAL))
        return reinterpret_cast<ProcAddress>(dlsym(handle, name));
    return nullptr;
}

ProcAddress RealGlx()
{
    static const ProcAddress fn = NextLoader("glXGetProcAddressARB", "libGLX.so.0");
    return fn;
}

ProcAddress RealEgl()
{
    static const ProcAddress fn = NextLoader("eglGetProcAddress", "libEGL.so.1");
    return fn;
}

// Both loaders hand out the same dispatch entry points, which follow
// whichever context is current on the calling thread.
void* RealEntry(int slot)
{
    static std::atomic<void*> entries[kSlots];
    void* entry = entries[slot].load(std::memory_order_acquire);
    if (entry) return entry;
    const auto* name = reinterpret_cast<const GLubyte*>(kSlotInfo[slot].name);
    if (ProcAddress glx = RealGlx()) entry = glx(name);
    if (!entry)
        if (ProcAddress egl = RealEgl()) entry = egl(name);
    entries[slot].store(entry, std::memory_order_release);
    return entry;
}

template <int S, typename Fn> struct Counted;

template <int S, typename R, typename... A> struct Counted<S, R(GLAPIENTRY*)(A...)>
{
    static R GLAPIENTRY Call(A... args)
    {
        if (gCounting.load(std::memory_order_relaxed))
            gCalls[S].fetch_add(1, std::memory_order_relaxed);
        return reinterpret_cast<R(GLAPIENTRY*)(A...)>(RealEntry(S))(args...);
    }
};

template <int S, typename Fn> void* CountedEntry()
{
    return reinterpret_cast<void*>(&Counted<S, std::decay_t<Fn>>::Call);
}

void* CountedEntryFor(const GLubyte* name)
{
    if (!name) return nullptr;
    const char* text = reinterpret_cast<const char*>(name);
#define NUV_MATCH(fn, kind)                                                                        \
    if (std::strcmp(text, #fn) == 0) return CountedEntry<k_##fn, decltype(fn)>();
    NUV_GL_COUNTED_DIRECT(NUV_MATCH)
    NUV_GL_COUNTED_LOADED(NUV_MATCH)
#undef NUV_MATCH
    return nullptr;
}

} // namespace

} // namespace glprobe

#define NUV_EXPORTED extern "C" __attribute__((visibility("default")))

NUV_EXPORTED void* glXGetProcAddressARB(const GLubyte* name)
{
    if (void* counted = glprobe::CountedEntryFor(name)) return counted;
    const glprobe::ProcAddress real = glprobe::RealGlx();
    return real ? real(name) : nullptr;
}

NUV_EXPORTED void* glXGetProcAddress(const GLubyte* name)
{
    return glXGetProcAddressARB(name);
}

NUV_EXPORTED void* eglGetProcAddress(const char* name)
{
    const auto* text = reinterpret_cast<const GLubyte*>(name);
    if (void* counted = glprobe::CountedEntryFor(text)) return counted;
    const glprobe::ProcAddress real = glprobe::RealEgl();
    return real ? real(text) : nullptr;
}

// The GL 1.1 calls under their own names, for modules linked to them.
#define NUV_DIRECT(fn, kind)                                                                       \
    template <typename... A> static auto Direct_##fn(A... args)                                    \
    {                                                                                              \
        return glprobe::Counted<glprobe::k_##fn, decltype(&fn)>::Call(args...);                    \
    }
NUV_GL_COUNTED_DIRECT(NUV_DIRECT)
#undef NUV_DIRECT

NUV_EXPORTED void GLAPIENTRY glGetBooleanv(GLenum p, GLboolean* v)
{
    Direct_glGetBooleanv(p, v);
}
NUV_EXPORTED void GLAPIENTRY glGetDoublev(GLenum p, GLdouble* v)
{
    Direct_glGetDoublev(p, v);
}
NUV_EXPORTED void GLAPIENTRY glGetFloatv(GLenum p, GLfloat* v)
{
    Direct_glGetFloatv(p, v);
}
NUV_EXPORTED void GLAPIENTRY glGetIntegerv(GLenum p, GLint* v)
{
    Direct_glGetIntegerv(p, v);
}
NUV_EXPORTED GLenum GLAPIENTRY glGetError()
{
    return Direct_glGetError();
}
NUV_EXPORTED const GLubyte* GLAPIENTRY glGetString(GLenum p)
{
    return Direct_glGetString(p);
}
NUV_EXPORTED void GLAPIENTRY glGetPointerv(GLenum p, void** v)
{
    Direct_glGetPointerv(p, v);
}
NUV_EXPORTED void GLAPIENTRY glGetTexParameteriv(GLenum t, GLenum p, GLint* v)
{
    Direct_glGetTexParameteriv(t, p, v);
}
NUV_EXPORTED void GLAPIENTRY glGetTexParameterfv(GLenum t, GLenum p, GLfloat* v)
{
    Direct_glGetTexParameterfv(t, p, v);
}
NUV_EXPORTED void GLAPIENTRY glGetTexLevelParameteriv(GLenum t, GLint l, GLenum p, GLint* v)
{
    Direct_glGetTexLevelParameteriv(t, l, p, v);
}
NUV_EXPORTED void GLAPIENTRY glGetTexLevelParameterfv(GLenum t, GLint l, GLenum p, GLfloat* v)
{
    Direct_glGetTexLevelParameterfv(t, l, p, v);
}
NUV_EXPORTED void GLAPIENTRY glGetTexImage(GLenum t, GLint l, GLenum f, GLenum y, void* v)
{
    Direct_glGetTexImage(t, l, f, y, v);
}
NUV_EXPORTED GLboolean GLAPIENTRY glIsEnabled(GLenum c)
{
    return Direct_glIsEnabled(c);
}
NUV_EXPORTED GLboolean GLAPIENTRY glIsTexture(GLuint t)
{
    return Direct_glIsTexture(t);
}
NUV_EXPORTED void GLAPIENTRY glGenTextures(GLsizei n, GLuint* t)
{
    Direct_glGenTextures(n, t);
}
NUV_EXPORTED void GLAPIENTRY glDeleteTextures(GLsizei n, const GLuint* t)
{
    Direct_glDeleteTextures(n, t);
}

namespace glprobe
{

bool GLCallCountingWorks()
{
    // The dynamic linker hands a module the first definition in the process:
    // ours only when this executable exports it.
    return dlsym(RTLD_DEFAULT, "glGetIntegerv") == reinterpret_cast<void*>(&::glGetIntegerv) &&
           dlsym(RTLD_DEFAULT, "glXGetProcAddressARB") ==
               reinterpret_cast<void*>(&::glXGetProcAddressARB);
}

} // namespace glprobe

#else

bool GLCallCountingWorks()
{
    return false;
}

} // namespace glprobe

#endif
