#pragma once
// Opening and reading files named by the user (a logo picked in the host, a
// log in a brand folder). Paths are UTF-8; on Windows a path that is not valid
// UTF-8 is taken in the ANSI code page, the form the environment gives, and
// every path goes through the wide-character file functions so that names
// outside the code page work.
//
// Any thread; no state is kept between calls.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace platform
{

#if defined(_WIN32)
// UTF-16 for the wide-character file functions: UTF-8 when the text is valid
// UTF-8, else the ANSI code page. Empty for an empty text.
std::wstring WidenPath(const std::string& text);
#endif

// fopen with a path as above. Null when the file cannot be opened. The caller
// closes the stream with fclose.
std::FILE* OpenFile(const std::string& path, const char* mode);

// Makes the folder and any missing folders above it (a path as above; a
// trailing separator is allowed). True when the folder exists afterwards.
bool MakeFolders(const std::string& folder);

// Why ReadFileBytes gave nothing.
enum class ReadResult
{
    Ok,
    CannotOpen, // missing, no access, or not a regular file
    Empty,      // 0 bytes
    TooLarge,   // maxBytes or more
    ShortRead,  // fewer bytes than the file's size could be read
};

// Reads a whole regular file into `out` when it holds 1 to maxBytes − 1
// bytes; otherwise `out` is left empty. Anything but a regular file (a
// folder, a pipe, a device) is refused without being opened for reading, so a
// path to a pipe cannot block the caller.
ReadResult ReadFileBytes(const std::string& path, std::size_t maxBytes,
                         std::vector<unsigned char>& out);

} // namespace platform
