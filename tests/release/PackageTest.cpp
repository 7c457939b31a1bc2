// The release a VJ downloads: scripts/package.sh makes a zip named after the
// plug-in version hosts are told, and it unpacks to a module a host can load,
// with the licence texts beside it.

#include "tools/host/Module.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace
{

namespace fs = std::filesystem;

// What a command prints on its standard output.
std::string Output(const std::string& command)
{
    // Reads the pipe in 4096-byte chunks until fread returns 0. If popen fails, the result is
    // simply empty, so a caller's search finds nothing rather than reporting an error.
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r"))
    {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof(buf), p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Reads the whole file as raw characters. A file that cannot be opened gives an empty string.
std::string ReadText(const fs::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Holds the first place the pattern occurs. When nothing matches the result is empty, so callers
// check empty() before reading its groups.
std::smatch FirstMatch(const std::string& text, const std::regex& pattern)
{
    std::smatch m;
    std::regex_search(text, m, pattern);
    return m;
}

// The package folder is named from the project version and platform. For example, version 1.2 on
// platform linux gives NuvBrindlecast-1.2-linux.zip, and that zip is expected to unpack to a
// folder with the same name minus .zip.
const std::string kZipName =
    std::string("NuvBrindlecast-") + NUV_PROJECT_VERSION + "-" + NUV_PLATFORM + ".zip";

TEST(Release, TheProjectVersionIsThePluginVersionHostsSee)
{
    std::string error;
    // Loads the built module rather than the packaged one. Its major and minor, joined with a dot,
    // must equal the project version string exactly: 1 and 3 give 1.3.
    auto module = standin::Module::Load(NUV_MAIN_MODULE, &error);
    ASSERT_TRUE(module) << error;
    const standin::PluginExtendedInfoRecord* info = module->ExtendedInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::to_string(info->major) + "." + std::to_string(info->minor), NUV_PROJECT_VERSION);
}

TEST(Release, TheZipUnpacksToALoadableModuleWithItsLicences)
{
    // Starts from an empty working folder, so files left by an earlier run cannot satisfy the
    // existence checks below.
    const fs::path work = fs::path(testing::TempDir()) / "nuv_release_test";
    fs::remove_all(work);
    fs::create_directories(work / "unpacked");
    // A sanitizer build's module is far over the release's size limit.
    const std::string limit = NUV_SANITIZED ? "MAX_MODULE_BYTES=0 " : "";
    // The paths are single-quoted for the shell, and all script output goes to package.log so a
    // failing run can be read afterwards.
    const std::string pack = limit + "BUILD_DIR='" NUV_BUILD_DIR "' OUT_DIR='" + work.string() +
                             "' bash '" NUV_SOURCE_DIR "/scripts/package.sh' > '" +
                             (work / "package.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(pack.c_str()), 0) << "see " << (work / "package.log");
    const fs::path zip = work / kZipName;
    ASSERT_TRUE(fs::exists(zip)) << zip;
    const std::string unpack =
        "unzip -q '" + zip.string() + "' -d '" + (work / "unpacked").string() + "'";
    ASSERT_EQ(std::system(unpack.c_str()), 0);

    // stem() drops the .zip, so the zip must hold one top folder named like the zip itself.
    const fs::path root = work / "unpacked" / fs::path(kZipName).stem();
    EXPECT_TRUE(fs::exists(root / "INSTALL.txt"));
    EXPECT_TRUE(fs::exists(root / "LICENSE.txt"));
    for (const char* licence :
         {"OFL-Anton.txt", "OFL-ArchivoBlack.txt", "OFL-BeVietnamPro.txt", "OFL-BebasNeue.txt",
          "OFL-Oswald.txt", "OFL-PressStart2P.txt", "OFL-ShareTechMono.txt", "OFL-VT323.txt",
          "GLEW.txt", "stb.txt", "Apache-2.0.txt", "NOTICE-selfie-segmentation.txt"})
        EXPECT_TRUE(fs::exists(root / "licenses" / licence)) << licence;

#if defined(__linux__)
    // Stripped, at most 4 MB, naming its debug information, which is built
    // beside the zip and not in it.
    const fs::path so = root / "NuvBrindlecast.so";
    // Sanitizer builds are packed with MAX_MODULE_BYTES=0, so only builds without sanitizers are
    // held to the 4 MiB limit here.
    if (!NUV_SANITIZED)
    {
        EXPECT_LE(fs::file_size(so), 4u * 1024 * 1024);
    }
    // objdump -h lists section headers. The shipped module must lack .debug_info but carry
    // .gnu_debuglink, and the separate .debug file in the -debug folder beside the zip must hold
    // the .debug_info.
    const std::string sections = Output("objdump -h '" + so.string() + "'");
    EXPECT_EQ(sections.find(".debug_info"), std::string::npos) << "debug information in the zip";
    EXPECT_NE(sections.find(".gnu_debuglink"), std::string::npos);
    const fs::path debug =
        work / (fs::path(kZipName).stem().string() + "-debug") / "NuvBrindlecast.so.debug";
    ASSERT_TRUE(fs::exists(debug)) << debug;
    EXPECT_NE(Output("objdump -h '" + debug.string() + "'").find(".debug_info"), std::string::npos);

    // The install note names the newest glibc the module asks for, or a
    // newer one.
    const std::string note = ReadText(root / "INSTALL.txt");
    const std::smatch stated = FirstMatch(note, std::regex(R"(glibc (\d+)\.(\d+))"));
    ASSERT_FALSE(stated.empty()) << note;
    // Walks every GLIBC_x.y reference in the dynamic symbol table and keeps the highest, comparing
    // major first and then minor. For example, 2.17, 2.34 and 2.28 leave 2.34.
    int major = 0, minor = 0;
    const std::string symbols = Output("objdump -T '" + so.string() + "'");
    const std::regex version(R"(GLIBC_(\d+)\.(\d+))");
    for (auto it = std::sregex_iterator(symbols.begin(), symbols.end(), version);
         it != std::sregex_iterator(); ++it)
    {
        const int a = std::stoi((*it)[1]), b = std::stoi((*it)[2]);
        if (a > major || (a == major && b > minor)) major = a, minor = b;
    }
    // A major of zero means no glibc reference was found, which would leave nothing to compare the
    // note against.
    ASSERT_GT(major, 0) << symbols;
    const int saidMajor = std::stoi(stated[1]), saidMinor = std::stoi(stated[2]);
    // The stated version passes when it is equal to or newer than the one required: against 2.34,
    // a note saying 2.35 or 2.34 passes and 2.33 fails.
    EXPECT_TRUE(saidMajor > major || (saidMajor == major && saidMinor >= minor))
        << "the module needs glibc " << major << "." << minor << ", the note says " << stated.str();
#endif

    std::string error;
    // The unpacked module itself must load, name itself and expose at least one parameter.
    auto module = standin::Module::Load((root / "NuvBrindlecast.so").c_str(), &error);
    ASSERT_TRUE(module) << error;
    const standin::PluginInfoRecord* info = module->Info();
    ASSERT_NE(info, nullptr);
    // Comparing 16 bytes covers the 15 characters of the name plus one more byte, which must be
    // the terminator, so a longer name fails.
    EXPECT_EQ(std::strncmp(info->name, "Nuv Brindlecast", 16), 0);
    EXPECT_GT(module->ParamCount().value_or(0), 0u);
    // The module is released before the folder holding its file is removed.
    module.reset();
    fs::remove_all(work);
}

} // namespace
