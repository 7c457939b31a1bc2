// The performance log through the frame pipeline on a real context: nothing
// is written and no query made while it is off; the marker file in the
// second brand folder switches it on there and the first line, in its format,
// comes about five seconds later. Pass times print the stages that ran every 30
// frames when the process starts with FX_PASS_TIMES.

#include "tests/support/Pictures.h"
#include "tests/support/TestHost.h"

#include "engine/FramePipeline.h"
#include "engine/PerfLog.h"
#include "host/HostLog.h"
#include "platform/BrandFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

nuvfx::EngineConfig Switches()
{
    nuvfx::EngineConfig s;
    s.genericInertia = true;
    // As an instance takes them: these tests run with the variables set.
    s.diagnostics = ffglqs::DiagnosticsFromEnvironment();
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

// The log's clock in the tests: frames 1/60 s apart, so its three- and
// five-second windows pass without waiting; with a step per read, every
// frame lasts that long between its start and its end.
double gFakeNow = 1000.0;
double gStepPerRead = 0.0;
double FakeClock()
{
    const double now = gFakeNow;
    gFakeNow += gStepPerRead;
    return now;
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A home of the test's own whose two brand folders are the documents
// folder named in user-dirs.dirs, then ~/Documents; set as HOME.
fs::path HomeWithBrandFolders(const std::string& tag)
{
    const fs::path home = fs::temp_directory_path() / (tag + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    return home;
}

TEST(PerfLog, OffWritesNothingThenTheSecondFolderMarkerSwitchesItOn)
{
    unsetenv("FX_PERF");
    const fs::path home = HomeWithBrandFolders("nuv-perf-");
    const auto folders = platform::BrandFolders();
    ASSERT_GE(folders.size(), 2u);
    ASSERT_EQ(folders[0], (home / "Docs" / "NuvFX").string() + "/");
    ASSERT_EQ(folders[1], (home / "Documents" / "NuvFX").string() + "/");
    for (const std::string& f : folders) fs::create_directories(f);

    nuvfx::SetPerfClockForTests(FakeClock);
    Rig rig;
    ASSERT_TRUE(rig.Make());
    for (int i = 0; i < 5; ++i, gFakeNow += 1.0 / 60.0) ASSERT_TRUE(rig.Frame());
    EXPECT_FALSE(rig.pipe.Perf().On());
    EXPECT_FALSE(rig.pipe.Perf().QueriesMade()) << "a query while the log is off";
    for (const std::string& f : folders) EXPECT_FALSE(fs::exists(f + "perf.log"));

    // The marker in the second folder: picked up at the next three-second
    // check, the first line five seconds after that.
    std::ofstream(folders[1] + "perf_on") << "";
    const double marked = gFakeNow;
    const fs::path log = folders[1] + "perf.log";
    while (!fs::exists(log) && gFakeNow - marked < 20.0)
    {
        ASSERT_TRUE(rig.Frame());
        gFakeNow += 1.0 / 60.0;
    }
    ASSERT_TRUE(fs::exists(log)) << "no line within 20 seconds";
    const double waited = gFakeNow - marked;
    EXPECT_GE(waited, 5.0) << "a line before the five-second window ended";
    EXPECT_LE(waited, 8.0 + 1.0 / 30.0) << "the marker was not seen at the next check";
    EXPECT_TRUE(rig.pipe.Perf().On());
    EXPECT_EQ(rig.pipe.Perf().Folder(), folders[1]);
    EXPECT_FALSE(fs::exists(folders[0] + "perf.log"));

    const std::string text = ReadAll(log);
    const std::regex line(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  .{16}     64x36    scale 100%  +[0-9.]+ fps  gpu +-?[0-9.]+ ms \(max +[0-9.]+\)  cpu +[0-9.]+ ms \(max +[0-9.]+\)\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << "[" << text << "]";
    nuvfx::SetPerfClockForTests(nullptr);
    fs::remove_all(home);
}

// FX_PERF alone (this test's process starts with it set, see CMakeLists.txt)
// and no marker anywhere: the log goes to the first brand folder, made when
// it is missing, as it is here: the user asked for the log. The clock is the
// test's own, so the five-second window passes without waiting.
TEST(PerfLogEnv, VariableAloneWritesToTheFirstBrandFolderMakingIt)
{
    ASSERT_NE(std::getenv("FX_PERF"), nullptr) << "run with FX_PERF set";
    const fs::path home = HomeWithBrandFolders("nuv-perf-env-");
    const auto folders = platform::BrandFolders();
    ASSERT_GE(folders.size(), 2u);
    ASSERT_FALSE(fs::exists(folders[0]));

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

        // The window starts again after each line: twelve more seconds of
        // frames write two more lines, not one a frame.
        for (int f = 0; f < 12 * 60; ++f, gFakeNow += 1.0 / 60.0) ASSERT_TRUE(rig.Frame());
        EXPECT_EQ(Lines(ReadAll(log)).size(), 3u);
    }
    {
        // A new instance whose first frame outlasts the window: its line is
        // written before any GPU time could be read, and says so with -1.
        const fs::path log = folders[0] + "perf.log";
        const size_t before = Lines(ReadAll(log)).size();
        Rig rig;
        ASSERT_TRUE(rig.Make());
        gStepPerRead = 6.0;
        ASSERT_TRUE(rig.Frame());
        gStepPerRead = 0.0;
        const std::vector<std::string> lines = Lines(ReadAll(log));
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_NE(lines.back().find("gpu  -1.00 ms (max   0.00)"), std::string::npos)
            << lines.back();
    }
    nuvfx::SetPerfClockForTests(nullptr);
    fs::remove_all(home);
}

std::vector<std::string> hostLog;
void KeepHostLine(const char* text)
{
    hostLog.emplace_back(text);
}

// FX_PERF set (see CMakeLists.txt) and no home, so no documents folder at
// all: the user hears once, through the host's log, that there is nowhere to
// write, however often the switch is scanned, and no perf.log appears in the
// working folder.
TEST(PerfLogNoFolder, SaysOnceThatThereIsNowhereToWrite)
{
    ASSERT_NE(std::getenv("FX_PERF"), nullptr) << "run with FX_PERF set";
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(platform::BrandFolders().empty());
    const fs::path work = fs::temp_directory_path() / ("nuv-perf-none-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path before = fs::current_path();
    fs::current_path(work);
    hostLog.clear();
    nuvhost::SetHostLog(&KeepHostLine);
    nuvfx::SetPerfClockForTests(FakeClock);
    {
        Rig rig;
        ASSERT_TRUE(rig.Make());
        // Twelve seconds on the test's clock: four scans, two write times.
        for (int i = 0; i < 12 * 60; ++i)
        {
            ASSERT_TRUE(rig.Frame());
            gFakeNow += 1.0 / 60.0;
        }
    }
    nuvfx::SetPerfClockForTests(nullptr);
    nuvhost::SetHostLog(nullptr);
    fs::current_path(before);
    EXPECT_FALSE(fs::exists(work / "perf.log"));
    fs::remove_all(work);
    ASSERT_EQ(hostLog.size(), 1u);
    EXPECT_EQ(
        hostLog[0],
        "Nuv Brindlecast: FX_PERF is set, but there is no documents folder to write perf.log in");
}

// Every 30 frames one line with the stages that ran: at full scale the main
// pass draws straight to the output, so there is no blit, and without debris
// no debris time; at half scale the blit stretches the main pass's picture.
TEST(PassTimes, StagesThatRanEveryThirtyFrames)
{
    if (!ffglqs::DiagnosticsFromEnvironment().passTimes)
        GTEST_SKIP() << "run with FX_PASS_TIMES set";
    Rig rig;
    ASSERT_TRUE(rig.Make());
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 29; ++i) ASSERT_TRUE(rig.Frame());
    const std::string before = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(before.find("passes ms:"), std::string::npos) << "a report before frame 30";

    struct Case
    {
        const char* what;
        float renderScale; // the option's value: 1 full, 3 half
        const char* tail;  // after the main pass
    };
    const Case cases[] = {
        {"full scale", 1.0f, ""},
        {"half scale", 3.0f, " blit [0-9.]+"},
    };
    bool first = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        rig.host.params["Render_Scale"] = c.renderScale;
        if (!first)
        {
            for (int i = 0; i < 29; ++i) ASSERT_TRUE(rig.Frame());
        }
        first = false;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(rig.Frame());
        const std::string report = ::testing::internal::GetCapturedStderr();
        const std::regex line(
            std::string(
                R"(passes ms: stab [0-9.]+ fields [0-9.]+ hist [0-9.]+ pre [0-9.]+ state [0-9.]+ main [0-9.]+)") +
            c.tail + "\n");
        EXPECT_TRUE(std::regex_match(report, line)) << report;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
