#if !defined(_WIN32)

#include "tools/host/HostContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace standin
{
namespace
{

void SetError(std::string* error, const char* what)
{
    if (error) *error = std::string(what) + " (EGL error 0x" + std::to_string(eglGetError()) + ")";
}

// Prefers Mesa's surfaceless platform: it needs neither a display server nor a
// render node, so it works in CI containers.
EGLDisplay OpenDisplay()
{
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // Querying EGL_NO_DISPLAY returns the client extension string, where platform extensions are
    // listed; it may be null, hence the check.
    const char* exts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (getPlatformDisplay && exts && std::strstr(exts, "EGL_MESA_platform_surfaceless"))
    {
        EGLDisplay d =
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY) return d;
    }
    // Falls back to the default display when the extension is missing or the surfaceless display
    // cannot be opened.
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

} // namespace

std::unique_ptr<HostContext> HostContext::Create(const HostContextDesc& desc, std::string* error)
{
    EGLDisplay display = OpenDisplay();
    if (display == EGL_NO_DISPLAY)
    {
        SetError(error, "no EGL display");
        return nullptr;
    }
    if (!eglInitialize(display, nullptr, nullptr))
    {
        SetError(error, "eglInitialize failed");
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_API))
    {
        SetError(error, "eglBindAPI(EGL_OPENGL_API) failed");
        return nullptr;
    }
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The result is not checked: with no matching config, count stays 0 and the context is created
    // with EGL_NO_CONFIG_KHR below.
    eglChooseConfig(display, configAttribs, &config, 1, &count);
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     desc.major,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     desc.minor,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     desc.core ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT
                                               : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                     EGL_NONE};
    EGLContext context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR,
                                          EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT)
    {
        SetError(error, "eglCreateContext failed");
        return nullptr;
    }
    std::unique_ptr<HostContext> result(new HostContext());
    result->display_ = display;
    result->context_ = context;
    // On failure, result is destroyed on return, and its destructor destroys the EGL context made
    // above.
    if (!result->MakeCurrent())
    {
        SetError(error, "eglMakeCurrent failed");
        return nullptr;
    }
    return result;
}

HostContext::~HostContext()
{
    if (!context_) return;
    // Releasing first, and only when this context is current on the calling thread, keeps the
    // thread from being left with a destroyed context current.
    if (eglGetCurrentContext() == context_) ReleaseCurrent();
    eglDestroyContext(display_, context_);
}

bool HostContext::MakeCurrent()
{
    // EGL_NO_SURFACE for both draw and read makes the context current without any surface.
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

void HostContext::ReleaseCurrent()
{
    // Works from the current display, so it releases whatever context this thread has current, not
    // only this object's; with no display current it does nothing.
    EGLDisplay d = eglGetCurrentDisplay();
    if (d != EGL_NO_DISPLAY) eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

} // namespace standin

#endif
