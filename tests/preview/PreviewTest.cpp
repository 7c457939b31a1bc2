// The preview run as a user runs it: a real window on an X server the test
// starts itself (Xvfb; GLX on llvmpipe gives the 4.1 core context), driven
// through the window's own input queue. The probe module paints its
// parameters into bands at the top of the frame, so a still says which values
// reached the module.

#include "tests/support/ScratchDir.h"
#include "tests/support/Xvfb.h"
#include "tools/render/Image.h"
#include "tools/render/Preset.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using ffglrender::Image;

namespace
{

struct Child
{
    pid_t pid = -1;
    int out = -1; // stdout and stderr together
};

Child Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    int fds[2];
    Child c;
    if (pipe(fds) != 0) return c;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Entries in env replace the inherited ones of the same name.
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& mine : env) replaced = replaced || mine.rfind(name, 0) == 0;
        if (!replaced) envText.push_back(entry);
    }
    envText.insert(envText.end(), env.begin(), env.end());
    // In the sanitizer run, the window system's libraries (X11 and D-Bus,
    // which SDL loads and unloads itself) keep allocations past their own
    // unloading, where no suppression can name them; the preview's memory
    // errors are still caught, its leak check is left to the tools' own runs.
    if (args[0] == FFGLPREVIEW_EXE)
    {
        const char* asan = std::getenv("ASAN_OPTIONS");
        envText.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                          (asan && *asan ? ":" : "") + "detect_leaks=0");
        for (auto it = envText.begin(); it + 1 != envText.end(); ++it)
            if (it->rfind("ASAN_OPTIONS=", 0) == 0)
            {
                envText.erase(it);
                break;
            }
    }
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&c.pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    c.out = fds[0];
    return c;
}

// Reads the child's output line by line until it ends or the time is up,
// calling onLine for each; answers everything read.
std::string ReadLines(const Child& c, double seconds,
                      const std::function<void(const std::string&)>& onLine = {})
{
    std::string all, line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        pollfd p{c.out, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[512];
        const ssize_t n = read(c.out, buf, sizeof(buf));
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i)
        {
            all += buf[i];
            if (buf[i] != '\n')
            {
                line += buf[i];
                continue;
            }
            if (onLine) onLine(line);
            line.clear();
        }
    }
    return all;
}

// Exit status, or 128 + signal number for a crash.
int Wait(Child& c)
{
    int status = 0;
    waitpid(c.pid, &status, 0);
    close(c.out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Result
{
    int status = -1;
    std::string output;
};

Result RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    Child c = Spawn(args, env);
    Result r;
    if (c.pid < 0) return r;
    r.output = ReadLines(c, 300);
    r.status = Wait(c);
    return r;
}

// A new build of the probe written over `module`, dated in the future so the
// preview's change check sees it even within the file system's time step.
void WriteNewBuild(const std::string& module, const char* from = PROBE_MODULE, int ahead = 2)
{
    fs::copy_file(from, module, fs::copy_options::overwrite_existing);
    fs::last_write_time(module, fs::file_time_type::clock::now() + std::chrono::seconds(ahead));
}

// One step of a watched run: when `seen` appears in the preview's output
// (after the steps before it), `then` runs.
struct Step
{
    const char* seen;
    std::function<void()> then;
};

struct Watched
{
    Result result;
    size_t reached = 0; // steps whose text appeared
};

// The preview left running on `module` (Cursor Size 70, its last frame saved
// to `still`) through `steps` in order; once the last one is reached the
// window is closed (SIGTERM), as a user closes it.
Watched RunWatched(const std::string& module, const std::string& still,
                   const std::vector<Step>& steps, const std::vector<std::string>& extra = {})
{
    std::vector<std::string> args = {
        FFGLPREVIEW_EXE, "-m", module,           "-s", "96x54",  "--window", "900x640",
        "pattern",       "-p", "Cursor Size=70", "-n", "100000", "--still",  still};
    args.insert(args.end(), extra.begin(), extra.end());
    Child c = Spawn(args);
    Watched w;
    if (c.pid < 0)
    {
        w.result.output = "the preview did not start";
        return w;
    }
    w.result.output = ReadLines(c, 240,
                                [&](const std::string& line)
                                {
                                    if (w.reached == steps.size() ||
                                        line.find(steps[w.reached].seen) == std::string::npos)
                                        return;
                                    if (steps[w.reached].then) steps[w.reached].then();
                                    if (++w.reached == steps.size()) kill(c.pid, SIGTERM);
                                });
    w.result.status = Wait(c);
    return w;
}

// One X server for the whole test program.
class XServer : public ::testing::Environment
{
public:
    void SetUp() override
    {
        server_ = testsupport::StartXvfb(XVFB_EXE, "1280x800x24");
        ASSERT_FALSE(server_.display.empty()) << "Xvfb did not start";
    }
    void TearDown() override { testsupport::StopXvfb(server_); }

private:
    testsupport::XvfbServer server_;
};

const auto* const kXServer = ::testing::AddGlobalTestEnvironment(new XServer);

class Preview : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return scratch_.Path(name); }
    Image Load(const std::string& name) const { return scratch_.Load(name); }

    // The preview on the probe at a small size, with the window small too.
    Result Probe(std::vector<std::string> extra, const std::vector<std::string>& env = {})
    {
        std::vector<std::string> args = {FFGLPREVIEW_EXE, "-m",       PROBE_MODULE, "-s",
                                         "96x54",         "--window", "1000x800"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(args, env);
    }

    probe::ScratchDir scratch_{"ffglpreview"};
};

// Band A of the probe: r = Cursor_Size / 100, g = Background / 2.
const uint8_t* BandA(const Image& img)
{
    return img.Pixel(img.width / 2, 1);
}

bool SamePixels(const Image& a, const Image& b)
{
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

TEST_F(Preview, PresetFilesKeepEveryValueAndRefuseWhatIsNotAPreset)
{
    // Text with quotes, a backslash, a line break and a non-ASCII letter
    // comes back as it went in; numbers stay numbers.
    ffglrender::Preset saved;
    saved.moduleId = "PRB1";
    saved.moduleName = "Probe \"Effect\"";
    saved.values = {{"Cursor_Size", "92.2730026"},
                    {"Background", "Green"},
                    {"Title", "say \"hi\"\\ \nnext line \xc3\xa9"},
                    {"Mirror", "on"}};
    std::string error;
    ASSERT_TRUE(ffglrender::SavePreset(Path("p.json"), saved, &error)) << error;
    EXPECT_FALSE(fs::exists(Path("p.json.part")));
    ffglrender::Preset loaded;
    ASSERT_TRUE(ffglrender::LoadPreset(Path("p.json"), &loaded, &error)) << error;
    EXPECT_EQ(loaded.moduleId, saved.moduleId);
    EXPECT_EQ(loaded.moduleName, saved.moduleName);
    EXPECT_EQ(loaded.values, saved.values);

    struct Case
    {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {R"({"later": [1, {"x": null}], "params": {"A": 1e2, "B": true, "C": "\u00e9"}})", true},
        {R"({"params": {}})", true},
        {R"({"module": "PRB1"})", false},            // no params
        {R"({"params": {"A": }})", false},           // no value
        {R"({"params": {"A": [1]}})", false},        // not a scalar
        {R"({"params": {"A": 1}} trailing)", false}, // text after the object
        {R"({"params": {"A": "unterminated})", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        std::ofstream(Path("c.json"), std::ios::trunc) << c.text;
        ffglrender::Preset p;
        std::string why;
        EXPECT_EQ(ffglrender::LoadPreset(Path("c.json"), &p, &why), c.ok) << c.text << ": " << why;
        if (!c.ok)
        {
            EXPECT_NE(why.find("c.json"), std::string::npos) << why;
        }
    }
    // Members it does not know are read past; values come out as --param
    // takes them.
    std::ofstream(Path("c.json"), std::ios::trunc) << cases[0].text;
    ffglrender::Preset p;
    ASSERT_TRUE(ffglrender::LoadPreset(Path("c.json"), &p, &error)) << error;
    const std::vector<std::pair<std::string, std::string>> want = {
        {"A", "1e2"}, {"B", "on"}, {"C", "\xc3\xa9"}};
    EXPECT_EQ(p.values, want);

    // ffglrender refuses a broken preset before it renders anything.
    const Result r = RunProgram({FFGLRENDER_EXE, "-m", PROBE_MODULE, "--preset",
                                 Path("c.json") + "x", SAMPLE_PICTURE, Path("out.png")});
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("cannot read the preset"), std::string::npos) << r.output;
}

TEST_F(Preview, StillIsTheRenderToolsFrame)
{
    // The product on the sample as the sample render moves it, and the probe
    // with parameters set by name: frame for frame what ffglrender makes.
    struct Case
    {
        const char* module;
        std::vector<std::string> preview, render;
    };
    const Case cases[] = {
        {PRODUCT_MODULE, {}, {SAMPLE_PICTURE, "--motion", "sway"}},
        {PROBE_MODULE,
         {SAMPLE_PICTURE, "-p", "Cursor Size=70", "-p", "Background=Green", "--start-time", "2.5"},
         {SAMPLE_PICTURE, "-p", "Cursor Size=70", "-p", "Background=Green", "--start-time", "2.5"}},
        // The person matte replaces the sample's own alpha the same way.
        {PROBE_MODULE,
         {SAMPLE_PICTURE, "--matte", "person"},
         {SAMPLE_PICTURE, "--matte", "person"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> p = {
            FFGLPREVIEW_EXE, "-m",      c.module,           "-s", "160x90", "-n", "6", "--window",
            "900x640",       "--still", Path("preview.png")};
        p.insert(p.end(), c.preview.begin(), c.preview.end());
        const Result rp = RunProgram(p);
        ASSERT_EQ(rp.status, 0) << rp.output;
        std::vector<std::string> r = {FFGLRENDER_EXE, "-m", c.module, "-s",
                                      "160x90",       "-n", "6",      "-q"};
        r.insert(r.end(), c.render.begin(), c.render.end());
        r.push_back(Path("render.png"));
        const Result rr = RunProgram(r);
        ASSERT_EQ(rr.status, 0) << rr.output;
        EXPECT_TRUE(SamePixels(Load("preview.png"), Load("render.png"))) << c.module;
    }
}

TEST_F(Preview, ScreenshotShowsThePanelAndTheOutput)
{
    const Result r =
        Probe({"pattern", "-p", "Background=Green", "-n", "3", "--screenshot", Path("shot.png")});
    ASSERT_EQ(r.status, 0) << r.output;
    const Image shot = Load("shot.png");
    ASSERT_EQ(shot.width, 1000);
    ASSERT_EQ(shot.height, 800);
    // The panel (right 400 pixels): text and controls on it make many
    // distinct colours (the stats graphs, with colours of their own, are on
    // a tab of their own).
    std::vector<uint32_t> colours;
    for (int y = 0; y < shot.height; y += 2)
        for (int x = shot.width - 400; x < shot.width; x += 2)
        {
            const uint8_t* p = shot.Pixel(x, y);
            colours.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    EXPECT_GT(colours.size(), 12u);
    // The output fills the left area at the render aspect: its middle shows
    // the pattern's figure, its edge the checkerboard under the keyed-out
    // part; the window's own background is outside it.
    const uint8_t* middle = shot.Pixel(250, 320);
    const uint8_t* edge = shot.Pixel(20, 320);
    const uint8_t* outside = shot.Pixel(250, 30);
    EXPECT_GT(int(middle[0]) + middle[1] + middle[2], 150);
    EXPECT_NEAR(edge[0], edge[1], 2);
    EXPECT_GT(edge[0], 90);
    EXPECT_LT(outside[0], 40);
}

TEST_F(Preview, InputEventsMoveASliderAndPickAnOption)
{
    // Clicks near the right end of the slider and on the option list, then on
    // the entry it opens, all through the window's input queue.
    const Result plain = Probe({"pattern", "-n", "16", "--still", Path("plain.png")});
    ASSERT_EQ(plain.status, 0) << plain.output;
    const Result driven = Probe({"pattern", "-n", "16", "--still", Path("driven.png"),
                                 "--save-preset", Path("look.json"), "--events",
                                 "3:click:@Cursor Size|0.9;7:click:@Background;11:click:@Green"});
    ASSERT_EQ(driven.status, 0) << driven.output;
    const Image a = Load("plain.png"), b = Load("driven.png");
    EXPECT_NEAR(BandA(a)[0], 51, 2);  // the default, 20
    EXPECT_GT(BandA(b)[0], 200);      // about 90
    EXPECT_NEAR(BandA(a)[1], 0, 1);   // Transparent
    EXPECT_NEAR(BandA(b)[1], 128, 2); // Green

    // The preset holds what the panel set; loaded into the preview or given
    // to ffglrender it draws the same frame.
    ffglrender::Preset preset;
    std::string error;
    ASSERT_TRUE(ffglrender::LoadPreset(Path("look.json"), &preset, &error)) << error;
    EXPECT_EQ(preset.moduleId, "PRB1");
    bool sawGreen = false;
    for (const auto& [name, value] : preset.values)
        sawGreen |= name == "Background" && value == "Green";
    EXPECT_TRUE(sawGreen);
    // A slider's value is a JSON number in the file, as ffglrender writes it.
    EXPECT_EQ(preset.numbers.count("Cursor_Size"), 1u);
    const Result again =
        Probe({"pattern", "-n", "16", "--preset", Path("look.json"), "--still", Path("again.png")});
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_TRUE(SamePixels(Load("again.png"), b));

    const Result viaPreview =
        Probe({SAMPLE_PICTURE, "-n", "4", "--preset", Path("look.json"), "--still", Path("p.png")});
    ASSERT_EQ(viaPreview.status, 0) << viaPreview.output;
    const Result viaRender =
        RunProgram({FFGLRENDER_EXE, "-m", PROBE_MODULE, "-s", "96x54", "-n", "4", "-q", "--preset",
                    Path("look.json"), SAMPLE_PICTURE, Path("r.png")});
    ASSERT_EQ(viaRender.status, 0) << viaRender.output;
    EXPECT_TRUE(SamePixels(Load("p.png"), Load("r.png")));
}

TEST_F(Preview, CapturesAStillAndARecordingFromThePanel)
{
    // Captures are named by the module and land in the working folder.
    const fs::path before = fs::current_path();
    fs::current_path(scratch_.Dir());
    const Result r = Probe({"pattern", "-n", "20", "--events",
                            "3:click:@Save still (PNG);8:click:@Record (MP4);"
                            "14:click:@Stop recording"});
    fs::current_path(before);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch_.Dir()))
        if (fs::file_size(entry.path()) > 0) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u) << r.output;
    EXPECT_EQ(names[0], "PRB1-clip-002.mp4");
    EXPECT_EQ(names[1], "PRB1-still-001.png");
    const Image still = Load("PRB1-still-001.png");
    EXPECT_EQ(still.width, 96);
    EXPECT_EQ(still.height, 54);
}

TEST_F(Preview, HotReloadKeepsValuesAndSurvivesABrokenBuild)
{
    const std::string module = Path("probe.so");
    fs::copy_file(PROBE_MODULE, module);
    const Watched w =
        RunWatched(module, Path("end.png"),
                   {{"running", [&] { WriteNewBuild(module); }},
                    {"reloaded", [&] { std::ofstream(module, std::ios::trunc) << "not a module"; }},
                    {"did not load", {}}});
    const Result& r = w.result;
    ASSERT_EQ(w.reached, 3u) << r.output;
    EXPECT_LT(r.status, 128) << r.output;
    EXPECT_NE(r.output.find("previous one keeps running"), std::string::npos) << r.output;
    // The old module still draws, with the value given before the reload.
    EXPECT_GT(BandA(Load("end.png"))[0], 170);
    EXPECT_LT(BandA(Load("end.png"))[0], 185);
}

TEST_F(Preview, ClipsLoopAndDroppedFilesBecomeTheInputOrThePreset)
{
    // A four-frame clip run for ten frames starts again at its end.
    const Result make =
        RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=64x36:rate=10", "-frames:v", "4", Path("clip.mp4")});
    ASSERT_EQ(make.status, 0) << make.output;
    const Result clip = Probe({Path("clip.mp4"), "-n", "10", "--still", Path("clip.png")});
    EXPECT_EQ(clip.status, 0) << clip.output;
    EXPECT_EQ(Load("clip.png").width, 96);

    // Dropped on the window: a preset is loaded, a picture becomes the input.
    std::ofstream(Path("look.json")) << R"({"module": "PRB1", "params": {"Cursor_Size": 90}})";
    const Result dropped = Probe({"pattern", "-n", "8", "--still", Path("dropped.png"), "--events",
                                  "2:drop:" + Path("look.json") + ";3:drop:" SAMPLE_PICTURE});
    ASSERT_EQ(dropped.status, 0) << dropped.output;
    EXPECT_NE(dropped.output.find("loaded the preset"), std::string::npos) << dropped.output;
    EXPECT_NE(dropped.output.find("input: " SAMPLE_PICTURE), std::string::npos) << dropped.output;
    const Result direct =
        Probe({SAMPLE_PICTURE, "-p", "Cursor Size=90", "-n", "8", "--still", Path("direct.png")});
    ASSERT_EQ(direct.status, 0) << direct.output;
    EXPECT_NEAR(BandA(Load("dropped.png"))[0], 230, 2);
    // Below the bands the frame is the sample's, as when it is given at the start.
    const Image a = Load("dropped.png"), b = Load("direct.png");
    EXPECT_TRUE(std::equal(a.Pixel(0, 20), a.Pixel(0, a.height - 1), b.Pixel(0, 20)));
}

TEST_F(Preview, AModuleThatFailsAtStartIsLoadedOnceItsBuildIsFixed)
{
    const std::string module = Path("probe.so");
    std::ofstream(module) << "not a module yet";
    const Watched w = RunWatched(module, Path("end.png"),
                                 {{"error:", [&] { WriteNewBuild(module); }}, {"reloaded", {}}});
    ASSERT_EQ(w.reached, 2u) << w.result.output;
    EXPECT_LT(w.result.status, 128) << w.result.output;
    // The value given on the command line waited for the module.
    EXPECT_NEAR(BandA(Load("end.png"))[0], 178, 2);
}

TEST_F(Preview, BadInputGivesAMessageNotACrash)
{
    std::ofstream(Path("corrupt.mp4")) << "this is no video";
    std::ofstream(Path("bad.json")) << "{\"params\": {\"Cursor_Size\": }";
    struct Case
    {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* message;
    };
    const Case cases[] = {
        {{"/dev/video97"}, {}, "no camera at /dev/video97"},
        {{Path("corrupt.mp4")}, {}, "corrupt.mp4"},
        {{"pattern"}, {"PROBE_FAIL_INSTANTIATE=1"}, "failed to create an instance"},
        {{"pattern", "--preset", Path("bad.json")}, {}, "is not valid JSON"},
        {{"pattern", "-m", Path("missing.so")}, {}, "no such file"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-n", "3", "--screenshot", Path("shot.png")});
        fs::remove(Path("shot.png"));
        const Result r = Probe(args, c.env);
        // A failed run says so, and the window still worked to the end.
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_TRUE(fs::exists(Path("shot.png"))) << r.output;
    }
}

// The options the preview shares with the render tool are read by the same
// code: the same texts are refused with the same messages, before any window.
TEST_F(Preview, SharedOptionsAreRefusedAsTheRenderToolRefusesThem)
{
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--fit", "diagonal"}, "unknown fit \"diagonal\"; use contain, cover or stretch"},
        {{"--motion", "spin"}, "unknown motion \"spin\"; the paths are"},
        {{"-p", "Title"}, "parameter \"Title\" has no value"},
        {{"-n", "0"}, "-n needs a frame count of at least 1"},
        {{"--tempo"}, "--tempo needs beats per minute above 0"},
    };
    for (const auto& [args, message] : cases)
    {
        const Result r = Probe(args);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
    }
}

// A module's parameters as ffglrender --list prints them: display name and
// group, in the module's order.
struct Listed
{
    std::string name, group;
};

std::string Trim(const std::string& text)
{
    const size_t a = text.find_first_not_of(' ');
    const size_t b = text.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

std::vector<Listed> ListParams(const std::string& module)
{
    const Result r = RunProgram({FFGLRENDER_EXE, "-m", module, "--list"});
    std::vector<Listed> out;
    std::istringstream in(r.output);
    std::string line;
    size_t nameAt = std::string::npos, typeAt = 0, groupAt = 0;
    while (std::getline(in, line))
    {
        if (nameAt == std::string::npos)
        {
            if (line.find("  #  Name") != 0 && line.find("#  Name") == std::string::npos) continue;
            nameAt = line.find("Name");
            typeAt = line.find("Type");
            groupAt = line.find("Group");
            continue;
        }
        // Rows start with their number; option lists under them do not.
        if (line.size() <= typeAt || Trim(line.substr(0, nameAt)).empty()) continue;
        Listed p;
        p.name = Trim(line.substr(nameAt, typeAt - nameAt));
        p.group = line.size() > groupAt ? Trim(line.substr(groupAt)) : "";
        out.push_back(p);
    }
    return out;
}

// The controls the panel showed, from its "look" lines, each once, in the
// order they first appeared; with values, "Label = value" for the controls
// that show one.
std::vector<std::string> SeenControls(const std::string& output, bool withValues = false)
{
    std::vector<std::string> seen;
    const std::string mark = "ffglpreview: on screen: ";
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind(mark, 0) != 0) continue;
        std::string rest = line.substr(mark.size());
        for (size_t at = 0; at <= rest.size();)
        {
            size_t end = rest.find(" | ", at);
            if (end == std::string::npos) end = rest.size();
            std::string label = rest.substr(at, end - at);
            if (!withValues) label = label.substr(0, label.find(" = "));
            if (std::find(seen.begin(), seen.end(), label) == seen.end()) seen.push_back(label);
            at = end + 3;
        }
    }
    return seen;
}

// The rows a host lists: each group's heading where its run of rows starts.
std::vector<std::string> HostOrder(const std::vector<Listed>& params)
{
    std::vector<std::string> rows;
    std::string group;
    for (const Listed& p : params)
    {
        if (p.group != group && !p.group.empty()) rows.push_back("[" + p.group + "]");
        group = p.group;
        rows.push_back(p.name);
    }
    return rows;
}

std::vector<std::string> OnlyThese(const std::vector<std::string>& seen,
                                   const std::vector<std::string>& wanted)
{
    std::vector<std::string> out;
    for (const std::string& s : seen)
        if (std::find(wanted.begin(), wanted.end(), s) != wanted.end()) out.push_back(s);
    return out;
}

TEST_F(Preview, EveryParameterOfOurModuleIsFoundInThePanelInTheHostsOrder)
{
    const std::vector<Listed> params = ListParams(PRODUCT_MODULE);
    ASSERT_GT(params.size(), 30u);
    const std::vector<std::string> expected = HostOrder(params);

    // Scrolled from top to bottom with the wheel at 1280x720, looking after
    // each turn; then the host settings.
    std::string events = "2:point:@Cursors;3:look";
    long frame = 4;
    for (int turn = 0; turn < 24; ++turn, frame += 3)
        events += ";" + std::to_string(frame) + ":wheel:-2;" + std::to_string(frame + 2) + ":look";
    events += ";" + std::to_string(frame) + ":click:@Host;" + std::to_string(frame + 3) + ":look";
    const Result r = RunProgram({FFGLPREVIEW_EXE, "-m", PRODUCT_MODULE, "-s", "128x72", "--window",
                                 "1280x720", "-n", std::to_string(frame + 5), "--events", events});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> seen = SeenControls(r.output);
    EXPECT_EQ(OnlyThese(seen, expected), expected) << r.output;
    // Values in the module's words, the bare "%f" numbers shortened.
    const std::vector<std::string> values = SeenControls(r.output, true);
    for (const char* shown : {"Cursors = 0.3", "Cursor Size = 30", "Top Bias = 0.85",
                              "Motion Decay = 0.92", "Background = Green Screen"})
        EXPECT_NE(std::find(values.begin(), values.end(), shown), values.end()) << shown;
    // Nothing cut off at the panel's edge, the render size's Apply and the
    // input's field among them.
    EXPECT_EQ(r.output.find("cut off:"), std::string::npos) << r.output;
    for (const char* label : {"Apply", "Input", "Input in use", "Save preset", "Load preset"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), label), seen.end()) << label;

    // The filter keeps the rows whose name or group has the text, under
    // their heading.
    const Result f =
        RunProgram({FFGLPREVIEW_EXE, "-m", PRODUCT_MODULE, "-s", "128x72", "--window", "1280x720",
                    "-n", "12", "--events", "2:click:@Filter;5:text:LOGO;9:look"});
    ASSERT_EQ(f.status, 0) << f.output;
    const std::vector<std::string> logo = {"[Logo]", "Logo",   "Logo Place",  "Logo Size",
                                           "Logo X", "Logo Y", "Logo Opacity"};
    EXPECT_EQ(OnlyThese(SeenControls(f.output), expected), logo) << f.output;
}

TEST_F(Preview, HotReloadKeepsValuesThroughAnotherModuleInBetween)
{
    // The watched file becomes another module (without the parameter) and
    // then the probe again: the value given at the start comes back.
    const std::string module = Path("probe.so");
    fs::copy_file(PROBE_MODULE, module);
    const Watched w = RunWatched(module, Path("end.png"),
                                 {{"running", [&] { WriteNewBuild(module, COPY_MODULE, 2); }},
                                  {"reloaded", [&] { WriteNewBuild(module, PROBE_MODULE, 4); }},
                                  {"reloaded", {}}});
    ASSERT_EQ(w.reached, 3u) << w.result.output;
    EXPECT_NE(w.result.output.find("0 parameters"), std::string::npos) << w.result.output;
    EXPECT_NEAR(BandA(Load("end.png"))[0], 178, 2) << w.result.output; // Cursor Size 70
}

TEST_F(Preview, PresetsAreNumberedOrNamedAndNeverReplacedUnasked)
{
    std::ofstream(Path("taken.json")) << "keep me";
    const fs::path before = fs::current_path();
    fs::current_path(scratch_.Dir());
    const std::string typeTaken = "9:click:@Preset file;11:text:taken;14:click:@Save preset";
    const Result asked = Probe({"pattern", "-n", "18", "--events",
                                "3:click:@Save preset;6:click:@Save preset;" + typeTaken});
    const std::string kept = [&]
    {
        std::ifstream in(Path("taken.json"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const Result replaced =
        Probe({"pattern", "-n", "22", "--events", typeTaken + ";18:click:@Replace"});
    fs::current_path(before);
    ASSERT_EQ(asked.status, 0) << asked.output;
    ASSERT_EQ(replaced.status, 0) << replaced.output;
    // Numbered as stills are, in the working folder, each a whole preset.
    for (const char* name : {"PRB1-look-001.json", "PRB1-look-002.json"})
    {
        ffglrender::Preset p;
        std::string error;
        EXPECT_TRUE(ffglrender::LoadPreset(Path(name), &p, &error)) << name << ": " << error;
        EXPECT_EQ(p.moduleId, "PRB1");
    }
    // A typed name that is taken waits for Replace.
    EXPECT_EQ(kept, "keep me") << asked.output;
    EXPECT_NE(asked.output.find("taken.json already exists"), std::string::npos) << asked.output;
    ffglrender::Preset p;
    std::string error;
    EXPECT_TRUE(ffglrender::LoadPreset(Path("taken.json"), &p, &error)) << replaced.output;
    EXPECT_NE(replaced.output.find("replaced the preset taken.json"), std::string::npos)
        << replaced.output;
}

TEST_F(Preview, CapturesAreNamedAfterTheModuleShownNow)
{
    // The watched file becomes another module; what is saved after that
    // carries the new module's id. The reload takes a few frames; the saves
    // come long after.
    const std::string module = Path("probe.so");
    fs::copy_file(PROBE_MODULE, module);
    const fs::path before = fs::current_path();
    fs::current_path(scratch_.Dir());
    const Watched w =
        RunWatched(module, Path("end.png"),
                   {{"running", [&] { WriteNewBuild(module, COPY_MODULE, 2); }},
                    {"reloaded", {}},
                    {"saved the preset", {}}},
                   {"--events", "1000:click:@Save still (PNG);1003:click:@Save preset"});
    fs::current_path(before);
    ASSERT_EQ(w.reached, 3u) << w.result.output;
    EXPECT_TRUE(fs::exists(Path("CPY0-still-001.png"))) << w.result.output;
    EXPECT_TRUE(fs::exists(Path("CPY0-look-002.json"))) << w.result.output;
}

TEST_F(Preview, RecordingKeepsTheTimesFramesWereDrawnAndTheClipsSound)
{
    // A clip with sound, shown live with a host clock of 5 frames a second
    // while the window draws many more: the recording lasts as long as it
    // was recorded, not frames / 5, and carries the clip's sound.
    const Result make = RunProgram({"/usr/bin/ffmpeg",
                                    "-v",
                                    "error",
                                    "-y",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "testsrc=size=64x36:rate=10",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "sine=frequency=440:sample_rate=44100",
                                    "-t",
                                    "3",
                                    "-c:v",
                                    "libx264",
                                    "-pix_fmt",
                                    "yuv420p",
                                    "-c:a",
                                    "aac",
                                    Path("sound.mp4")});
    ASSERT_EQ(make.status, 0) << make.output;
    const fs::path before = fs::current_path();
    fs::current_path(scratch_.Dir());
    Child c = Spawn({FFGLPREVIEW_EXE, "-m", PROBE_MODULE, "-s", "96x54", "--window", "1000x800",
                     "-r", "5", Path("sound.mp4"), "--events",
                     "5:click:@Record (MP4);205:click:@Stop recording"});
    fs::current_path(before);
    ASSERT_GT(c.pid, 0);
    using Steady = std::chrono::steady_clock;
    Steady::time_point started{}, stopped{};
    const std::string output = ReadLines(c, 240,
                                         [&](const std::string& line)
                                         {
                                             if (line.find("recording to") != std::string::npos)
                                                 started = Steady::now();
                                             if (line.find("recorded ") != std::string::npos ||
                                                 line.find("error") != std::string::npos)
                                             {
                                                 stopped = Steady::now();
                                                 kill(c.pid, SIGTERM);
                                             }
                                         });
    EXPECT_LT(Wait(c), 128) << output;
    ASSERT_NE(started, Steady::time_point{}) << output;
    ASSERT_NE(stopped, Steady::time_point{}) << output;
    const double wall = std::chrono::duration<double>(stopped - started).count();
    const std::string clip = Path("PRB1-clip-001.mp4");
    ASSERT_TRUE(fs::exists(clip)) << output;
    auto probeDuration = [&](const char* stream)
    {
        const Result p = RunProgram({"/usr/bin/ffprobe", "-v", "error", "-select_streams", stream,
                                     "-show_entries", "stream=duration", "-of", "csv=p=0", clip});
        return p.output.empty() ? -1.0 : std::strtod(p.output.c_str(), nullptr);
    };
    const double video = probeDuration("v:0"), audio = probeDuration("a:0");
    // The wall time also holds ffmpeg finishing the file.
    EXPECT_GT(video, 0.3 * wall) << output;
    EXPECT_LT(video, wall + 0.5) << output;
    EXPECT_NEAR(audio, video, 0.1) << output;
    EXPECT_FALSE(fs::exists(Path("PRB1-clip-001.part.mp4")));
}

// Mean loudness of the first `seconds` of a file's sound in dB; -1000 when
// it has none.
double MeanVolume(const std::string& file, double seconds)
{
    const Result r = RunProgram({"/usr/bin/ffmpeg", "-hide_banner", "-t", std::to_string(seconds),
                                 "-i", file, "-af", "volumedetect", "-f", "null", "-"});
    const size_t at = r.output.find("mean_volume: ");
    return at == std::string::npos ? -1000.0 : std::strtod(r.output.c_str() + at + 13, nullptr);
}

TEST_F(Preview, ARecordingsSoundStartsWhereItsPictureDoes)
{
    // A 10 fps clip, silent for its first second and then a tone, recorded
    // frame by frame from its frame 3 (silence ahead) or its frame 16
    // (the tone already playing).
    const Result make = RunProgram({"/usr/bin/ffmpeg",
                                    "-v",
                                    "error",
                                    "-y",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "testsrc=size=64x36:rate=10",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "aevalsrc='if(gt(t,1),sin(440*2*PI*t),0)':s=44100:d=3",
                                    "-t",
                                    "3",
                                    "-c:v",
                                    "libx264",
                                    "-pix_fmt",
                                    "yuv420p",
                                    "-c:a",
                                    "aac",
                                    Path("late.mp4")});
    ASSERT_EQ(make.status, 0) << make.output;
    struct Case
    {
        int clickFrame;
        bool loud;
    };
    for (const Case c : {Case{2, false}, Case{15, true}})
    {
        const fs::path before = fs::current_path();
        fs::current_path(scratch_.Dir());
        fs::remove(Path("PRB1-clip-001.mp4"));
        const Result r = Probe({Path("late.mp4"), "-n", "40", "--events",
                                std::to_string(c.clickFrame) + ":click:@Record (MP4)"});
        fs::current_path(before);
        ASSERT_EQ(r.status, 0) << r.output;
        const double volume = MeanVolume(Path("PRB1-clip-001.mp4"), 0.3);
        if (c.loud)
            EXPECT_GT(volume, -20.0) << r.output;
        else
            EXPECT_LT(volume, -60.0) << r.output;
    }
}

} // namespace
