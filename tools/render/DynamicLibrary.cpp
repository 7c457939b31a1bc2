/*
 * Opens a shared library from a path on Windows or POSIX, finds symbols in it, and closes it when
 * destroyed. Each object owns its one handle, and copies are not made by Open, which answers null
 * with a message when loading fails.
 */
#include "tools/render/DynamicLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <filesystem>

namespace ffglrender
{

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(const std::string& path, std::string* error)
{
    // A bare file name would make the loader search the system's library
    // path; the user meant the file in front of them.
    std::string full = path;
    std::error_code ec;
    // A path that does not exist is passed on as given, so the loader's own search still applies
    // to it.
    if (std::filesystem::exists(path, ec)) full = std::filesystem::absolute(path, ec).string();

    std::unique_ptr<DynamicLibrary> lib(new DynamicLibrary);
#if defined(_WIN32)
    lib->handle_ = LoadLibraryA(full.c_str());
    if (!lib->handle_)
    {
        if (error) *error = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return nullptr;
    }
#else
    // Clears any earlier error, so the dlerror after a failure reports this open.
    dlerror();
    // RTLD_NOW resolves every symbol at open time, so a missing one fails here rather than at its
    // first call; RTLD_LOCAL keeps this library's symbols from resolving those of libraries opened
    // later.
    lib->handle_ = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib->handle_)
    {
        const char* why = dlerror();
        if (error) *error = why ? why : "dlopen failed";
        return nullptr;
    }
#endif
    return lib;
}

DynamicLibrary::~DynamicLibrary()
{
    if (!handle_) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

void* DynamicLibrary::Symbol(const char* name) const
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    // Null when the name is not found.
    return dlsym(handle_, name);
#endif
}

} // namespace ffglrender
