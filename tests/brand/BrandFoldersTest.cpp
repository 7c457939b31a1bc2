// The platform pieces the brand layer stands on. Where the brand folders come
// from on a Linux desktop (the documents folder of user-dirs.dirs or
// ~/Documents, then ~/Documents, each + "NuvFX/"), and reading a user-named
// file whole with a size limit.

#include "platform/BrandFolders.h"
#include "platform/FileAccess.h"
#include "platform/LocalTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>

namespace
{

namespace fs = std::filesystem;

// Saves the variable's value at construction and on destruction puts it back, or removes it if it
// was unset, so each test leaves the process environment as it found it even when an assertion
// ends the test early.
class EnvGuard
{
public:
    explicit EnvGuard(const char* name) : name_(name)
    {
        if (const char* v = std::getenv(name)) old_ = v, had_ = true;
    }
    ~EnvGuard()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    // A null value removes the variable; any other value replaces it.
    void Set(const char* value) { value ? setenv(name_, value, 1) : unsetenv(name_); }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(BrandFolders, FollowUserDirsAndHome)
{
    // The random suffix keeps this run's scratch folder apart from other runs and from folders
    // left behind by earlier ones.
    const fs::path config =
        fs::temp_directory_path() / ("nuv_brand_dirs_" + std::to_string(std::random_device{}()));
    fs::create_directories(config);
    EnvGuard home("HOME"), xdg("XDG_CONFIG_HOME");

    struct Case
    {
        const char* what;
        const char* home;
        bool xdgConfig;       // XDG_CONFIG_HOME points at the scratch folder
        const char* userDirs; // contents of user-dirs.dirs, null for no file
        // Expected order: the settings file's documents folder first, then the ~/Documents
        // fallback; without HOME, only an absolute settings value is left, and a $HOME value
        // yields nothing.
        std::vector<std::string> expected;
    } cases[] = {
        {"no settings file",
         "/home/vj",
         true,
         nullptr,
         {"/home/vj/Documents/NuvFX/", "/home/vj/Documents/NuvFX/"}},
        {"$HOME expanded",
         "/home/vj",
         true,
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         {"/home/vj/Dokumente/NuvFX/", "/home/vj/Documents/NuvFX/"}},
        {"absolute, escaped, trailing slash",
         "/home/vj",
         true,
         "XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"/\"\n",
         {"/data/My \"Docs\"/NuvFX/", "/home/vj/Documents/NuvFX/"}},
        {"the last line wins",
         "/home/vj",
         true,
         "XDG_DOCUMENTS_DIR=\"$HOME/a\"\n  XDG_DOCUMENTS_DIR=\"${HOME}/b\"\n",
         {"/home/vj/b/NuvFX/", "/home/vj/Documents/NuvFX/"}},
        {"relative value ignored",
         "/home/vj",
         true,
         "XDG_DOCUMENTS_DIR=\"Documents\"\n",
         {"/home/vj/Documents/NuvFX/", "/home/vj/Documents/NuvFX/"}},
        {"no HOME, absolute value",
         nullptr,
         true,
         "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n",
         {"/srv/docs/NuvFX/"}},
        {"no HOME, $HOME value", nullptr, true, "XDG_DOCUMENTS_DIR=\"$HOME/docs\"\n", {}},
        {"no HOME, no settings", nullptr, false, nullptr, {}},
        {"empty HOME counts as none", "", false, nullptr, {}},
    };
    for (const Case& c : cases)
    {
        home.Set(c.home);
        xdg.Set(c.xdgConfig ? config.c_str() : nullptr);
        // The settings file is removed before each case, so one case's file never reaches the next
        // and a null userDirs really means no file.
        fs::remove(config / "user-dirs.dirs");
        if (c.userDirs) std::ofstream(config / "user-dirs.dirs") << c.userDirs;
        EXPECT_EQ(platform::ReadBrandFolders(), c.expected) << c.what;
    }

    // ~/.config is the default place of the settings file.
    home.Set(config.c_str());
    // With XDG_CONFIG_HOME unset, the reader falls back to HOME/.config; HOME is the scratch
    // folder here, so both answers land under it.
    xdg.Set(nullptr);
    fs::create_directories(config / ".config");
    std::ofstream(config / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/D\"\n";
    EXPECT_EQ(platform::ReadBrandFolders(),
              (std::vector<std::string>{config.string() + "/D/NuvFX/",
                                        config.string() + "/Documents/NuvFX/"}));
    fs::remove_all(config);
}

// Whatever the first call answers is kept for the process, so changing HOME afterwards returns the
// same list.
TEST(BrandFolders, KeptForTheProcessOnceFound)
{
    EnvGuard home("HOME"), xdg("XDG_CONFIG_HOME");
    xdg.Set(nullptr);
    home.Set("/nonexistent-first");
    const std::vector<std::string> first = platform::BrandFolders();
    ASSERT_FALSE(first.empty());
    // Every folder ends in '/', so a file name can be appended directly.
    for (const std::string& folder : first) EXPECT_EQ(folder.back(), '/');
    home.Set("/nonexistent-second");
    EXPECT_EQ(platform::BrandFolders(), first);
}

TEST(BrandPlatform, ReadsWholeRegularFilesWithinTheLimit)
{
    const fs::path dir =
        fs::temp_directory_path() / ("nuv_brand_read_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "empty");
    std::ofstream(dir / "nine") << "123456789";
    std::ofstream(dir / "ten") << "1234567890";
    // The named pipe is a path that exists but is no regular file, and it must be refused as
    // CannotOpen, as the folder is.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);

    using platform::ReadResult;
    struct Case
    {
        const char* name;
        ReadResult result;
        std::size_t size;
    } cases[] = {
        {"nine", ReadResult::Ok, 9},           {"ten", ReadResult::TooLarge, 0},
        {"empty", ReadResult::Empty, 0},       {"missing", ReadResult::CannotOpen, 0},
        {"folder", ReadResult::CannotOpen, 0}, {"pipe", ReadResult::CannotOpen, 0},
    };
    for (const Case& c : cases)
    {
        // The vector starts non-empty so that each case checks the result replaces old contents:
        // every failure leaves it empty.
        std::vector<unsigned char> bytes{1, 2, 3};
        EXPECT_EQ(platform::ReadFileBytes((dir / c.name).string(), 10, bytes), c.result) << c.name;
        EXPECT_EQ(bytes.size(), c.size) << c.name;
    }
    std::vector<unsigned char> bytes;
    ASSERT_EQ(platform::ReadFileBytes((dir / "nine").string(), 10, bytes), ReadResult::Ok);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "123456789");
    // An empty path fails to open and does not count as a missing name.
    EXPECT_EQ(platform::ReadFileBytes("", 10, bytes), ReadResult::CannotOpen);

    // OpenFile hands the mode through; "ab" creates the log, and one five-byte line gives a
    // five-byte file.
    std::FILE* file = platform::OpenFile((dir / "log").string(), "ab");
    ASSERT_TRUE(file);
    std::fputs("line\n", file);
    std::fclose(file);
    EXPECT_EQ(fs::file_size(dir / "log"), 5u);
    fs::remove_all(dir);
}

TEST(BrandPlatform, LocalCalendarTime)
{
    std::tm now{};
    // Only checks that a plausible local date is filled in, since the real clock cannot be pinned.
    ASSERT_TRUE(platform::LocalCalendarTime(now));
    EXPECT_GE(now.tm_year, 120); // 2020 or later
    EXPECT_GE(now.tm_mday, 1);
}

} // namespace
