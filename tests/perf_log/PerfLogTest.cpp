// The performance log through the frame pipeline on a real context: nothing
// is written and no query made while it is off; the marker file in the
// second brand folder switches it on there and the first line, in its format,
// comes about five seconds later. Pass times print the eight stages every 30
// frames when the process starts with FX_PASS_TIMES.

#include "tests/support/Pictures.h"
#include "tests/support/TestHost.h"

#include "engine/FramePipeline.h"
#include "engine/PerfLog.h"
#include "platform/BrandFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace
{

namespace fs = std::filesystem;
using namespace probe;

const char* const kMain = R"(
void main()
{
    fragColor = texture( inputTexture, i_uv ) * texture( maskField, i_uv / maxUV ).r;
}
)";

nuvfx::EngineSwitches Switches()
{
    nuvfx::EngineSwitches s;
    s.genericInertia = true;
    return s;
}

struct Rig
{
    TestHost host;
    nuvfx::FramePipeline pipe;
    Target out;
    GLuint input = 0;
    double t = 0.0;

    bool Make()
    {
        if (!EnsureContext()) return false;
        host.mainCode = kMain;
        if (!host.Create() || !pipe.Init(host, Switches())) return false;
        out = MakeTarget(64, 36, GL_RGBA8);
        Image picture(64, 36, {0.5f, 0.4f, 0.3f, 1.0f});
        input = MakeTexture(64, 36, GL_RGBA8, &picture);
        return true;
    }
    ~Rig()
    {
        pipe.Clean();
        host.Release();
        FreeTarget(out);
        glDeleteTextures(1, &input);
    }
    bool Frame()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
        glViewport(0, 0, out.w, out.h);
        glUseProgram(host.MainProgram().ProgramName());
        ffglex::TextureInfo info{64, 36, 64, 36, input};
        nuvfx::FrameInput in;
        in.input = &info;
        in.viewportW = 4000; // a 16-row field grid keeps the frame cheap
        in.viewportH = 100;
        in.hostTime = t += 1.0 / 60.0;
        const bool ok = pipe.Render(host, in);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ok;
    }
};

std::string ReadAll(const fs::path& p)
{
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(PerfLog, OffWritesNothingThenTheSecondFolderMarkerSwitchesItOn)
{
    // Two brand folders under a home of our own: the documents folder named
    // in user-dirs.dirs, then ~/Documents.
    const fs::path home = fs::temp_directory_path() / ("nuv-perf-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("FX_PERF");
    const auto folders = platform::BrandFolders();
    ASSERT_GE(folders.size(), 2u);
    ASSERT_EQ(folders[0], (home / "Docs" / "NuvFX").string() + "/");
    ASSERT_EQ(folders[1], (home / "Documents" / "NuvFX").string() + "/");
    for (const std::string& f : folders) fs::create_directories(f);

    Rig rig;
    ASSERT_TRUE(rig.Make());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(rig.Frame());
    EXPECT_FALSE(rig.pipe.Perf().On());
    EXPECT_FALSE(rig.pipe.Perf().QueriesMade()) << "a query while the log is off";
    for (const std::string& f : folders) EXPECT_FALSE(fs::exists(f + "perf.log"));

    // The marker in the second folder: picked up at the next three-second
    // check, the first line five seconds after that.
    std::ofstream(folders[1] + "perf_on") << "";
    const auto start = std::chrono::steady_clock::now();
    const fs::path log = folders[1] + "perf.log";
    while (!fs::exists(log) && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    {
        ASSERT_TRUE(rig.Frame());
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    ASSERT_TRUE(fs::exists(log)) << "no line within 20 seconds";
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 4.5) << "a line before the five-second window ended";
    EXPECT_TRUE(rig.pipe.Perf().On());
    EXPECT_EQ(rig.pipe.Perf().Folder(), folders[1]);
    EXPECT_FALSE(fs::exists(folders[0] + "perf.log"));

    const std::string text = ReadAll(log);
    const std::regex line(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  .{16}     64x36    scale 100%  +[0-9.]+ fps  gpu +-?[0-9.]+ ms \(max +[0-9.]+\)  cpu +[0-9.]+ ms \(max +[0-9.]+\)\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << "[" << text << "]";
    fs::remove_all(home);
}

double gFakeNow = 1000.0;
double FakeClock()
{
    return gFakeNow;
}

// FX_PERF alone (this test's process starts with it set, see CMakeLists.txt)
// and no marker anywhere: the log goes to the first brand folder. The clock
// is the test's own, so the five-second window passes without waiting.
TEST(PerfLogEnv, VariableAloneWritesToTheFirstBrandFolder)
{
    ASSERT_NE(std::getenv("FX_PERF"), nullptr) << "run with FX_PERF set";
    const fs::path home = fs::temp_directory_path() / ("nuv-perf-env-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    const auto folders = platform::BrandFolders();
    ASSERT_GE(folders.size(), 2u);
    for (const std::string& f : folders) fs::create_directories(f);

    nuvfx::SetPerfClockForTests(FakeClock);
    {
        Rig rig;
        ASSERT_TRUE(rig.Make());
        // Frames 1/60 s apart on the test's clock: the switch is read at the
        // first frame, the line written once five seconds have passed.
        const fs::path log = folders[0] + "perf.log";
        int frames = 0;
        for (; frames < 400 && !fs::exists(log); ++frames)
        {
            ASSERT_TRUE(rig.Frame());
            gFakeNow += 1.0 / 60.0;
        }
        ASSERT_TRUE(fs::exists(log)) << "no line after " << frames << " frames";
        EXPECT_GE(frames, 5 * 60 - 2) << "a line before the five-second window ended";
        EXPECT_LE(frames, 5 * 60 + 2);
        EXPECT_EQ(rig.pipe.Perf().Folder(), folders[0]);
        for (size_t i = 1; i < folders.size(); ++i)
            EXPECT_FALSE(fs::exists(folders[i] + "perf.log"));

        // One line, in its format, at the frame rate of the test's clock.
        const std::string text = ReadAll(log);
        const std::regex line(
            R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  .{16}     64x36    scale 100%   6[01]\.[0-9] fps  gpu +-?[0-9.]+ ms \(max +[0-9.]+\)  cpu +[0-9.]+ ms \(max +[0-9.]+\)\n)");
        EXPECT_TRUE(std::regex_match(text, line)) << "[" << text << "]";
    }
    nuvfx::SetPerfClockForTests(nullptr);
    fs::remove_all(home);
}

TEST(PassTimes, EightStagesEveryThirtyFrames)
{
    if (!nuvfx::PassTimesEnabled()) GTEST_SKIP() << "run with FX_PASS_TIMES set";
    Rig rig;
    ASSERT_TRUE(rig.Make());
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 29; ++i) ASSERT_TRUE(rig.Frame());
    const std::string before = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(before.find("passes ms:"), std::string::npos) << "a report before frame 30";
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(rig.Frame());
    const std::string report = ::testing::internal::GetCapturedStderr();
    const std::regex line(
        R"(passes ms: stab [0-9.]+ fields [0-9.]+ hist [0-9.]+ pre [0-9.]+ state [0-9.]+ main [0-9.]+ blit [0-9.]+ debris [0-9.]+ tables [0-9.]+\n)");
    EXPECT_TRUE(std::regex_match(report, line)) << report;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
