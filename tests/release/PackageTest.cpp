// The release a VJ downloads: scripts/package.sh makes a zip named after the
// plug-in version hosts are told, and it unpacks to a module a host can load,
// with the licence texts beside it.

#include "tools/host/Module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{

namespace fs = std::filesystem;

const std::string kZipName =
    std::string("NuvBrindlecast-") + NUV_PROJECT_VERSION + "-" + NUV_PLATFORM + ".zip";

TEST(Release, TheProjectVersionIsThePluginVersionHostsSee)
{
    std::string error;
    auto module = standin::Module::Load(NUV_MAIN_MODULE, &error);
    ASSERT_TRUE(module) << error;
    const standin::PluginExtendedInfoRecord* info = module->ExtendedInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::to_string(info->major) + "." + std::to_string(info->minor), NUV_PROJECT_VERSION);
}

TEST(Release, TheZipUnpacksToALoadableModuleWithItsLicences)
{
    const fs::path work = fs::path(testing::TempDir()) / "nuv_release_test";
    fs::remove_all(work);
    fs::create_directories(work / "unpacked");
    const std::string pack = "BUILD_DIR='" NUV_BUILD_DIR "' OUT_DIR='" + work.string() +
                             "' bash '" NUV_SOURCE_DIR "/scripts/package.sh' > '" +
                             (work / "package.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(pack.c_str()), 0) << "see " << (work / "package.log");
    const fs::path zip = work / kZipName;
    ASSERT_TRUE(fs::exists(zip)) << zip;
    const std::string unpack =
        "unzip -q '" + zip.string() + "' -d '" + (work / "unpacked").string() + "'";
    ASSERT_EQ(std::system(unpack.c_str()), 0);

    const fs::path root = work / "unpacked" / fs::path(kZipName).stem();
    EXPECT_TRUE(fs::exists(root / "INSTALL.txt"));
    for (const char* licence : {"OFL-Anton.txt", "OFL-ArchivoBlack.txt", "OFL-BeVietnamPro.txt",
                                "OFL-BebasNeue.txt", "OFL-Oswald.txt", "OFL-PressStart2P.txt",
                                "OFL-ShareTechMono.txt", "OFL-VT323.txt", "GLEW.txt", "stb.txt"})
        EXPECT_TRUE(fs::exists(root / "licenses" / licence)) << licence;

    std::string error;
    auto module = standin::Module::Load((root / "NuvBrindlecast.so").c_str(), &error);
    ASSERT_TRUE(module) << error;
    const standin::PluginInfoRecord* info = module->Info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::strncmp(info->name, "Nuv Brindlecast", 16), 0);
    EXPECT_GT(module->ParamCount().value_or(0), 0u);
    module.reset();
    fs::remove_all(work);
}

} // namespace
