// The brand layer's platform pieces on Windows: the brand folders from the
// shell and the environment, and file reads through the wide-character calls
// on UTF-8 and ANSI paths, with the hostile cases (names that are no valid
// text, paths past MAX_PATH).

#include "platform/BrandFolders.h"
#include "platform/FileAccess.h"
#include "platform/LocalTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <windows.h>

namespace
{

namespace fs = std::filesystem;

class EnvGuard
{
public:
    explicit EnvGuard(const char* name) : name_(name)
    {
        if (const char* v = std::getenv(name)) old_ = v, had_ = true;
    }
    ~EnvGuard() { Set(had_ ? old_.c_str() : nullptr); }
    // An empty value removes the variable, as the C runtime does on Windows.
    void Set(const char* value) { _putenv_s(name_, value ? value : ""); }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

std::string Narrow(const fs::path& path, UINT codePage)
{
    const std::wstring& wide = path.native();
    const int n = WideCharToMultiByte(codePage, 0, wide.c_str(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string narrow(std::size_t(std::max(n, 0)), '\0');
    WideCharToMultiByte(codePage, 0, wide.c_str(), int(wide.size()), narrow.data(), n, nullptr,
                        nullptr);
    return narrow;
}

TEST(BrandFoldersWindows, ShellDocumentsThenOneDriveUserProfileAndPublic)
{
    EnvGuard oneDrive("OneDrive"), profile("USERPROFILE"), publicFolder("PUBLIC");
    oneDrive.Set("D:\\OneDrive");
    profile.Set("C:\\Users\\vj");
    publicFolder.Set("C:\\Users\\Public");
    const std::vector<std::string> folders = platform::ReadBrandFolders();
    // Wine's shell answers with the prefix's documents folder.
    ASSERT_EQ(folders.size(), 4u);
    const std::string& documents = folders[0];
    EXPECT_EQ(documents.substr(1, 2), ":\\") << documents;
    EXPECT_EQ(documents.substr(documents.size() - 7), "\\NuvFX\\") << documents;
    EXPECT_EQ(folders[1], "D:\\OneDrive\\Documents\\NuvFX\\");
    EXPECT_EQ(folders[2], "C:\\Users\\vj\\Documents\\NuvFX\\");
    EXPECT_EQ(folders[3], "C:\\Users\\Public\\Documents\\NuvFX\\");

    // Unset or empty variables are left out; the shell's folder stays.
    oneDrive.Set(nullptr);
    publicFolder.Set(nullptr);
    EXPECT_EQ(platform::ReadBrandFolders(),
              (std::vector<std::string>{documents, "C:\\Users\\vj\\Documents\\NuvFX\\"}));
    EXPECT_FALSE(platform::BrandFolders().empty());
}

TEST(BrandPlatformWindows, ReadsUtf8AndAnsiPathsAndRefusesWhatIsNoFile)
{
    const fs::path dir =
        fs::temp_directory_path() / ("nuv_brand_read_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "folder");
    const fs::path logo = dir / L"Logo \u00e9t\u00e9.png";
    std::ofstream(logo, std::ios::binary) << "123456789";
    std::ofstream(dir / "empty");

    using platform::ReadResult;
    const std::string utf8 = Narrow(logo, CP_UTF8);
    const std::string ansi = Narrow(logo, CP_ACP); // the accents are no valid UTF-8 here
    const std::string folder = Narrow(dir, CP_UTF8);
    struct Case
    {
        std::string path;
        ReadResult result;
        std::size_t size;
    } cases[] = {
        {utf8, ReadResult::Ok, 9},
        {ansi, ReadResult::Ok, 9},
        {Narrow(dir / "empty", CP_UTF8), ReadResult::Empty, 0},
        {Narrow(dir / "folder", CP_UTF8), ReadResult::CannotOpen, 0},
        {folder + "\\missing.png", ReadResult::CannotOpen, 0},
        {folder + "\\\xff\xfe\x80.png", ReadResult::CannotOpen, 0},
        {folder + "\\" + std::string(300, 'x') + ".png", ReadResult::CannotOpen, 0},
        {"", ReadResult::CannotOpen, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> bytes{1, 2, 3};
        EXPECT_EQ(platform::ReadFileBytes(c.path, 10, bytes), c.result) << c.path;
        EXPECT_EQ(bytes.size(), c.size) << c.path;
    }
    std::vector<unsigned char> bytes;
    EXPECT_EQ(platform::ReadFileBytes(utf8, 9, bytes), ReadResult::TooLarge);

    std::FILE* file = platform::OpenFile(folder + "\\perf \xc3\xa9.log", "ab");
    ASSERT_TRUE(file);
    std::fputs("line\n", file);
    std::fclose(file);
    EXPECT_EQ(fs::file_size(dir / L"perf \u00e9.log"), 5u);
    EXPECT_EQ(platform::OpenFile(folder + "\\" + std::string(300, 'y') + ".log", "ab"), nullptr);
    fs::remove_all(dir);
}

TEST(BrandPlatformWindows, LocalCalendarTime)
{
    std::tm now{};
    ASSERT_TRUE(platform::LocalCalendarTime(now));
    EXPECT_GE(now.tm_year, 120); // 2020 or later
    EXPECT_GE(now.tm_mday, 1);
}

} // namespace
