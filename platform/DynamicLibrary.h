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
// path: UTF-8, of any length (on Windows a path past the 260-character limit
// is loaded by its extended-length form). On Windows no dialog box is shown
// for a damaged file.
void* OpenLibrary(const std::string& path, std::string* error = nullptr);
// Null when the library does not export the name.
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);

// The file name ending of a loadable module: ".dll", ".bundle" or ".so".
const char* LibrarySuffix();

} // namespace platform
