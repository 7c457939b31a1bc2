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

// The host decides how it makes its context; the module links neither libEGL
// nor libGLX for this, it asks whichever the process has already loaded.
GetCurrentFn Lookup(const char* name)
{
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
