#include "platform/FontFolders.h"

#include <cstdlib>

namespace platform
{

namespace
{

// An unset or empty variable counts as absent: an empty base would turn a
// per-user folder into one at the root of the file system.
const char* Env(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] ? value : nullptr;
}

} // namespace

std::vector<std::string> FontFolders()
{
    std::vector<std::string> folders;
#if defined(_WIN32)
    const char* windir = Env("WINDIR");
    folders.push_back(std::string(windir ? windir : "C:\\Windows") + "\\Fonts");
    if (const char* local = Env("LOCALAPPDATA"))
        folders.push_back(std::string(local) + "\\Microsoft\\Windows\\Fonts");
#elif defined(__APPLE__)
    folders.push_back("/System/Library/Fonts");
    folders.push_back("/Library/Fonts");
    if (const char* home = Env("HOME")) folders.push_back(std::string(home) + "/Library/Fonts");
#else
    folders.push_back("/usr/share/fonts");
    folders.push_back("/usr/local/share/fonts");
    const char* home = Env("HOME");
    // The XDG rules say a relative XDG_DATA_HOME is to be ignored.
    const char* data = Env("XDG_DATA_HOME");
    if (data && data[0] == '/')
        folders.push_back(std::string(data) + "/fonts");
    else if (home)
        folders.push_back(std::string(home) + "/.local/share/fonts");
    if (home) folders.push_back(std::string(home) + "/.fonts");
#endif
    return folders;
}

} // namespace platform
