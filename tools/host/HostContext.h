#pragma once
// A headless OpenGL context for the stand-in host, desktop OpenGL 4.1 core
// profile, with no default framebuffer a plug-in could draw into:
//   Linux:   EGL on Mesa's surfaceless platform (no display server needed).
//   Windows: WGL on a hidden window of its own; a legacy context is made first
//            only to fetch wglCreateContextAttribsARB, then the core context.
// The host owns the context; a plug-in only ever sees it current.
//
// Thread: create, make current and destroy on one thread. Several contexts may
// exist in one process; MakeCurrent switches between them.

#include <memory>
#include <string>

namespace standin
{

struct HostContextDesc
{
    int major = 4;
    int minor = 1;
    bool core = true;
};

class HostContext
{
public:
    // Creates the context and makes it current. On failure returns null and
    // writes the reason into *error when given.
    static std::unique_ptr<HostContext> Create(const HostContextDesc& desc = {},
                                               std::string* error = nullptr);
    ~HostContext();
    HostContext(const HostContext&) = delete;
    HostContext& operator=(const HostContext&) = delete;

    bool MakeCurrent();
    static void ReleaseCurrent();
    // The handle platform::CurrentGLContext() answers while this is current
    // (EGLContext or HGLRC).
    void* Handle() const { return context_; }

private:
    HostContext() = default;
    void* display_ = nullptr; // EGLDisplay, or the hidden window's HDC
    void* context_ = nullptr; // EGLContext or HGLRC
    void* window_ = nullptr;  // Windows: the hidden window
};

} // namespace standin
