/*
 * Lists one folder with FindFirstFileA on Windows and opendir/readdir elsewhere, skips the dot
 * entries, and joins paths with the matching separator. The POSIX listing calls JoinPath to stat
 * entries whose type readdir does not settle, so both functions rely on the same separator.
 */
#include "platform/Directory.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace platform
{

namespace
{

// Matches exactly "." and ".."; names such as ".git" or "..x" are kept.
bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

#if defined(_WIN32)

bool ListDirectory(const std::string& folder, std::vector<DirectoryEntry>& out)
{
    out.clear();
    WIN32_FIND_DATAA data;
    // The \* pattern matches every entry. A missing or unreadable folder fails here and returns
    // false, with out already cleared.
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    do
    {
        if (IsDotOrDotDot(data.cFileName)) continue;
        out.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder + "\\" + name;
}

#else

bool ListDirectory(const std::string& folder, std::vector<DirectoryEntry>& out)
{
    out.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    while (const dirent* e = readdir(dir))
    {
        if (IsDotOrDotDot(e->d_name)) continue;
        DirectoryEntry entry{e->d_name, false};
        // Font folders are full of links into other packages' folders; d_type
        // says "link" (or nothing on some file systems), so ask stat.
        if (e->d_type == DT_DIR)
            entry.isDirectory = true;
        else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)
        {
            struct stat st;
            const std::string full = JoinPath(folder, entry.name);
            // A broken link or a failed stat counts as not a directory.
            entry.isDirectory = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        out.push_back(std::move(entry));
    }
    closedir(dir);
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

#endif

} // namespace platform
