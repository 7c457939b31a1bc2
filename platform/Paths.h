#pragma once
// File-system paths from the UTF-8 text the tools and the module pass around.
// On Windows a narrow std::filesystem::path is read in the ANSI code page and
// the file functions stop at 260 characters; these helpers give a path that
// names exactly the file the UTF-8 text names, at any length.
//
// Any thread; no state is kept.

#include <filesystem>
#include <string>

namespace platform
{

// utf8: a path as the user gave it (relative or absolute).
//   Windows: decoded as UTF-8 (the ANSI code page when it is not valid
//            UTF-8); a path too long for the plain file functions is made
//            absolute and given the "\\?\" prefix that lifts the limit.
//   elsewhere: the bytes as they are.
std::filesystem::path PathFromUtf8(const std::string& utf8);

// The path as UTF-8 text, for messages and for handing on to other calls
// that take UTF-8. An extended-length prefix is left out.
std::string Utf8FromPath(const std::filesystem::path& path);

// The folder that holds the running executable (UTF-8), or empty when the
// system does not say.
std::string ExecutableDirectory();

} // namespace platform
