#include "platform/DynamicLibrary.h"

#if defined(_WIN32)
#include "platform/Paths.h"

#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace platform
{

#if defined(_WIN32)

void* OpenLibrary(const std::string& path, std::string* error)
{
    // A file that is not a DLL would otherwise stop the caller with a dialog
    // box; the failure is reported through *error instead.
    DWORD previousMode = 0;
    const BOOL modeSet =
        SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    // The altered search path finds a module's own DLLs beside it, as hosts
    // load plug-ins; it is defined for full paths only.
    // (A long path comes back from PathFromUtf8 full already, in the extended
    // form, which GetFullPathNameW must not be given.)
    std::wstring wide = PathFromUtf8(path).native();
    if (!wide.starts_with(L"\\\\?\\"))
    {
        const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
        std::wstring full(n, L'\0');
        const DWORD written = n ? GetFullPathNameW(wide.c_str(), n, full.data(), nullptr) : 0;
        if (written > 0 && written < n) wide = full.substr(0, written);
    }
    HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD why = GetLastError();
    if (modeSet) SetThreadErrorMode(previousMode, nullptr);
    if (!module && error)
    {
        char text[512] = {};
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, why, 0,
                       text, sizeof(text), nullptr);
        std::string message = text;
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                    message.back() == ' ' || message.back() == '.'))
            message.pop_back();
        // Some system texts keep the placeholder for the file's name.
        const size_t placeholder = message.find("%1");
        if (placeholder != std::string::npos) message.replace(placeholder, 2, "the file");
        *error = message.empty() ? "Windows error " + std::to_string(why)
                                 : message + " (Windows error " + std::to_string(why) + ")";
    }
    return module;
}

void* LibrarySymbol(void* library, const char* name)
{
    return library ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name))
                   : nullptr;
}

// Windows has no keep-mapped flag; the module is left loaded instead.
void CloseLibrary(void*) {}

const char* LibrarySuffix()
{
    return ".dll";
}

#else

void* OpenLibrary(const std::string& path, std::string* error)
{
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library && error)
    {
        const char* why = dlerror();
        *error = why ? why : "not a loadable library";
    }
    return library;
}

void* LibrarySymbol(void* library, const char* name)
{
    return library ? dlsym(library, name) : nullptr;
}

void CloseLibrary(void* library)
{
    if (library) dlclose(library);
}

const char* LibrarySuffix()
{
#if defined(__APPLE__)
    return ".bundle";
#else
    return ".so";
#endif
}

#endif

} // namespace platform
