#include "platform/DynamicLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace platform
{

#if defined(_WIN32)

namespace
{

std::wstring Widen(const std::string& text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    if (!wide.empty()) wide.pop_back();
    return wide;
}

} // namespace

void* OpenLibrary(const std::string& path, std::string* error)
{
    HMODULE module = LoadLibraryW(Widen(path).c_str());
    if (!module && error)
    {
        char text[512] = {};
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       GetLastError(), 0, text, sizeof(text), nullptr);
        *error = text;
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

#endif

} // namespace platform
