#include "platform/BrandFolders.h"

#include <cstdlib>
#include <mutex>

#if defined(_WIN32)
#include <windows.h>
#elif !defined(__APPLE__)
#include <fstream>
#endif

namespace platform
{

namespace
{

// An unset or empty variable counts as absent: an empty base would turn a
// per-user folder into one at the root of the drive.
const char* Env(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] ? value : nullptr;
}

#if defined(_WIN32)

// The shell's documents folder, UTF-8; asked once per process (the shell may
// be slow to load, and the folder does not move while a host runs). Empty when
// shell32 or the function is missing or the call fails.
const std::string& ShellDocumentsFolder()
{
    static const std::string folder = []
    {
        using GetFolderPathW = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
        const int personalFolder = 5; // CSIDL_PERSONAL: the user's documents
        HMODULE shell = LoadLibraryA("shell32.dll");
        if (!shell) return std::string();
        std::string utf8;
        auto fn = reinterpret_cast<GetFolderPathW>(
            reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
        wchar_t path[260] = {};
        if (fn && SUCCEEDED(fn(nullptr, personalFolder, nullptr, 0, path)) && path[0])
        {
            const int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
            if (n > 1)
            {
                utf8.assign(size_t(n), '\0');
                WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8.data(), n, nullptr, nullptr);
                utf8.pop_back(); // the terminator
            }
        }
        FreeLibrary(shell);
        return utf8;
    }();
    return folder;
}

std::vector<std::string> Compose()
{
    std::vector<std::string> folders;
    const std::string& documents = ShellDocumentsFolder();
    if (!documents.empty()) folders.push_back(documents + "\\NuvFX\\");
    for (const char* name : {"OneDrive", "USERPROFILE", "PUBLIC"})
        if (const char* base = Env(name))
            folders.push_back(std::string(base) + "\\Documents\\NuvFX\\");
    return folders;
}

#elif defined(__APPLE__)

std::vector<std::string> Compose()
{
    std::vector<std::string> folders;
    if (const char* home = Env("HOME")) folders.push_back(std::string(home) + "/Documents/NuvFX/");
    return folders;
}

#else

// One value of user-dirs.dirs as the shell would read it: double quotes
// removed, backslash escapes undone, a leading $HOME (or ${HOME}) replaced.
// Only absolute results and $HOME-relative ones count, as the XDG rules say.
std::string XdgValue(const std::string& raw, const char* home)
{
    std::string value;
    bool quoted = false;
    for (std::size_t i = 0; i < raw.size(); ++i)
    {
        const char c = raw[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == '\\' && i + 1 < raw.size())
            value += raw[++i];
        else if (!quoted && (c == ' ' || c == '\t' || c == '#'))
            break;
        else
            value += c;
    }
    for (const char* prefix : {"${HOME}", "$HOME"})
    {
        const std::string p = prefix;
        if (value.compare(0, p.size(), p) == 0 &&
            (value.size() == p.size() || value[p.size()] == '/'))
            return home ? std::string(home) + value.substr(p.size()) : std::string();
    }
    return !value.empty() && value[0] == '/' ? value : std::string();
}

// The desktop's documents folder, no separator at the end; empty when
// neither user-dirs.dirs nor HOME tells.
std::string DocumentsFolder()
{
    const char* home = Env("HOME");
    std::string config;
    if (const char* xdg = Env("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        config = xdg;
    else if (home)
        config = std::string(home) + "/.config";

    std::string documents;
    if (!config.empty())
    {
        std::ifstream file(config + "/user-dirs.dirs");
        const std::string key = "XDG_DOCUMENTS_DIR=";
        for (std::string line; std::getline(file, line);)
        {
            const std::size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
            // Later lines win, as when the file is sourced by a shell.
            documents = XdgValue(line.substr(start + key.size()), home);
        }
    }
    if (documents.empty() && home) documents = std::string(home) + "/Documents";
    while (documents.size() > 1 && documents.back() == '/') documents.pop_back();
    return documents;
}

std::vector<std::string> Compose()
{
    std::vector<std::string> folders;
    const std::string documents = DocumentsFolder();
    if (!documents.empty()) folders.push_back(documents + (documents == "/" ? "" : "/") + "NuvFX/");
    if (const char* home = Env("HOME")) folders.push_back(std::string(home) + "/Documents/NuvFX/");
    return folders;
}

#endif

} // namespace

std::vector<std::string> ReadBrandFolders()
{
    return Compose();
}

std::vector<std::string> BrandFolders()
{
    static std::mutex lock;
    static std::vector<std::string> folders;
    std::lock_guard<std::mutex> guard(lock);
    if (folders.empty()) folders = Compose();
    return folders;
}

} // namespace platform
