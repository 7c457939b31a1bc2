#pragma once
// The folders where the system and the user keep installed fonts, for the
// font catalogue's one-time scan. Call from any thread; reads the environment
// each time and keeps nothing.

#include <string>
#include <vector>

namespace platform
{

// In scan order, with no separator at the end. Folders are listed whether or
// not they exist (the scan skips what it cannot open); a folder that depends
// on an unset environment variable is left out.
//   Windows: %WINDIR%\Fonts (C:\Windows\Fonts when WINDIR is unset), then
//            %LOCALAPPDATA%\Microsoft\Windows\Fonts.
//   macOS:   /System/Library/Fonts, /Library/Fonts, ~/Library/Fonts.
//   Linux and other POSIX systems: /usr/share/fonts, /usr/local/share/fonts,
//            $XDG_DATA_HOME/fonts (~/.local/share/fonts when unset), ~/.fonts.
std::vector<std::string> FontFolders();

} // namespace platform
