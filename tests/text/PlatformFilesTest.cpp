// The platform pieces the font scan and the logo watcher stand on: folder
// listing, the font folder list and the file stamp.

#include "platform/Directory.h"
#include "platform/FileStamp.h"
#include "platform/FontFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>

namespace
{

namespace fs = std::filesystem;

// Each instance makes its own folder under the system temp folder, named by a random number so
// parallel or repeated runs do not share one, and the destructor removes it with everything
// written inside.
class ScratchFolder
{
public:
    ScratchFolder()
        : path_(fs::temp_directory_path() /
                ("nuv_platform_" + std::to_string(std::random_device{}())))
    {
        // create_directories also makes any missing parents and, in this overload, throws if the
        // folder cannot be made, so a test never runs without its folder.
        fs::create_directories(path_);
    }
    ~ScratchFolder() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

TEST(PlatformFiles, ListsFilesFoldersAndLinks)
{
    ScratchFolder dir;
    std::ofstream(dir.Path() / "a.ttf") << "x";
    fs::create_directories(dir.Path() / "sub");
    // The link points at a folder, and the test below expects ListDirectory to report it as a
    // folder, so the listing follows links when it tells folders from files.
    fs::create_directory_symlink(dir.Path() / "sub", dir.Path() / "link");

    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::ListDirectory(dir.Path().string(), entries));
    // The order of a listing is not fixed, so the entries are sorted by name before they are
    // compared by position.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 3u); // no "." or ".."
    EXPECT_EQ(entries[0].name, "a.ttf");
    EXPECT_FALSE(entries[0].isDirectory);
    EXPECT_EQ(entries[1].name, "link");
    EXPECT_TRUE(entries[1].isDirectory);
    EXPECT_EQ(entries[2].name, "sub");
    EXPECT_TRUE(entries[2].isDirectory);

    // The vector still holds the three entries from above, so this also proves that a failed
    // listing clears it rather than leaving old entries.
    EXPECT_FALSE(platform::ListDirectory((dir.Path() / "missing").string(), entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(platform::JoinPath("/a", "b"), "/a/b");
}

TEST(PlatformFiles, FileStampFollowsTimeAndSize)
{
    ScratchFolder dir;
    const std::string file = (dir.Path() / "logo.png").string();
    std::ofstream(file) << "12345";
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The stamp is mtime * 1000003 + size + 1: five bytes give mtime * 1000003 + 6, and the + 1
    // keeps an existing empty file off the 0 that a missing file gives.
    EXPECT_EQ(platform::FileStamp(file), std::int64_t(st.st_mtime) * 1000003 + 5 + 1);

    // The expected value reuses the first mtime, so only the one-byte size change is counted in
    // the new stamp.
    std::ofstream(file, std::ios::app) << "6";
    EXPECT_EQ(platform::FileStamp(file), std::int64_t(st.st_mtime) * 1000003 + 6 + 1);
    EXPECT_EQ(platform::FileStamp((dir.Path() / "none.png").string()), 0);
    EXPECT_EQ(platform::FileStamp(""), 0);
}

// Saves a variable's value and whether it was set at all, so the destructor can set it back or
// remove it.
class EnvGuard
{
public:
    explicit EnvGuard(const char* name) : name_(name)
    {
        // The value is copied at once because the pointer from getenv may not survive later setenv
        // calls.
        if (const char* v = std::getenv(name)) old_ = v, had_ = true;
    }
    ~EnvGuard()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(PlatformFiles, FontFoldersFollowHomeAndXdg)
{
    EnvGuard home("HOME"), xdg("XDG_DATA_HOME");
    struct Case
    {
        const char* home;
        const char* xdg;
        std::vector<std::string> expected;
    } cases[] = {
        {"/home/vj",
         nullptr,
         {"/usr/share/fonts", "/usr/local/share/fonts", "/home/vj/.local/share/fonts",
          "/home/vj/.fonts"}},
        {"/home/vj",
         "/data",
         {"/usr/share/fonts", "/usr/local/share/fonts", "/data/fonts", "/home/vj/.fonts"}},
        {"/home/vj",
         "relative", // ignored, as the XDG rules say
         {"/usr/share/fonts", "/usr/local/share/fonts", "/home/vj/.local/share/fonts",
          "/home/vj/.fonts"}},
        {nullptr, nullptr, {"/usr/share/fonts", "/usr/local/share/fonts"}},
        {"", "", {"/usr/share/fonts", "/usr/local/share/fonts"}},
    };
    for (const Case& c : cases)
    {
        // A null pointer removes the variable, which differs from the case that sets it to an
        // empty string; both must leave out every folder under the home folder.
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(platform::FontFolders(), c.expected)
            << (c.home ? c.home : "(no HOME)") << " " << (c.xdg ? c.xdg : "(no XDG)");
    }
}

} // namespace
