// ffglvalidate and ffglrender run as a plug-in author runs them, as separate
// processes started through the platform layer, on Linux and (cross-built)
// on Windows under Wine. The same source on both systems: what differs lives
// in platform/, so a check that passes here passes for the same reason there.
//
// Environment:
//   NUV_LINUX_RENDER  a render of the sample made by this test on Linux; the
//                     Windows render of the same frame is compared with it
//   NUV_KEEP_RENDER   where to keep this run's render of the sample (the
//                     script that runs the Windows tests makes the reference
//                     with it)

#include "platform/DynamicLibrary.h"
#include "platform/FileAccess.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "tests/support/ScratchDir.h"
#include "tools/render/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct ToolRun
{
    int status = -1;
    std::string output; // stdout and stderr together
};

// One tool run; env holds NAME=VALUE settings for that run only.
struct Job
{
    std::vector<std::string> argv;
    std::vector<std::string> env;
};

// Children inherit the environment as it is when they are started, so a run's
// own settings are made, the child started and the settings undone under one
// lock; reading their output then goes on in parallel.
std::mutex g_spawnLock;

// cwd: the folder the tool runs in (empty: this program's).
std::unique_ptr<platform::Subprocess> Start(const Job& job, std::string* error,
                                            const std::string& cwd = {})
{
    std::lock_guard<std::mutex> hold(g_spawnLock);
    std::vector<std::pair<std::string, std::string>> saved;
    for (const std::string& e : job.env)
    {
        const std::string name = e.substr(0, e.find('='));
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? std::string("=") + old : std::string());
        setenv(name.c_str(), e.substr(e.find('=') + 1).c_str(), 1);
    }
    // The current folder is inherited the same way.
    std::error_code ec;
    const fs::path home = fs::current_path(ec);
    if (!cwd.empty()) fs::current_path(platform::PathFromUtf8(cwd), ec);
    platform::SpawnOptions options;
    options.pipeStdout = true;
    options.stderrToStdout = true;
    // Wine now and then refuses to start a program ("Internal error") while
    // others start and run beside it; a run that never started says nothing
    // about the tool, so it is tried again, three times at most.
    std::unique_ptr<platform::Subprocess> process;
    for (int attempt = 0; attempt < 3 && !process; ++attempt)
    {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        process = platform::Subprocess::Spawn(job.argv, options, error);
    }
    for (const auto& [name, value] : saved)
    {
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str() + 1, 1);
    }
    if (!cwd.empty()) fs::current_path(home, ec);
    return process;
}

ToolRun Finish(std::unique_ptr<platform::Subprocess> process, const std::string& error)
{
    ToolRun run;
    if (!process)
    {
        run.output = error;
        return run;
    }
    run.output = process->ReadAll();
    run.status = process->Wait();
    return run;
}

ToolRun RunOne(const Job& job, const std::string& cwd = {})
{
    std::string error;
    auto process = Start(job, &error, cwd);
    return Finish(std::move(process), error);
}

// Every job, as many at once as the machine has cores: Wine starts each
// program slowly, and the checks are independent.
std::vector<ToolRun> RunAll(const std::vector<Job>& jobs)
{
    std::vector<ToolRun> runs(jobs.size());
    std::atomic<size_t> next{0};
    auto worker = [&]
    {
        for (size_t i = next++; i < jobs.size(); i = next++) runs[i] = RunOne(jobs[i]);
    };
    const size_t count =
        std::min<size_t>(jobs.size(), std::max(2u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < count; ++i) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();
    return runs;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

void WriteText(const std::string& path, const std::string& text)
{
    std::FILE* f = platform::OpenFile(path, "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

class ToolRuns : public ::testing::Test
{
protected:
    probe::ScratchDir scratch_{"toolruns"};
    // A file named like a module that is no library at all.
    std::string NotAModule()
    {
        const std::string path = scratch_.Path(std::string("broken") + platform::LibrarySuffix());
        WriteText(path, "this is not a library\n");
        return path;
    }
};

// The checks that find each known fault are the ones that find it on Linux
// (the table is shared with the Linux validator tests). Each runs alone
// (--only), which is what the replay line prints and what a plug-in author
// runs next.
TEST_F(ToolRuns, ValidatorFlagsEachFaultWithItsCheck)
{
    std::vector<Job> jobs;
    std::vector<std::string> checks;
    for (const std::string& row : Split(NUV_VALIDATE_FAULTS, '|'))
    {
        std::vector<std::string> cells = Split(row, ' ');
        ASSERT_GE(cells.size(), 2u) << row;
        Job job{{FFGLVALIDATE_EXE, "--level", "2", "--seed", "7", "--only", cells[1]},
                {"NUV_FAULTY_COPY=" + cells[0]}};
        for (size_t i = 2; i < cells.size(); ++i)
        {
            // The table's own --only names the same check.
            if (cells[i] == "--only")
            {
                ++i;
                continue;
            }
            job.argv.push_back(cells[i]);
        }
        job.argv.push_back(FAULTY_MODULE);
        jobs.push_back(job);
        checks.push_back(cells[1]);
    }
    // That a well-behaved module passes the same checks is shown by the
    // effect's own level-3 run.
    ASSERT_FALSE(jobs.empty());

    const std::vector<ToolRun> runs = RunAll(jobs);
    for (size_t i = 0; i < checks.size(); ++i)
    {
        SCOPED_TRACE(jobs[i].env[0] + "\n" + runs[i].output);
        EXPECT_EQ(runs[i].status, 1);
        EXPECT_NE(runs[i].output.find("FAIL  " + checks[i] + " "), std::string::npos);
        EXPECT_NE(runs[i].output.find("--only " + checks[i] + " "), std::string::npos)
            << "no replay command";
    }
}

// Our own module at the level CI validates it at, its shader clock following
// the host's time so that instances fed the same calls can be compared.
TEST_F(ToolRuns, ValidatorPassesTheEffectAtLevel3)
{
    const ToolRun run = RunOne(
        {{FFGLVALIDATE_EXE, "--level", "3", "--seed", "7", "--uniform-names", PRODUCT_MODULE},
         {"FX_DEMO_CLOCK=1"}});
    SCOPED_TRACE(run.output);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find(" 0 failed"), std::string::npos);
}

// A module in a folder whose name is not in any code page and whose full path
// is longer than the 260 characters Windows' plain file calls take. Not in the
// scratch fixture: its clean-up walks the tree with the plain calls, which
// cannot reach this deep on Windows, and Wine gives every run the same
// process number, so a tree left behind would break the next run's fixture.
TEST(ToolRunsLongPath, ValidatorLoadsAModuleFromALongUnicodePath)
{
    const std::string top = platform::Utf8FromPath(fs::path(::testing::TempDir())) +
                            "/toolruns_long_" + std::to_string(getpid()) + "_Ünïcødé 模块 ✓";
    std::vector<std::string> folders = {top};
    while (folders.back().size() < 300)
        folders.push_back(folders.back() + "/a folder with a rather long name ✓ " +
                          std::to_string(folders.back().size()));
    const std::string module = folders.back() + "/Плагин" + platform::LibrarySuffix();
    // Deepest first, one entry at a time, each by its full extended path.
    auto removeTree = [&]
    {
        std::error_code ignored;
        fs::remove(platform::PathFromUtf8(module), ignored);
        for (auto f = folders.rbegin(); f != folders.rend(); ++f)
            fs::remove(platform::PathFromUtf8(*f), ignored);
    };
    removeTree();
    struct Cleanup
    {
        std::function<void()> run;
        ~Cleanup() { run(); }
    } cleanup{removeTree};

    std::error_code ec;
    fs::create_directories(platform::PathFromUtf8(folders.back()), ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::copy_file(platform::PathFromUtf8(FAULTY_MODULE), platform::PathFromUtf8(module), ec);
    ASSERT_FALSE(ec) << ec.message();

    const ToolRun run =
        RunOne({{FFGLVALIDATE_EXE, "--only", "info", module}, {"NUV_FAULTY_COPY="}});
    SCOPED_TRACE(run.output);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("PASS  info"), std::string::npos);
    // The path is echoed as it was given.
    EXPECT_NE(run.output.find("Плагин"), std::string::npos);
}

#if defined(_WIN32)
// Wine has no 260-character limit, so the run above passes there with or
// without the extended form; what real Windows needs is held here.
TEST(PathFromUtf8, GivesLongPathsTheExtendedFormAndTakesItOffAgain)
{
    std::string longPath = "C:\\Ünïcødé";
    while (longPath.size() < 300) longPath += "\\folder";
    const fs::path extended = platform::PathFromUtf8(longPath + "\\sub\\..\\x.dll");
    EXPECT_TRUE(extended.native().starts_with(L"\\\\?\\C:\\"));
    EXPECT_EQ(extended.native().find(L".."), std::wstring::npos) << "not normalised";
    EXPECT_EQ(platform::Utf8FromPath(extended), longPath + "\\x.dll");
    EXPECT_EQ(platform::PathFromUtf8("C:\\short\\x.dll").native(), L"C:\\short\\x.dll");
    EXPECT_EQ(
        platform::Utf8FromPath(platform::PathFromUtf8("\\\\server\\share\\" + longPath.substr(3))),
        "\\\\server\\share\\" + longPath.substr(3));
}
#endif

TEST_F(ToolRuns, BadInputsGiveAClearErrorAndAFailingStatus)
{
    const std::string sample = SAMPLE_PICTURE;
    const std::string still = scratch_.Path("still.png");
    const std::string noTools = scratch_.Path("empty");
    fs::create_directories(platform::PathFromUtf8(noTools));
    struct Case
    {
        const char* what;
        Job job;
        int status;
        std::vector<std::string> said;
    };
    const std::string broken = NotAModule();
    std::vector<Case> cases = {
        {"validator, not a module",
         {{FFGLVALIDATE_EXE, "--only", "info", broken}, {}},
         2,
         {"cannot load FFGL module", "broken"}},
        {"validator, no such module",
         {{FFGLVALIDATE_EXE, "--only", "info", scratch_.Path("missing.dll")}, {}},
         2,
         {"no such file"}},
        {"render, not a module",
         {{FFGLRENDER_EXE, "-m", broken, "-n", "1", sample, still}, {}},
         1,
         {"cannot load FFGL module", "broken"}},
        {"render, missing input",
         {{FFGLRENDER_EXE, "-m", PRODUCT_MODULE, "-n", "1", scratch_.Path("nothere.png"), still},
          {}},
         1,
         {"cannot read the input", "nothere.png", "no such file"}},
        {"render, unknown parameter",
         {{FFGLRENDER_EXE, "-m", PRODUCT_MODULE, "-n", "1", "-p", "Sparkle Amount=1", sample,
           still},
          {}},
         1,
         {"Sparkle Amount"}},
        // Quotes, backslashes before a quote and at the end, and letters
        // outside any code page reach the tool as given: the argument vector
        // is never re-read by a shell, and on Windows its quoting is undone
        // exactly by the tool's own start-up.
        {"render, argument with quotes and backslashes",
         {{FFGLRENDER_EXE, "-m", PRODUCT_MODULE, "-n", "1", "-p", "Sp \"Ämo\\\" x\\\\=1", sample,
           still},
          {}},
         1,
         {"no parameter \"Sp \"Ämo\\\" x\\\\\""}},
        // A clip needs ffmpeg; stills and sequences do not, and the message
        // says both.
        {"render, clip without ffmpeg",
         {{FFGLRENDER_EXE, "-m", PRODUCT_MODULE, "-n", "2", sample, scratch_.Path("clip.mp4")},
          {"PATH=" + noTools}},
         1,
         {"ffmpeg", "PATH", "PNG sequences"}},
    };
    // The crash report says which check was running and how to replay it,
    // and the status tells a crash from a failed check. A sanitizer build's
    // validator leaves a crash to the sanitizer, which reports it its own way.
    if (!NUV_SANITIZED)
        cases.push_back(
            {"validator, module crashes",
             {{FFGLVALIDATE_EXE, "--only", "info", FAULTY_MODULE}, {"NUV_FAULTY_COPY=crash"}},
             3,
             {"the module crashed (", "FAIL  info", "replay: ", "--only info"}});
    std::vector<Job> jobs;
    for (const Case& c : cases) jobs.push_back(c.job);
    const std::vector<ToolRun> runs = RunAll(jobs);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].what) + "\n" + runs[i].output);
        EXPECT_EQ(runs[i].status, cases[i].status);
        for (const std::string& text : cases[i].said)
            EXPECT_NE(runs[i].output.find(text), std::string::npos) << "does not say " << text;
    }
}

// A module named without a folder is the file of that name in the current
// folder, as any other file named on a command line, for both tools (the
// stand-in host loads it). A bare name that is no file there is not looked
// up in the system's library folders: it is missing, as before.
TEST_F(ToolRuns, AModuleNamedWithoutAFolderIsLoadedFromTheCurrentFolder)
{
    const std::string folder = scratch_.Path("here");
    fs::create_directories(platform::PathFromUtf8(folder));
    const std::string name = std::string("NuvBrindlecast") + platform::LibrarySuffix();
    std::error_code ec;
    fs::copy_file(platform::PathFromUtf8(PRODUCT_MODULE),
                  platform::PathFromUtf8(folder + "/" + name), ec);
    ASSERT_FALSE(ec) << ec.message();
#if defined(_WIN32)
    const std::string systemLibrary = "kernel32.dll";
#else
    const std::string systemLibrary = "libc.so.6";
#endif
    struct Case
    {
        const char* what;
        Job job;
        int status;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"validator", {{FFGLVALIDATE_EXE, "--only", "info", name}, {}}, 0, "PASS  info"},
        {"render",
         {{FFGLRENDER_EXE, "-m", name, "-n", "1", "-s", "32x24", "--no-progress", SAMPLE_PICTURE,
           "still.png"},
          {}},
         0,
         "1 frame at 32x24"},
        {"validator, a system library's bare name",
         {{FFGLVALIDATE_EXE, "--only", "info", systemLibrary}, {}},
         2,
         "no such file"},
        {"render, a system library's bare name",
         {{FFGLRENDER_EXE, "-m", systemLibrary, "-n", "1", SAMPLE_PICTURE, "other.png"}, {}},
         1,
         "no such file"},
    };
    for (const Case& c : cases)
    {
        const ToolRun run = RunOne(c.job, folder);
        SCOPED_TRACE(std::string(c.what) + "\n" + run.output);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.output.find(c.said), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(platform::PathFromUtf8(folder + "/still.png")));
    EXPECT_FALSE(fs::exists(platform::PathFromUtf8(folder + "/other.png")));
}

// The quoting that Windows' C runtime undoes when a program starts: only
// arguments that need it are quoted, and backslashes count only before a quote.
TEST(QuoteWindowsArgument, QuotesOnlyWhatTheParserWouldSplitOrEat)
{
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"C:\\dir\\file.png", "C:\\dir\\file.png"},
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"tab\there", "\"tab\there\""},
        {"Ünïcødé", "Ünïcødé"},
    };
    for (const auto& [arg, quoted] : cases)
        EXPECT_EQ(platform::QuoteWindowsArgument(arg), quoted) << arg;
}

// The bundled sample through the effect: a still and a PNG sequence need no
// other program. On Windows the frame must match the Linux render of the same
// frame.
TEST_F(ToolRuns, RenderMakesTheSampleFrameAndASequence)
{
    const std::vector<std::string> common = {
        "-m", PRODUCT_MODULE, "-s", "240x300", "-n", "6", "-p", "Logo Place=Off", "--no-progress"};
    Job still{{FFGLRENDER_EXE}, {}};
    still.argv.insert(still.argv.end(), common.begin(), common.end());
    still.argv.insert(still.argv.end(), {SAMPLE_PICTURE, scratch_.Path("frame.png")});
    Job sequence{{FFGLRENDER_EXE}, {}};
    sequence.argv.insert(sequence.argv.end(), common.begin(), common.end());
    sequence.argv.insert(sequence.argv.end(), {SAMPLE_PICTURE, scratch_.Path("sequence/%03d.png")});
    const std::vector<ToolRun> runs = RunAll({still, sequence});
    ASSERT_EQ(runs[0].status, 0) << runs[0].output;
    ASSERT_EQ(runs[1].status, 0) << runs[1].output;

    const ffglrender::Image frame = scratch_.Load("frame.png");
    ASSERT_EQ(frame.width, 240);
    ASSERT_EQ(frame.height, 300);
    EXPECT_EQ(scratch_.Load("sequence/005.png").width, 240);
    EXPECT_FALSE(fs::exists(platform::PathFromUtf8(scratch_.Path("sequence/006.png"))));
    // The last frame of the sequence is the still.
    EXPECT_EQ(scratch_.Load("sequence/005.png").rgba, frame.rgba);

    if (const char* keep = std::getenv("NUV_KEEP_RENDER"); keep && *keep)
    {
        std::error_code ec;
        fs::copy_file(platform::PathFromUtf8(scratch_.Path("frame.png")),
                      platform::PathFromUtf8(keep), fs::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    const char* reference = std::getenv("NUV_LINUX_RENDER");
    if (!reference || !*reference)
        GTEST_SKIP() << "no Linux render to compare with (NUV_LINUX_RENDER)";
    std::string error;
    const ffglrender::Image expected = ffglrender::LoadImageFile(reference, &error);
    ASSERT_FALSE(expected.Empty()) << error;
    ASSERT_EQ(expected.width, frame.width);
    ASSERT_EQ(expected.height, frame.height);
    size_t close = 0;
    int worst = 0;
    const size_t pixels = size_t(frame.width) * size_t(frame.height);
    for (size_t i = 0; i < pixels; ++i)
    {
        int diff = 0;
        for (int c = 0; c < 4; ++c)
            diff = std::max(diff,
                            std::abs(int(frame.rgba[i * 4 + c]) - int(expected.rgba[i * 4 + c])));
        worst = std::max(worst, diff);
        close += diff <= 2;
    }
    const double share = double(close) / double(pixels);
    std::printf("matches the Linux render: %.3f %% of pixels within 2/255 (worst %d/255)\n",
                share * 100.0, worst);
    EXPECT_GE(share, 0.995);
}

} // namespace
