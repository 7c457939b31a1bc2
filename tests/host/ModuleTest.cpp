// What a host sees of the module file before it calls anything: the export
// list, the libraries it pulls in, the description records, load errors.

#include "ElfSymbols.h"
#include "HostTestEnv.h"

#include <algorithm>
#include <cstring>

namespace
{

using hosttest::LoadModule;

// Runs the same check on both module files. The reader's export names are sorted first, so the
// comparison ignores the order the file lists them in, and it fails on any extra or missing name.
// Sorting is by byte value, which puts "SetLogCallback" before "plugMain" because 'S' (83) is
// below 'p' (112). Any needed library whose name contains GLEW fails the check.
TEST(ModuleFile, ExportsExactlyTheTwoEntryPointsAndNoGlew)
{
    for (const char* path : {hosttest::MainModulePath(), hosttest::KindsModulePath()})
    {
        SCOPED_TRACE(path);
        testelf::DynamicInfo info;
        std::string error;
        ASSERT_TRUE(testelf::ReadDynamicInfo(path, info, &error)) << error;
        std::sort(info.definedSymbols.begin(), info.definedSymbols.end());
        EXPECT_EQ(info.definedSymbols, (std::vector<std::string>{"SetLogCallback", "plugMain"}));
        for (const std::string& library : info.needed)
            EXPECT_EQ(library.find("GLEW"), std::string::npos) << library;
    }
}

// Each case pairs a path with a substring the error must contain. The search is by substring, so
// the message may carry more, such as the path. The first path does not exist and the second names
// a file that is not a loadable library, and the two must give different texts.
TEST(ModuleFile, LoadFailuresSayWhatIsWrong)
{
    struct Case
    {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
#if defined(_WIN32)
        {"C:\\nonexistent\\NoSuch.dll", "no such file"},
        {NUV_NOT_A_LIBRARY, "cannot load FFGL module"},
#else
        {"/nonexistent/NoSuch.so", "no such file"},
        {"/etc/hostname", "cannot load FFGL module"},
#endif
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_EQ(standin::Module::Load(c.path, &error), nullptr) << c.path;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.path << ": " << error;
    }
}

// A system library that is not a module: the refusal must name the missing entry point rather than
// report a load failure.
TEST(ModuleFile, ALibraryWithoutPlugMainIsRefused)
{
    std::string error;
#if defined(_WIN32)
    const char* library = "C:\\windows\\system32\\version.dll";
#else
    const char* library = "/lib/x86_64-linux-gnu/libm.so.6";
#endif
    EXPECT_EQ(standin::Module::Load(library, &error), nullptr);
    EXPECT_NE(error.find("does not export plugMain"), std::string::npos) << error;
}

TEST(Description, BasicRecordBytes)
{
    auto module = LoadModule(hosttest::MainModulePath());
    ASSERT_TRUE(module);
    const standin::PluginInfoRecord* info = module->Info();
    ASSERT_NE(info, nullptr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(info);
    EXPECT_EQ(info->apiMajor, 2u);
    EXPECT_EQ(info->apiMinor, 1u);
    // Raw offsets pin the record's layout: the 4-byte id starts at byte 8 and the name at byte 12,
    // so the API version fields fill bytes 0 to 7.
    EXPECT_EQ(std::memcmp(bytes + 8, "K9Q2", 4), 0);
    // The literal is 15 characters plus its explicit "\0", exactly the 16 bytes compared, so the
    // name fills its field with one terminator.
    EXPECT_EQ(std::memcmp(bytes + 12, "Nuv Brindlecast\0", 16), 0);
    EXPECT_EQ(info->type, 0u); // effect
}

TEST(Description, ExtendedRecordFollowsWithEmptyTexts)
{
    auto module = LoadModule(hosttest::MainModulePath());
    ASSERT_TRUE(module);
    const standin::PluginExtendedInfoRecord* ext = module->ExtendedInfo();
    ASSERT_NE(ext, nullptr);
    // The extended record must start directly after the basic one, which is checked by adding
    // sizeof of the basic record to its address.
    EXPECT_EQ(reinterpret_cast<const char*>(ext),
              reinterpret_cast<const char*>(module->Info()) + sizeof(standin::PluginInfoRecord));
    EXPECT_EQ(ext->major, 1u);
    EXPECT_EQ(ext->minor, 0u);
    ASSERT_NE(ext->description, nullptr);
    ASSERT_NE(ext->about, nullptr);
    EXPECT_STREQ(ext->description, "");
    EXPECT_STREQ(ext->about, "");
    EXPECT_EQ(ext->extendedDataSize, 0u);
    EXPECT_EQ(ext->extendedData, nullptr);
}

TEST(Description, ShortIdAndNameStopAtTheirTerminator)
{
    auto module = LoadModule(hosttest::KindsModulePath());
    ASSERT_TRUE(module);
    const standin::PluginInfoRecord* info = module->Info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::memcmp(info->id, "TK1\0", 4), 0);
    // "Test Kinds" and its terminator; the rest of the field stays zero.
    const char expected[16] = "Test Kinds";
    EXPECT_EQ(std::memcmp(info->name, expected, 16), 0);
    // This module's extended version is 3.2, against 1.0 for the main module, so the record is
    // read per module.
    EXPECT_EQ(module->ExtendedInfo()->major, 3u);
    EXPECT_EQ(module->ExtendedInfo()->minor, 2u);
}

} // namespace
