#if defined(_WIN32)

#include "tools/host/HostContext.h"

#include <windows.h>

namespace standin
{
namespace
{

// From WGL_ARB_create_context and WGL_ARB_create_context_profile.
constexpr int kContextMajorVersion = 0x2091;
constexpr int kContextMinorVersion = 0x2092;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCoreProfileBit = 0x0001;
constexpr int kContextCompatibilityProfileBit = 0x0002;
using CreateContextAttribsFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

const char kWindowClass[] = "NuvStandinGL";

void SetError(std::string* error, const char* what)
{
    if (error)
        *error = std::string(what) + " (Windows error " + std::to_string(GetLastError()) + ")";
}

bool RegisterWindowClass()
{
    // The class is registered once per process, on the first call, and the answer is cached, a
    // failure included; a class that already exists counts as success.
    static const bool registered = []
    {
        WNDCLASSA wc = {};
        // CS_OWNDC gives each window a private device context, so the DC fetched once stays valid,
        // with its pixel format, for the whole life of the context.
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kWindowClass;
        return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

// The window is never shown: it exists because WGL makes contexts for a
// device context with a pixel format, and only a window gives one.
struct Window
{
    HWND hwnd = nullptr;
    HDC dc = nullptr;
    // Frees only what it still holds; after Create hands the window over to the HostContext both
    // fields are null and nothing is released.
    ~Window()
    {
        if (dc) ReleaseDC(hwnd, dc);
        if (hwnd) DestroyWindow(hwnd);
    }
};

bool OpenWindow(Window& w, std::string* error)
{
    if (!RegisterWindowClass())
    {
        SetError(error, "RegisterClass failed");
        return false;
    }
    // Created without WS_VISIBLE, so the window is never shown.
    w.hwnd = CreateWindowExA(0, kWindowClass, "stand-in host", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!w.hwnd)
    {
        SetError(error, "CreateWindow failed");
        return false;
    }
    w.dc = GetDC(w.hwnd);
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAlphaBits = 8;
    pfd.cDepthBits = 24;
    pfd.iLayerType = PFD_MAIN_PLANE;
    // A null DC is treated the same as having no pixel format.
    const int format = w.dc ? ChoosePixelFormat(w.dc, &pfd) : 0;
    // A window's pixel format can be set only once, so each context gets a window of its own.
    if (format == 0 || !SetPixelFormat(w.dc, format, &pfd))
    {
        SetError(error, "no OpenGL pixel format");
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<HostContext> HostContext::Create(const HostContextDesc& desc, std::string* error)
{
    auto window = std::make_unique<Window>();
    if (!OpenWindow(*window, error)) return nullptr;

    // wglCreateContextAttribsARB is only handed out while some context is
    // current, so a legacy one is made for the lookup and thrown away.
    HGLRC previous = wglGetCurrentContext();
    // The caller's current context and DC are kept so the failure paths can put them back, since
    // making the legacy context current replaces them.
    HDC previousDC = wglGetCurrentDC();
    HGLRC legacy = wglCreateContext(window->dc);
    if (!legacy || !wglMakeCurrent(window->dc, legacy))
    {
        SetError(error, "wglCreateContext failed");
        if (legacy) wglDeleteContext(legacy);
        return nullptr;
    }
    auto createContextAttribs = reinterpret_cast<CreateContextAttribsFn>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    // The legacy context is released and deleted before the check, so it is already gone on every
    // path below.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (!createContextAttribs)
    {
        if (previous) wglMakeCurrent(previousDC, previous);
        SetError(error, "wglCreateContextAttribsARB is not available");
        return nullptr;
    }

    // Key/value pairs ending in 0; the default desc, for example, gives version 4.1 with the core
    // profile bit.
    const int attribs[] = {kContextMajorVersion,
                           desc.major,
                           kContextMinorVersion,
                           desc.minor,
                           kContextProfileMask,
                           desc.core ? kContextCoreProfileBit : kContextCompatibilityProfileBit,
                           0};
    // nullptr as the share context: the new context shares objects with no other context.
    HGLRC context = createContextAttribs(window->dc, nullptr, attribs);
    if (!context)
    {
        if (previous) wglMakeCurrent(previousDC, previous);
        SetError(error, "wglCreateContextAttribsARB failed");
        return nullptr;
    }

    std::unique_ptr<HostContext> result(new HostContext());
    result->context_ = context;
    result->display_ = window->dc;
    result->window_ = window->hwnd;
    // Clearing the Window's fields hands ownership to result, so the Window's destructor frees
    // nothing on return.
    window->dc = nullptr;
    window->hwnd = nullptr;
    // If this fails, result is destroyed on return, and its destructor deletes the context,
    // releases the DC and destroys the window.
    if (!result->MakeCurrent())
    {
        SetError(error, "wglMakeCurrent failed");
        return nullptr;
    }
    return result;
}

HostContext::~HostContext()
{
    HWND hwnd = static_cast<HWND>(window_);
    if (context_)
    {
        if (wglGetCurrentContext() == static_cast<HGLRC>(context_)) ReleaseCurrent();
        wglDeleteContext(static_cast<HGLRC>(context_));
    }
    // ReleaseDC needs the window the DC came from, so it runs before DestroyWindow.
    if (display_) ReleaseDC(hwnd, static_cast<HDC>(display_));
    if (hwnd) DestroyWindow(hwnd);
}

bool HostContext::MakeCurrent()
{
    return wglMakeCurrent(static_cast<HDC>(display_), static_cast<HGLRC>(context_)) == TRUE;
}

void HostContext::ReleaseCurrent()
{
    // Releases whatever context this thread has current, not only this object's.
    wglMakeCurrent(nullptr, nullptr);
}

} // namespace standin

#endif
