// The Windows side of the platform pieces the font scan and the logo watcher
// stand on: folder listing with backslashes, the WINDIR / LOCALAPPDATA font
// folders, and file stamps through _wstat64 on UTF-8 or ANSI paths, with the
// hostile cases (unlistable folders, paths past MAX_PATH, bytes that are no
// valid text).

#include "platform/Directory.h"
#include "platform/FileStamp.h"
#include "platform/FontFolders.h"
#include "text/FontCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <windows.h>

namespace
{

namespace fs = std::filesystem;

class ScratchFolder
{
public:
    ScratchFolder()
        : path_(fs::temp_directory_path() /
                ("nuv_platform_" + std::to_string(std::random_device{}())))
    {
        fs::create_directories(path_);
    }
    ~ScratchFolder() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// The path in the form the system's narrow calls use (the ANSI code page), as
// the font scan and the environment hand them over.
std::string Ansi(const fs::path& path)
{
    const std::wstring& wide = path.native();
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string narrow(std::size_t(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), int(wide.size()), narrow.data(), n, nullptr,
                        nullptr);
    return narrow;
}

std::string Utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::int64_t ExpectedStamp(const fs::path& path)
{
    struct _stat64 st;
    if (_wstat64(path.c_str(), &st) != 0) return -1;
    return std::int64_t(st.st_mtime) * 1000003 + std::int64_t(st.st_size) + 1;
}

class EnvGuard
{
public:
    explicit EnvGuard(const char* name) : name_(name)
    {
        if (const char* v = std::getenv(name)) old_ = v, had_ = true;
    }
    ~EnvGuard() { Set(name_, had_ ? old_.c_str() : nullptr); }

    // An empty value removes the variable, as the C runtime does on Windows.
    static void Set(const char* name, const char* value) { _putenv_s(name, value ? value : ""); }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(PlatformFilesWindows, ListsFilesAndFoldersWithBackslashes)
{
    ScratchFolder dir;
    std::ofstream(dir.Path() / "a.ttf") << "x";
    fs::create_directories(dir.Path() / "sub");

    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::ListDirectory(Ansi(dir.Path()), entries));
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 2u); // no "." or ".."
    EXPECT_EQ(entries[0].name, "a.ttf");
    EXPECT_FALSE(entries[0].isDirectory);
    EXPECT_EQ(entries[1].name, "sub");
    EXPECT_TRUE(entries[1].isDirectory);
    EXPECT_EQ(platform::JoinPath("C:\\Fonts", "a.ttf"), "C:\\Fonts\\a.ttf");

    // A folder that cannot be listed, missing or past MAX_PATH, gives nothing.
    const std::string tooLong = Ansi(dir.Path()) + "\\" + std::string(300, 'f');
    for (const std::string& folder : {Ansi(dir.Path() / "missing"), tooLong})
    {
        entries.push_back({"stale", false});
        EXPECT_FALSE(platform::ListDirectory(folder, entries)) << folder;
        EXPECT_TRUE(entries.empty());
    }
}

TEST(PlatformFilesWindows, FontFoldersFollowWindirAndLocalAppData)
{
    EnvGuard windir("WINDIR"), local("LOCALAPPDATA");
    struct Case
    {
        const char* windir;
        const char* local;
        std::vector<std::string> expected;
    } cases[] = {
        {"D:\\Win",
         "C:\\Users\\vj\\AppData\\Local",
         {"D:\\Win\\Fonts", "C:\\Users\\vj\\AppData\\Local\\Microsoft\\Windows\\Fonts"}},
        {nullptr, nullptr, {"C:\\Windows\\Fonts"}},
    };
    for (const Case& c : cases)
    {
        EnvGuard::Set("WINDIR", c.windir);
        EnvGuard::Set("LOCALAPPDATA", c.local);
        EXPECT_EQ(platform::FontFolders(), c.expected) << (c.windir ? c.windir : "(no WINDIR)");
    }
}

TEST(PlatformFilesWindows, UnlistableFontFoldersLeaveTheBuiltInFonts)
{
    ScratchFolder dir;
    EnvGuard windir("WINDIR"), local("LOCALAPPDATA");
    EnvGuard::Set("WINDIR", Ansi(dir.Path() / "missing").c_str());
    EnvGuard::Set("LOCALAPPDATA", (Ansi(dir.Path()) + "\\" + std::string(300, 'l')).c_str());
    EXPECT_EQ(nuv::text::BuildFontCatalogue(platform::FontFolders()).size(), 9u);
}

TEST(PlatformFilesWindows, FileStampReadsUtf8AndAnsiPaths)
{
    ScratchFolder dir;
    const fs::path file = dir.Path() / L"logo-\u00e9t\u00e9.png";
    std::ofstream(file, std::ios::binary) << "12345";
    const std::int64_t expected = ExpectedStamp(file);
    ASSERT_GT(expected, 0);

    EXPECT_EQ(platform::FileStamp(Utf8(file)), expected);
    // In the ANSI code page the accents are bytes that are no valid UTF-8, so
    // the stamp falls back to the code page.
    EXPECT_EQ(platform::FileStamp(Ansi(file)), expected);

    std::ofstream(file, std::ios::binary | std::ios::app) << "6";
    EXPECT_EQ(platform::FileStamp(Utf8(file)), ExpectedStamp(file));
    EXPECT_NE(platform::FileStamp(Utf8(file)), expected);
}

TEST(PlatformFilesWindows, FileStampOfAnUnusablePathIsZero)
{
    ScratchFolder dir;
    const std::string folder = Utf8(dir.Path());
    const std::string cases[] = {
        "",
        folder + "\\none.png",
        folder + "\\\xff\xfe\x80.png",                  // neither UTF-8 nor an existing file
        folder + "\\" + std::string(300, 'x') + ".png", // past MAX_PATH
        std::string("C:\\nul\x01\x02"),
    };
    for (const std::string& path : cases)
        EXPECT_EQ(platform::FileStamp(path), 0) << path.size() << " bytes";
}

} // namespace
