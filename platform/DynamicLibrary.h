#pragma once
// Loading a shared library at run time and finding its exported functions.
// The stand-in host uses it to open FFGL modules the way a host does.
//
// Any thread; the handle is owned by the caller and given back with
// CloseLibrary. The library's symbols stay private to it (not added to the
// process's global namespace), and it stays mapped until the process ends
// even after CloseLibrary, as most hosts keep their plug-ins.

#include <string>

namespace platform
{

// Null on failure, with the system's reason in *error when given.
// path: UTF-8.
void* OpenLibrary(const std::string& path, std::string* error = nullptr);
// Null when the library does not export the name.
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);

} // namespace platform
