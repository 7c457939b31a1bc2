#include "platform/GLContext.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <OpenGL/OpenGL.h>
#else
#include <dlfcn.h>
#endif

namespace platform
{

#if defined(_WIN32)

void* CurrentGLContext()
{
    return reinterpret_cast<void*>(wglGetCurrentContext());
}
bool CurrentContextIsEGL()
{
    return false;
}

#elif defined(__APPLE__)

void* CurrentGLContext()
{
    return reinterpret_cast<void*>(CGLGetCurrentContext());
}
bool CurrentContextIsEGL()
{
    return false;
}

#else

namespace
{

using GetCurrentFn = void* (*)();

// The host decides how it makes its context, and how it loads the library
// that makes it: OBS, for one, opens its GL back end and with it libEGL with
// RTLD_LOCAL, where RTLD_DEFAULT never looks. So each library a GL process can
// have is asked for by name with RTLD_NOLOAD (a library the host did not load
// stays unloaded) before the global scope is searched. The handle stays open
// while the process lives, so the function cannot be unmapped under us.
GetCurrentFn Lookup(const char* name)
{
    static const char* const kLibraries[] = {"libEGL.so.1",    "libGL.so.1", "libGLX.so.0",
                                             "libOpenGL.so.0", "libEGL.so",  "libGL.so"};
    for (const char* library : kLibraries)
    {
        void* handle = dlopen(library, RTLD_NOLOAD | RTLD_LAZY | RTLD_LOCAL);
        if (!handle) continue;
        if (void* symbol = dlsym(handle, name)) return reinterpret_cast<GetCurrentFn>(symbol);
        dlclose(handle);
    }
    return reinterpret_cast<GetCurrentFn>(dlsym(RTLD_DEFAULT, name));
}

void* EglCurrent()
{
    static GetCurrentFn fn = Lookup("eglGetCurrentContext");
    return fn ? fn() : nullptr;
}

void* GlxCurrent()
{
    static GetCurrentFn fn = Lookup("glXGetCurrentContext");
    return fn ? fn() : nullptr;
}

} // namespace

void* CurrentGLContext()
{
    if (void* egl = EglCurrent()) return egl;
    return GlxCurrent();
}

bool CurrentContextIsEGL()
{
    return EglCurrent() != nullptr;
}

#endif

} // namespace platform
