// The render tool run as a user runs it: a real process, a real GL context,
// a probe module that paints its parameters and clock into the frame.

#include "tests/support/ScratchDir.h"
#include "tools/render/Image.h"
#include "tools/render/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Drives the ffglrender executable the way a user does, one child process per run, and checks what
// it leaves on disk and what it prints to stdout and stderr combined. RunTool builds the command
// line, can set environment variables around the spawn, and restores them afterwards. The
// RenderTool fixture gives each test a scratch directory holding a 40x30 PNG. Most runs load a
// probe module that paints its parameter values and clock into three bands near the top of each
// frame, which the Band helpers sample. Tests that need ffmpeg skip themselves when it is not
// found, and the interrupt test spawns the tool directly so it can signal it.
extern char** environ;

namespace fs = std::filesystem;
using ffglrender::Image;

namespace
{

// Outcome of one run of the tool; status stays -1 when the process could not be started.
struct Result
{
    // Whatever Subprocess::Wait returns, compared below against 0, 1, 2 and 128 plus a signal
    // number.
    int status = -1;
    std::string output; // stdout and stderr together
};

// Runs ffglrender with args; extra "NAME=VALUE" entries change the
// environment for this run only.
Result RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    // Each entry is a name and its old value prefixed with '=', or an empty string if the variable
    // was unset, so a variable that was set to "" is still told apart from one that was absent.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const std::string& e : env)
    {
        // Everything before the first '=' is the name and everything after it the value, so
        // "PATH=/nonexistent" sets PATH to "/nonexistent".
        const std::string name = e.substr(0, e.find('='));
        const char* old = std::getenv(name.c_str());
        // For example, an old PATH of "/usr/bin" is stored as "=/usr/bin", and an unset
        // PROBE_FAIL_AT_FRAME is stored as "".
        saved.emplace_back(name, old ? std::string("=") + old : std::string());
        // The variables are changed in this test process itself just before the spawn, and put
        // back after the child has exited.
        setenv(name.c_str(), e.substr(e.find('=') + 1).c_str(), 1);
    }
    // argv[0] is the tool's path, followed by the caller's arguments unchanged, one argument per
    // element.
    std::vector<std::string> argv = {FFGLRENDER_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    ffglrender::SpawnOptions opt;
    opt.pipeStdout = true;
    opt.stderrToStdout = true;
    std::string error;
    Result r;
    // Stdout is piped and stderr merged into it, so every expected message can be searched for in
    // the one string.
    auto p = ffglrender::Subprocess::Spawn(argv, opt, &error);
    if (p)
    {
        r.output = p->ReadAll();
        // ReadAll comes first so the pipe is drained before the wait; the child then never blocks
        // on a full pipe.
        r.status = p->Wait();
    }
    else
        r.output = error;
    // Restoring the environment happens whether or not the spawn succeeded, so one case's
    // variables never leak into the next case.
    for (const auto& [name, value] : saved)
    {
        // An empty saved value means the variable did not exist before, so it is removed rather
        // than set to "".
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str() + 1, 1);
    }
    return r;
}

// Fixture for the whole suite: a fresh scratch directory per test, with in.png already written and
// kept in input_ for comparisons.
class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 40 x 30: a red-to-blue ramp, opaque on the left half, half
        // transparent on the right.
        Image img = Image::Make(40, 30);
        // Values stay inside a byte: red reaches 39*6 = 234, blue falls to 255 - 234 = 21, and
        // green reaches 29*8 = 232.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
            {
                uint8_t* p = img.Pixel(x, y);
                p[0] = uint8_t(x * 6);
                p[1] = uint8_t(y * 8);
                p[2] = uint8_t(255 - x * 6);
                // Columns 0 to 19 have alpha 255 and columns 20 to 39 have alpha 128, which later
                // tests sample at x = 5 and x = 30.
                p[3] = x < 20 ? 255 : 128;
            }
        std::string error;
        ASSERT_TRUE(ffglrender::SavePng(Path("in.png"), img, &error)) << error;
        input_ = img;
    }

    std::string Path(const std::string& name) const { return scratch_.Path(name); }
    Image Load(const std::string& name) const { return scratch_.Load(name); }

    // Puts the probe module first and passes the caller's input, output and options after it.
    Result Render(std::vector<std::string> extra)
    {
        std::vector<std::string> args = {"--module", PROBE_MODULE};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTool(args);
    }

    // Every Path and Load call resolves a name inside this directory, so tests never share files.
    probe::ScratchDir scratch_{"ffglrender"};
    Image input_;
};

// Band A of the probe: r = Cursor_Size / 100, g = Background / 2,
// b = len(Title) / 255. Band B: r = fract(time), g = tempo / 240, b = phase.
const uint8_t* BandA(const Image& img)
{
    // Row 1 at the middle column; the bands end above row 12, where the pixel checks begin.
    return img.Pixel(img.width / 2, 1);
}
const uint8_t* BandB(const Image& img)
{
    // Row 5 samples the clock values that the comment above lists for band B.
    return img.Pixel(img.width / 2, 5);
}
const uint8_t* BandC(const Image& img)
{
    // Row 9; its red is 255 when the module is told to follow the host clock and 0 under
    // --wall-clock.
    return img.Pixel(img.width / 2, 9);
}

// One still frame from a PNG to a PNG with no options, which exercises the default size, frame
// count and parameters.
TEST_F(RenderTool, StillInPngOutKeepsSizeAndPixels)
{
    const Result r = Render({Path("in.png"), Path("out.png")});
    ASSERT_EQ(r.status, 0) << r.output;
    const Image out = Load("out.png");
    ASSERT_EQ(out.width, 40);
    ASSERT_EQ(out.height, 30);
    // Below the probe's bands the input comes back, alpha included, through
    // premultiplied upload and straight write-out.
    for (int y = 12; y < 30; y += 3)
        for (int x = 0; x < 40; x += 3)
        {
            const uint8_t* a = input_.Pixel(x, y);
            const uint8_t* b = out.Pixel(x, y);
            EXPECT_EQ(b[3], a[3]) << x << "," << y;
            // Colour may be off by up to 3 from the premultiply and unpremultiply rounding; alpha
            // has to match exactly.
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(b[c], a[c], 3) << x << "," << y << " c" << c;
        }
    // Defaults reach the module: Cursor_Size 20, option 0, title "NUV".
    EXPECT_NEAR(BandA(out)[0], 51, 1);
    // Worked values: Cursor_Size 20 gives 20/100*255 = 51 in red, option index 0 gives 0 in green,
    // and the three letters of "NUV" give 3 in blue.
    EXPECT_NEAR(BandA(out)[1], 0, 1);
    EXPECT_NEAR(BandA(out)[2], 3, 1);
}

TEST_F(RenderTool, ParametersSetByNameReachTheModule)
{
    struct Case
    {
        std::vector<std::string> params;
        int channel;
        int expected;
    };
    // Name matching here ignores case, spaces and underscores, and option labels match in any
    // case. Worked values: 40 gives 0.4*255 = 102, option Green (index 1) gives 1/2*255, about
    // 128, Source (index 2) gives 255, and eleven letters give 11.
    const Case cases[] = {
        {{"Cursor Size=40"}, 0, 102},
        {{"Cursor_Size=40"}, 0, 102},
        {{"cursorsize=100"}, 0, 255},
        {{"Background=Source"}, 1, 255},
        {{"Background=Green"}, 1, 128},
        {{"Background=source"}, 1, 255},
        {{"Title=HELLO WORLD"}, 2, 11},
        {{"Title="}, 2, 0},
        {{"Cursor Size=10", "Cursor Size=60"}, 0, 153}, // the last one wins
    };
    for (const Case& c : cases)
    {
        // -n 2 renders two frames into a single PNG path, and BandA reads whichever frame ends up
        // in out.png.
        std::vector<std::string> args = {Path("in.png"), Path("out.png"), "-n", "2"};
        for (const std::string& p : c.params) args.insert(args.end(), {"-p", p});
        const Result r = Render(args);
        ASSERT_EQ(r.status, 0) << c.params[0] << "\n" << r.output;
        EXPECT_NEAR(BandA(Load("out.png"))[c.channel], c.expected, 1) << c.params[0];
    }
}

TEST_F(RenderTool, SwitchParameterChangesThePicture)
{
    // The probe's Mirror switch flips the picture left to right.
    ASSERT_EQ(Render({Path("in.png"), Path("out.png"), "-p", "Mirror=on"}).status, 0);
    const Image out = Load("out.png");
    // Mirrored: the red ramp now falls from left to right.
    EXPECT_GT(out.Pixel(2, 20)[0], out.Pixel(37, 20)[0]);
    // The left edge now shows the right half of the input, so it carries that half's alpha of 128.
    EXPECT_EQ(out.Pixel(2, 20)[3], 128);
}

TEST_F(RenderTool, HostClockFollowsTheFrameNumber)
{
    // Frames are numbered from 0, at 8 frames per second, with the clock starting at 0.25 seconds.
    const Result r = Render({Path("in.png"), Path("seq/f_%03d.png"), "-n", "4", "-r", "8",
                             "--start-time", "0.25", "--tempo", "120", "--bar-phase", "0.5"});
    ASSERT_EQ(r.status, 0) << r.output;
    for (int i = 0; i < 4; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "seq/f_%03d.png", i);
        const Image f = Load(name);
        ASSERT_FALSE(f.Empty());
        // Frame 3, for example: t = 0.625, so red is about 0.625*255 = 159, and green is
        // 120/240*255, about 128.
        const double t = 0.25 + i / 8.0;
        EXPECT_NEAR(BandB(f)[0], (t - std::floor(t)) * 255, 1.5) << i;
        EXPECT_NEAR(BandB(f)[1], 128, 1) << i;
        // 120 bpm, 4 beats a bar: half a bar per second.
        const double phase = 0.5 + (i / 8.0) * 0.5;
        // Frame 3: phase = 0.5 + 0.375*0.5 = 0.6875, so blue is about 175; the 1.5 tolerance
        // allows for byte rounding.
        EXPECT_NEAR(BandB(f)[2], (phase - std::floor(phase)) * 255, 1.5) << i;
    }
    // Asking for four frames writes exactly f_000 to f_003.
    EXPECT_FALSE(fs::exists(Path("seq/f_004.png")));

    // The module is told to follow the host clock, unless the user asks for
    // real time.
    EXPECT_EQ(BandC(Load("seq/f_000.png"))[0], 255);
    // A single frame at the wall clock, to compare against the host-clock sequence above.
    ASSERT_EQ(Render({Path("in.png"), Path("wall.png"), "-n", "1", "--wall-clock"}).status, 0);
    EXPECT_EQ(BandC(Load("wall.png"))[0], 0);
}

TEST_F(RenderTool, SingleStillIsTheSameFrameAsInASequence)
{
    // The clock and the motion path depend on the frame number alone, so
    // frame 5 is the same picture however it was asked for.
    ASSERT_EQ(Render({Path("in.png"), Path("seq/%d.png"), "-n", "8", "--motion", "circle"}).status,
              0);
    // --still 5 renders only frame 5 and writes it as one picture.
    ASSERT_EQ(
        Render({Path("in.png"), Path("five.png"), "--still", "5", "--motion", "circle"}).status, 0);
    const Image a = Load("seq/5.png"), b = Load("five.png");
    // The whole RGBA buffers are compared byte for byte, not just sampled pixels.
    EXPECT_EQ(a.rgba, b.rgba);
    // The neighbouring frame has to differ, or the equality above would prove nothing.
    EXPECT_NE(Load("seq/4.png").rgba, b.rgba);
}

TEST_F(RenderTool, SizeMotionAndContactSheet)
{
    // Output ending in a separator is a folder, and frames are written into it as frame_NNNNN.png.
    const Result r = Render({Path("in.png"), Path("frames/"), "-s", "64x48", "-n", "6", "--motion",
                             "sway", "--contact-sheet", Path("sheet.png"), "--sheet-frames", "3"});
    ASSERT_EQ(r.status, 0) << r.output;
    const Image first = Load("frames/frame_00000.png"), later = Load("frames/frame_00003.png");
    ASSERT_EQ(first.width, 64);
    ASSERT_EQ(first.height, 48);
    // Contained 40x30 -> 64x48: the picture fills the frame; sway moves it.
    EXPECT_NE(first.rgba, later.rgba);
    const Image sheet = Load("sheet.png");
    // Three 64-pixel frames in a row plus spacing make the sheet wider than 192, and its corner is
    // opaque.
    EXPECT_GT(sheet.width, 3 * 64);
    EXPECT_EQ(sheet.Pixel(0, 0)[3], 255);
}

TEST_F(RenderTool, SequenceInPngSequenceOut)
{
    // Three 16x16 solid-red pictures numbered p1 to p3, with red 60, 120 and 180.
    fs::create_directories(Path("src"));
    for (int i = 1; i <= 3; ++i)
    {
        Image img = Image::Make(16, 16);
        for (size_t k = 0; k < img.rgba.size(); k += 4)
        {
            img.rgba[k] = uint8_t(i * 60);
            img.rgba[k + 3] = 255;
        }
        std::string error;
        ASSERT_TRUE(ffglrender::SavePng(Path("src/p" + std::to_string(i) + ".png"), img, &error));
    }
    const Result r = Render({Path("src/p#.png"), Path("out/%d.png")});
    ASSERT_EQ(r.status, 0) << r.output;
    // '#' in the input path matches the numbered files starting at p1, and %d output starts at 0,
    // so input p1 becomes out/0.png. Pixel (8,12) lies below the probe's bands.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(Load("out/" + std::to_string(i) + ".png").Pixel(8, 12)[0], (i + 1) * 60, 1);
    // Exactly three outputs for the three inputs found.
    EXPECT_FALSE(fs::exists(Path("out/3.png")));
}

TEST_F(RenderTool, ClipInAndOutThroughFfmpeg)
{
    const std::string ffmpeg = ffglrender::FindProgram("ffmpeg");
    if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg not installed";
    ffglrender::SpawnOptions quiet;
    std::string error;
    // lavfi testsrc makes a 12-frame, 64x48 clip at 10 fps without any media file.
    auto make = ffglrender::Subprocess::Spawn({ffmpeg, "-v", "error", "-y", "-f", "lavfi", "-i",
                                               "testsrc=size=64x48:rate=10", "-frames:v", "12",
                                               "-pix_fmt", "yuv420p", Path("clip.mp4")},
                                              quiet, &error);
    ASSERT_TRUE(make) << error;
    ASSERT_EQ(make->Wait(), 0);

    // Video in, video out: every frame goes through, at the clip's rate.
    Result r = Render({Path("clip.mp4"), Path("out.mp4"), "-p", "Background=Source"});
    // No -n is given, so the frame count and rate come from the clip itself.
    ASSERT_EQ(r.status, 0) << r.output;
    ffglrender::SpawnOptions pipe;
    pipe.pipeStdout = true;
    // -count_frames makes ffprobe decode the stream, so nb_read_frames is a real count rather than
    // a header field.
    auto probe = ffglrender::Subprocess::Spawn(
        {ffglrender::FindProgram("ffprobe"), "-v", "error", "-count_frames", "-select_streams",
         "v:0", "-show_entries", "stream=width,height,nb_read_frames,avg_frame_rate", "-of",
         "csv=p=0", Path("out.mp4")},
        pipe, &error);
    ASSERT_TRUE(probe) << error;
    const std::string info = probe->ReadAll();
    EXPECT_EQ(probe->Wait(), 0);
    // Expected: size 64x48, rate 10/1 and all 12 frames.
    EXPECT_NE(info.find("64,48,10/1,12"), std::string::npos) << info;

    // Video in, PNG frames out: the decoded picture is really there.
    r = Render({Path("clip.mp4"), Path("png/%02d.png"), "-n", "3"});
    ASSERT_EQ(r.status, 0) << r.output;
    // Stopping before the clip's end is the user's choice, not ffmpeg's
    // failure to write into a closed pipe.
    EXPECT_EQ(r.output.find("roken pipe"), std::string::npos) << r.output;
    // The searches leave out the first letter so they match both "Error" and "error", and "Broken"
    // and "broken".
    EXPECT_EQ(r.output.find("rror"), std::string::npos) << r.output;
    const Image f = Load("png/02.png");
    ASSERT_EQ(f.width, 64);
    EXPECT_EQ(f.Pixel(32, 30)[3], 255);
    // -n 3 writes 00 to 02 only; 02.png is opaque at its centre because testsrc has no alpha.
    EXPECT_FALSE(fs::exists(Path("png/03.png")));

    // Matroska gives no frame count up front; the packets are counted, so a
    // contact sheet still knows which frames to keep.
    make = ffglrender::Subprocess::Spawn(
        {ffmpeg, "-v", "error", "-y", "-i", Path("clip.mp4"), "-c:v", "ffv1", Path("clip.mkv")},
        quiet, &error);
    // FFV1 in Matroska, which the comment above says reports no frame count before reading.
    ASSERT_TRUE(make) << error;
    ASSERT_EQ(make->Wait(), 0);
    r = Render({Path("clip.mkv"), Path("mkv/"), "--contact-sheet", Path("sheet.png"),
                "--sheet-frames", "4"});
    ASSERT_EQ(r.status, 0) << r.output;
    // All 12 frames, 00000 to 00011, are written into the folder.
    EXPECT_TRUE(fs::exists(Path("mkv/frame_00011.png")));
    EXPECT_FALSE(fs::exists(Path("mkv/frame_00012.png")));
    // The expected sheet width is 3*64 + 4*6 = 216 pixels.
    EXPECT_EQ(Load("sheet.png").width, 3 * 64 + 4 * 6);

    // The alpha-keeping formats round-trip the probe's half-transparent half.
    for (const char* name : {"alpha.mov", "alpha.webm"})
    {
        // Two frames are rendered into a .mov and a .webm, the formats this loop treats as keeping
        // alpha.
        r = Render({Path("in.png"), Path(name), "-n", "2"});
        ASSERT_EQ(r.status, 0) << name << "\n" << r.output;
        // Reading the clip back through the copy module returns the stored alpha unchanged.
        r = Render({Path(name), Path("back.png"), "--module", COPY_MODULE});
        ASSERT_EQ(r.status, 0) << name << "\n" << r.output;
        const Image back = Load("back.png");
        // x = 30 is in the half-transparent half and x = 5 in the opaque half; the wider tolerance
        // allows for lossy encoding.
        EXPECT_NEAR(back.Pixel(30, 20)[3], 128, 6) << name;
        EXPECT_NEAR(back.Pixel(5, 20)[3], 255, 2) << name;
    }
}

TEST_F(RenderTool, ListsParametersAsAHostSeesThem)
{
    // --list prints the module's parameters and renders nothing, so no input or output is given.
    const Result r = RunTool({"--list", "--module", PROBE_MODULE});
    ASSERT_EQ(r.status, 0) << r.output;
    // Each string only has to appear somewhere in the listing, not in a particular order.
    for (const char* expected :
         {"Probe Effect (PRB1), FFGL 2.1 effect, 4 parameters", "Cursor Size", "standard",
          "0 .. 100", "Cursors", "Background", "option", "Transparent | Green | Source", "Title",
          "\"NUV\"", "Mirror", "off"})
        EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
}

TEST_F(RenderTool, ListShowsTheKindsAFileParameterTakes)
{
    const Result r = RunTool({"--list", "--module", PRODUCT_MODULE});
    ASSERT_EQ(r.status, 0) << r.output;
    // The trailing space keeps the search from matching a longer name that merely starts with
    // "Logo".
    const std::size_t logo = r.output.find("Logo ");
    ASSERT_NE(logo, std::string::npos) << r.output;
    // Cut from "Logo " to the end of that line, so both checks below apply to the Logo row alone.
    const std::string row = r.output.substr(logo, r.output.find('\n', logo) - logo);
    EXPECT_NE(row.find("file"), std::string::npos) << row;
    EXPECT_NE(row.find(".png .jpg .jpeg .bmp .tga .gif"), std::string::npos) << row;
}

TEST_F(RenderTool, BenchReportsEffectAndCopy)
{
    struct Case
    {
        const char* baseline; // null: the tool's default
        const char* copyName;
    };
    // Three ways of picking the baseline to compare against; the name each reports is checked in
    // the output.
    const Case cases[] = {
        {COPY_MODULE, "Plain Copy"},          // a raw copy module
        {"builtin", "plain copy (built-in)"}, // the tool's own GL copy
        {nullptr, "Plain Copy"},              // FfglCopy built beside the tool
    };
    for (const Case& c : cases)
    {
        // A small frame, five timed frames and one warm-up frame keep the benchmark short.
        std::vector<std::string> args = {"--bench",  "--module", PROBE_MODULE, "--size", "64x36",
                                         "--frames", "5",        "--warmup",   "1"};
        // A null baseline leaves the option out, so the tool chooses its default.
        if (c.baseline) args.insert(args.end(), {"--baseline", c.baseline});
        const Result r = RunTool(args);
        ASSERT_EQ(r.status, 0) << r.output;
        for (const char* expected : {"timing Probe Effect: 5 frames after 1 warm-up",
                                     "bench 64x36, 5 frames after 1 warm-up", "Probe Effect",
                                     c.copyName, "fps", "median", "p95", "the copy (median)"})
            EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
    }
}

TEST_F(RenderTool, ErrorsSayWhatIsWrongAndExitNonZero)
{
    {
        // Files with the right extension but wrong contents, so that reading each one fails.
        std::ofstream(Path("garbage.png")) << "this is not a picture";
        std::ofstream(Path("garbage.mp4")) << "this is not a video either";
        std::ofstream(Path("fake.so")) << "not a library";
        // A second of silence as a WAV file.
        std::ofstream wav(Path("tone.wav"), std::ios::binary);
        // Both helpers write raw host-order bytes, which gives the little-endian layout WAV needs
        // on a little-endian machine.
        auto u32 = [&](uint32_t v) { wav.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { wav.write(reinterpret_cast<const char*>(&v), 2); };
        wav << "RIFF";
        // RIFF size is 36 header bytes after this field plus 16000 data bytes.
        u32(36 + 16000);
        wav << "WAVEfmt ";
        // The fmt chunk is 16 bytes: PCM (1), one channel.
        u32(16);
        u16(1);
        u16(1);
        // 8000 samples per second at 2 bytes each, so a byte rate of 16000 and a block of 2 bytes.
        u32(8000);
        u32(16000);
        u16(2);
        u16(16);
        wav << "data";
        // 16000 data bytes are 8000 two-byte samples, one second of silence.
        u32(16000);
        wav << std::string(16000, '\0');
    }
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string message;
        int status;
    };
    // out is the output shared by most cases, and every case checks that it was never created.
    const std::string in = Path("in.png"), out = Path("out.png");
    // Exit status 1 marks a failure while running, and 2 marks a bad command line, as in the last
    // five cases, which give no module.
    const Case cases[] = {
        {"unknown parameter",
         {"-m", PROBE_MODULE, in, out, "-p", "Cursor Sise=4"},
         {},
         "no parameter \"Cursor Sise\"; did you mean \"Cursor Size\"",
         1},
        {"unknown option label",
         {"-m", PROBE_MODULE, in, out, "-p", "Background=Purple"},
         {},
         "\"Purple\" is not an option of \"Background\"; it has \"Transparent\", \"Green\", "
         "\"Source\"",
         1},
        {"number expected",
         {"-m", PROBE_MODULE, in, out, "-p", "Cursor Size=big"},
         {},
         "\"Cursor Size\" takes a number",
         1},
        {"number beyond what a float holds",
         {"-m", PROBE_MODULE, in, out, "-p", "Cursor Size=1e300"},
         {},
         "\"Cursor Size\" takes a number, not \"1e300\"; its range is 0 to 100",
         1},
        {"option label mistyped",
         {"-m", PROBE_MODULE, in, out, "-p", "Background=Sauce"},
         {},
         "\"Sauce\" is not an option of \"Background\" (did you mean \"Source\"?); it has "
         "\"Transparent\", \"Green\", \"Source\"",
         1},
        {"option label cut short",
         {"-m", PRODUCT_MODULE, in, out, "-p", "Mask Source=Person"},
         {},
         "(did you mean \"Person (auto)\"?); it has \"Alpha (NuvAlpha)\", \"Luma Key\", "
         "\"Person (auto)\"",
         1},
        {"font without its suffix",
         {"-m", PRODUCT_MODULE, in, out, "-p", "Font=Anton"},
         {},
         "(did you mean \"Anton (Nuv)\"?); it has \"Built-in Pixel\", \"Anton (Nuv)\"",
         1},
        {"sound file as the input",
         {"-m", PROBE_MODULE, Path("tone.wav"), out},
         {},
         "cannot read the input " + Path("tone.wav") +
             ": it holds sound only, no pictures; give a picture",
         1},
        {"missing input",
         {"-m", PROBE_MODULE, Path("nope.png"), out},
         {},
         "cannot read the input " + Path("nope.png") + ": no such file",
         1},
        {"unreadable picture",
         {"-m", PROBE_MODULE, Path("garbage.png"), out},
         {},
         "cannot read the input " + Path("garbage.png") + ": not a picture",
         1},
        {"unreadable video",
         {"-m", PROBE_MODULE, Path("garbage.mp4"), out},
         {},
         "cannot read the input " + Path("garbage.mp4"),
         1},
        {"empty sequence",
         {"-m", PROBE_MODULE, Path("none_%04d.png"), out},
         {},
         "no file of that sequence exists",
         1},
        {"module missing", {"-m", Path("missing.so"), in, out}, {}, "no such file", 1},
        {"module not a library",
         {"-m", Path("fake.so"), in, out},
         {},
         "cannot load FFGL module",
         1},
        {"module without plugMain",
         {"-m", NOT_A_PLUGIN, in, out},
         {},
         "is not an FFGL 2 module: it does not export plugMain",
         1},
        {"module fails to instantiate",
         {"-m", PROBE_MODULE, in, out},
         {"PROBE_FAIL_INSTANTIATE=1"},
         "failed to create an instance at 40x30\nthe module said:\n  probe: shader 'main' failed "
         "to "
         "compile: ERROR: 0:12: 'vec5' : undeclared identifier",
         1},
        {"ffmpeg missing for video out",
         {"-m", PROBE_MODULE, in, Path("out.mp4")},
         {"PATH=/nonexistent"},
         "ffmpeg is not installed or not on PATH",
         1},
        {"ffmpeg missing for video in",
         {"-m", PROBE_MODULE, Path("garbage.mp4"), out},
         {"PATH=/nonexistent"},
         "ffprobe is not installed or not on PATH",
         1},
        {"unknown output kind",
         {"-m", PROBE_MODULE, in, Path("out.xyz")},
         {},
         "cannot tell what to write",
         1},
        {"still beyond the render",
         {"-m", PROBE_MODULE, in, out, "-n", "3", "--still", "3"},
         {},
         "beyond the last frame",
         1},
        {"bad size", {in, out, "--size", "0x10"}, {}, "--size needs a size", 2},
        {"parameter without value", {in, out, "-p", "Title"}, {}, "has no value", 2},
        {"unknown motion", {in, out, "--motion", "spin"}, {}, "unknown motion \"spin\"", 2},
        {"missing output", {in}, {}, "give an INPUT and an OUTPUT", 2},
        {"unknown option", {"--frobnicate"}, {}, "unknown option --frobnicate", 2},
    };
    // Each case needs the status, its own message, and the common "ffglrender: error:" prefix.
    for (const Case& c : cases)
    {
        // Only the environment named by the case is changed, and only for that single run.
        const Result r = RunTool(c.args, c.env);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find("ffglrender: error:"), std::string::npos) << c.what;
        // Cases writing to other outputs, such as out.mp4 or out.xyz, are not covered by this
        // check.
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
}

TEST_F(RenderTool, SampleGoesThroughTheProductWithTheReadmeSettings)
{
    // The settings scripts/render-sample.sh uses, on a tiny frame: a renamed
    // parameter or a sample that no longer loads shows up here, not in the
    // README's main command.
    const std::vector<std::vector<std::string>> settings = {
        {},
        {"-p", "Background=Transparent", "-p", "Cursors=0.6"},
        {"-p", "Title=NUV BRINDLECAST", "-p", "Drag=1", "-p", "Windows=14"},
    };
    // The empty settings list runs the product with its defaults.
    for (const auto& params : settings)
    {
        // SAMPLE_PICTURE is rendered at 96x54 with two frames of sway, and only the output size is
        // checked.
        std::vector<std::string> args = {
            "--module", PRODUCT_MODULE, SAMPLE_PICTURE, Path("look.png"),
            "--size",   "96x54",        "--frames",     "2",
            "--motion", "sway"};
        args.insert(args.end(), params.begin(), params.end());
        const Result r = RunTool(args);
        ASSERT_EQ(r.status, 0) << r.output;
        const Image look = Load("look.png");
        ASSERT_EQ(look.width, 96);
        ASSERT_EQ(look.height, 54);
    }
    // The sample itself: a person on a transparent background.
    std::string error;
    // Loaded in the test process itself, without the tool, to check the sample's own alpha.
    const Image sample = ffglrender::LoadImageFile(SAMPLE_PICTURE, &error);
    ASSERT_FALSE(sample.Empty()) << error;
    // The corner is fully transparent, and the point a quarter down and left of centre is fully
    // opaque.
    EXPECT_EQ(sample.Pixel(0, 0)[3], 0);
    EXPECT_EQ(sample.Pixel(sample.width / 2 - 30, sample.height / 4)[3], 255); // the face
}

// A folder output is a name without an extension, with or without the
// trailing separator, made when missing.
TEST_F(RenderTool, FolderOutputWithOrWithoutTheTrailingSlash)
{
    // A name without a trailing separator, one with it, and one whose parent directory has a dot
    // in its name; each folder is created if missing.
    for (const std::string& folder : {Path("frames"), Path("more/frames/"), Path("dots.in/name")})
    {
        // Two frames give frame_00000 and frame_00001 and nothing beyond them.
        const Result r = Render({Path("in.png"), folder, "-n", "2"});
        ASSERT_EQ(r.status, 0) << folder << "\n" << r.output;
        EXPECT_TRUE(fs::exists(fs::path(folder) / "frame_00001.png")) << folder;
        EXPECT_FALSE(fs::exists(fs::path(folder) / "frame_00002.png")) << folder;
    }
}

// A clip's sound goes into the outputs that hold it, cut to the rendered
// frames; the others say that it is left out.
TEST_F(RenderTool, ClipSoundIsKeptWhereTheOutputHoldsIt)
{
    const std::string ffmpeg = ffglrender::FindProgram("ffmpeg");
    if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg not installed";
    ffglrender::SpawnOptions quiet;
    std::string error;
    // A 2-second clip with a 440 Hz AAC track, longer than any of the renders below.
    auto make = ffglrender::Subprocess::Spawn(
        {ffmpeg, "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f",
         "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "2", "-pix_fmt", "yuv420p",
         "-c:a", "aac", Path("talk.mp4")},
        quiet, &error);
    ASSERT_TRUE(make) << error;
    ASSERT_EQ(make->Wait(), 0);

    // Seconds of the output's first sound stream; -1 when it has none.
    auto soundSeconds = [&](const std::string& file)
    {
        // The end of the sound is taken as the largest pts plus duration over the audio packets,
        // read from ffprobe's CSV lines.
        ffglrender::SpawnOptions pipe;
        pipe.pipeStdout = true;
        std::string why;
        auto probe = ffglrender::Subprocess::Spawn(
            {ffglrender::FindProgram("ffprobe"), "-v", "error", "-select_streams", "a:0",
             "-show_entries", "packet=pts_time,duration_time", "-of", "csv=p=0", file},
            pipe, &why);
        // A failed spawn, or output with no parsable line, leaves -1, the same value as no sound
        // stream.
        if (!probe) return -1.0;
        const std::string text = probe->ReadAll();
        probe->Wait();
        double end = -1.0;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
        {
            double pts = 0, duration = 0;
            // Lines that do not hold two numbers are skipped.
            if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) == 2)
                end = std::max(end, pts + duration);
        }
        return end;
    };

    // Each of these containers is expected to carry the sound without the tool printing anything
    // about it.
    for (const char* name : {"kept.mp4", "kept.mov", "kept.mkv", "kept.webm", "kept.avi"})
    {
        const Result r = Render({Path("talk.mp4"), Path(name), "-n", "10"});
        ASSERT_EQ(r.status, 0) << name << "\n" << r.output;
        EXPECT_EQ(r.output.find("sound"), std::string::npos) << name << "\n" << r.output;
        const double seconds = soundSeconds(Path(name));
        // Ten frames at 10 fps is one second; the bounds allow for audio packets that run slightly
        // past it.
        EXPECT_GT(seconds, 0.9) << name; // ten frames at 10 fps
        EXPECT_LT(seconds, 1.2) << name;
    }
    // Outputs with no room for sound: the render still succeeds, but the tool names the reason.
    const std::pair<const char*, const char*> mute[] = {
        {"mute.gif", "a .gif holds no sound"}, {"mute/%02d.png", "PNG pictures hold no sound"}};
    for (const auto& [name, why] : mute)
    {
        const Result r = Render({Path("talk.mp4"), Path(name), "-n", "2"});
        ASSERT_EQ(r.status, 0) << name << "\n" << r.output;
        EXPECT_NE(r.output.find("the sound of " + Path("talk.mp4") + " is not kept: " + why +
                                " (write .mp4, .mov, .mkv, .webm or .avi to keep it)"),
                  std::string::npos)
            << name << "\n"
            << r.output;
    }
    // Sound without pictures as the input, in a container that could hold
    // either: said for what it is.
    make = ffglrender::Subprocess::Spawn({ffmpeg, "-v", "error", "-y", "-i", Path("talk.mp4"),
                                          "-vn", "-c:a", "copy", Path("only-sound.mp4")},
                                         quiet, &error);
    ASSERT_TRUE(make) << error;
    ASSERT_EQ(make->Wait(), 0);
    // The same container holding audio only has to fail with status 1 and the sound-only message.
    const Result soundOnly = Render({Path("only-sound.mp4"), Path("x.png")});
    EXPECT_EQ(soundOnly.status, 1) << soundOnly.output;
    EXPECT_NE(soundOnly.output.find("it holds sound only, no pictures"), std::string::npos)
        << soundOnly.output;
    // A clip without sound gives a silent output and no word about sound.
    make = ffglrender::Subprocess::Spawn({ffmpeg, "-v", "error", "-y", "-i", Path("talk.mp4"),
                                          "-an", "-c:v", "copy", Path("silent.mp4")},
                                         quiet, &error);
    ASSERT_TRUE(make) << error;
    ASSERT_EQ(make->Wait(), 0);
    // A clip with no audio stream: the tool must not mention sound at all.
    const Result silent = Render({Path("silent.mp4"), Path("silent-out.mp4"), "-n", "2"});
    ASSERT_EQ(silent.status, 0) << silent.output;
    EXPECT_EQ(silent.output.find("sound"), std::string::npos) << silent.output;
    // soundSeconds returns -1 when the output has no audio packets.
    EXPECT_LT(soundSeconds(Path("silent-out.mp4")), 0.0);
}

// What the module sends to the host's log reaches the user: a "Logo" file
// that does not exist is said once, not once a frame.
TEST_F(RenderTool, ModuleLogLinesAreShownOnce)
{
    // A missing Logo file over four frames, so a per-frame message would show up four times.
    const Result r = RunTool({"--module", PRODUCT_MODULE, Path("in.png"), Path("out.png"), "-n",
                              "4", "-p", "Logo=" + Path("no-such-logo.png")});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string line = "ffglrender: the module says: Nuv Brindlecast: the Logo file \"" +
                             Path("no-such-logo.png") + "\" does not exist";
    const size_t first = r.output.find(line);
    EXPECT_NE(first, std::string::npos) << r.output;
    // Searching again from one past the first hit finds any second copy of the line.
    EXPECT_EQ(r.output.find(line, first + 1), std::string::npos) << r.output;
}

TEST_F(RenderTool, FileNamesNeverReachAShell)
{
    // The output is .mp4, which needs ffmpeg, so the test skips without it.
    const std::string ffmpeg = ffglrender::FindProgram("ffmpeg");
    if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg not installed";
    // A name with shell syntax and a leading dash is written as that file.
    fs::create_directories(Path("odd"));
    // The file name starts with a dash and contains ';' and "$(id)".
    const std::string name = Path("odd") + "/-x; touch pwned $(id).mp4";
    const Result r = Render({Path("in.png"), name, "-n", "2", "-s", "32x24"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::exists(name));
    // No file called "pwned" may appear either in the working directory or next to the output.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(Path("odd") + "/pwned"));
}

} // namespace

// --matte person keys any input: the sample made opaque comes out of a copy
// effect with an alpha that covers the sample's own cut-out. The module's
// edge step runs too: the CPU network's mask alone, stretched, overlaps the
// cut by 0.954, the edge step's by 0.960.
TEST_F(RenderTool, PersonMatteGivesAnOpaqueInputThePersonAsItsAlpha)
{
    // The sample's alpha is the reference cut-out; opaque is the same picture with every alpha set
    // to 255.
    std::string error;
    Image sample = ffglrender::LoadImageFile(SAMPLE_PICTURE, &error);
    ASSERT_FALSE(sample.Empty()) << error;
    Image opaque = sample;
    for (size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
    ASSERT_TRUE(ffglrender::SavePng(Path("opaque.png"), opaque, &error)) << error;

    // The copy module passes the picture through, so the alpha in keyed.png is the one the person
    // matte produced.
    const Result r = RunTool(
        {"--module", COPY_MODULE, "--matte", "person", Path("opaque.png"), Path("keyed.png")});
    ASSERT_EQ(r.status, 0) << r.output;
    const Image keyed = Load("keyed.png");
    ASSERT_EQ(keyed.width, sample.width);
    ASSERT_EQ(keyed.height, sample.height);
    // both counts pixels opaque in both masks and either counts pixels opaque in at least one, so
    // both/either is their intersection over union.
    size_t both = 0, either = 0;
    for (int y = 0; y < sample.height; ++y)
        for (int x = 0; x < sample.width; ++x)
        {
            // A pixel counts as covered when its alpha is at least 128.
            const bool a = keyed.Pixel(x, y)[3] >= 128, b = sample.Pixel(x, y)[3] >= 128;
            both += a && b;
            either += a || b;
        }
    EXPECT_GE(double(both) / double(either), 0.957);

    // Any matte other than "person" is refused.
    const Result bad = RunTool(
        {"--module", COPY_MODULE, "--matte", "chroma", Path("opaque.png"), Path("keyed.png")});
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.output.find("--matte needs \"person\""), std::string::npos) << bad.output;
}

namespace
{

// Files under dir whose names hold the render's temporary marker.
std::vector<std::string> PartialFiles(const std::string& dir)
{
    // Walks the whole tree below dir; the error_code overloads make a missing directory give an
    // empty list instead of throwing.
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().find(".partial-") != std::string::npos)
            found.push_back(it->path().string());
    return found;
}

// The whole file as raw bytes, used to prove that files are byte-for-byte unchanged.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Writing over the input is refused before anything is written, however the
// output names it.
TEST_F(RenderTool, OutputThatIsTheInputIsRefused)
{
    // A symlink and a hard link to in.png, and src/p0 to p2 as copies of the input, give several
    // names for the same file.
    fs::create_directories(Path("sub"));
    fs::create_directories(Path("src"));
    fs::create_symlink(Path("in.png"), Path("link.png"));
    fs::create_hard_link(Path("in.png"), Path("hard.png"));
    for (int i = 0; i < 3; ++i)
    {
        std::string error;
        ASSERT_TRUE(
            ffglrender::SavePng(Path("src/p" + std::to_string(i) + ".png"), input_, &error));
    }
    // Snapshots taken before any case runs; every case is compared against these.
    const std::string before = FileText(Path("in.png"));
    const std::string frameBefore = FileText(Path("src/p1.png"));
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        std::string named; // the output the message names
    };
    // named is the path the error message has to quote: the output exactly as spelled, or, for
    // sequences, its first frame p0, since %d counts from 0.
    const Case cases[] = {
        {"the same name", {Path("in.png"), Path("in.png")}, Path("in.png")},
        {"another spelling", {Path("in.png"), Path("sub/../in.png")}, Path("sub/../in.png")},
        {"a link to it", {Path("in.png"), Path("link.png")}, Path("link.png")},
        {"a second hard link", {Path("in.png"), Path("hard.png")}, Path("hard.png")},
        {"a sequence over itself", {Path("src/p%d.png"), Path("src/p%d.png")}, Path("src/p0.png")},
        {"a sequence into the frames it reads",
         {Path("src/p%d.png"), Path("src/p#.png"), "-n", "2"},
         Path("src/p0.png")},
        {"the contact sheet",
         {Path("in.png"), Path("out/%d.png"), "-n", "2", "--contact-sheet", Path("in.png")},
         Path("in.png")},
    };
    // Exit status 1, the message, an unchanged input and unchanged frames, and no out folder,
    // which would show writing had started.
    for (const Case& c : cases)
    {
        const Result r = Render(c.args);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find("ffglrender: error: the output " + c.named + " is the input "),
                  std::string::npos)
            << c.what << "\n"
            << r.output;
        EXPECT_EQ(FileText(Path("in.png")), before) << c.what;
        EXPECT_EQ(FileText(Path("src/p1.png")), frameBefore) << c.what;
        EXPECT_FALSE(fs::exists(Path("out"))) << c.what;
    }
    // A different file of the same content is no reason to refuse; an
    // output that is a link is written where it points, and stays a link.
    fs::copy_file(Path("in.png"), Path("copy.png"));
    // A symlink to a separate copy of the input; the tool writes through it to copy.png.
    fs::create_symlink(Path("copy.png"), Path("to-copy.png"));
    const Result r = Render({Path("in.png"), Path("to-copy.png"), "-n", "1"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::is_symlink(Path("to-copy.png")));
    // copy.png now differs from in.png, and to-copy.png is still a symlink.
    EXPECT_NE(FileText(Path("copy.png")), before); // the probe's bands are drawn in
}

// A render that fails half way leaves no file that looks finished: a clip
// that would play, frames that would pass for a sequence. A good file that
// was there stays as it was.
TEST_F(RenderTool, FailedRenderLeavesNothingBehind)
{
    // Cases with video outputs are skipped without ffmpeg, and so are their checks at the end.
    const bool haveFfmpeg = !ffglrender::FindProgram("ffmpeg").empty();
    // Existing files that the failed renders must leave untouched.
    std::ofstream(Path("good.png"), std::ios::binary) << "the last good render";
    std::ofstream(Path("good.mp4"), std::ios::binary) << "the last good clip";
    struct Case
    {
        std::string output;
        std::string removed; // "" when nothing had been written yet
        bool needsFfmpeg;
    };
    // removed is the text the message names after "removed the unfinished ". With
    // PROBE_FAIL_AT_FRAME=3, frames 0 to 2 were written, hence "3 frames of". Writing to a single
    // PNG had not yet happened, so nothing is removed.
    const Case cases[] = {
        {Path("good.mp4"), Path("good.mp4"), true},
        {Path("new.webm"), Path("new.webm"), true},
        {Path("seq/%02d.png"), "3 frames of " + Path("seq/%02d.png"), false},
        {Path("made/folder"), "3 frames of ", false},
        {Path("good.png"), "", false},
    };
    for (const Case& c : cases)
    {
        if (c.needsFfmpeg && !haveFfmpeg) continue;
        // Six frames are asked for, and the probe fails at frame 3.
        const Result r = RunTool({"--module", PROBE_MODULE, Path("in.png"), c.output, "-n", "6"},
                                 {"PROBE_FAIL_AT_FRAME=3"});
        EXPECT_EQ(r.status, 1) << c.output << "\n" << r.output;
        EXPECT_NE(r.output.find("ffglrender: error: the module failed to draw frame 3"),
                  std::string::npos)
            << r.output;
        // Both messages are built from the case, so the exact wording is checked.
        const std::string said = c.removed.empty() ? "nothing was written to " + c.output
                                                   : "removed the unfinished " + c.removed;
        EXPECT_NE(r.output.find(said), std::string::npos) << r.output;
        // No temporary ".partial-" file may be left anywhere in the scratch directory.
        EXPECT_TRUE(PartialFiles(scratch_.Dir().string()).empty()) << c.output;
    }
    EXPECT_EQ(FileText(Path("good.png")), "the last good render");
    // Failing at frame 0 on an existing PNG has to say that the old file was kept.
    const Result again = RunTool({"--module", PROBE_MODULE, Path("in.png"), Path("good.png")},
                                 {"PROBE_FAIL_AT_FRAME=0"});
    EXPECT_NE(again.output.find("nothing was written to " + Path("good.png") + " (the " +
                                Path("good.png") + " that was there is kept as it was)"),
              std::string::npos)
        << again.output;
    if (haveFfmpeg)
    {
        EXPECT_EQ(FileText(Path("good.mp4")), "the last good clip");
    }
    EXPECT_FALSE(fs::exists(Path("new.webm")));
    // The tool created these folders for the render and has to remove them again once they are
    // left empty.
    EXPECT_FALSE(fs::exists(Path("seq")));  // made for the render, left empty
    EXPECT_FALSE(fs::exists(Path("made"))); // the same, two levels
}

// Ctrl-C or a request to stop ends a long render between frames: the
// unfinished output is removed, the user told, and the status says it
// was stopped.
TEST_F(RenderTool, InterruptedRenderLeavesNothingBehind)
{
    const bool haveFfmpeg = !ffglrender::FindProgram("ffmpeg").empty();
    std::ofstream(Path("good.mp4"), std::ios::binary) << "the last good clip";
    struct Case
    {
        int signal;
        std::string output;
        const char* said;
        bool needsFfmpeg;
    };
    // Each signal's message, and its exit status of 128 plus the signal number: 130 for SIGINT,
    // 143 for SIGTERM.
    const Case cases[] = {
        {SIGINT, Path("good.mp4"), "stopped by Ctrl-C after", true},
        {SIGTERM, Path("seq/%04d.png"), "stopped by a request to stop (SIGTERM) after", false},
    };
    for (const Case& c : cases)
    {
        if (c.needsFfmpeg && !haveFfmpeg) continue;
        // Output goes to a file rather than a pipe, since this test starts the process itself and
        // reads the file after it exits.
        const std::string log = Path("log.txt");
        // Ten million frames keep the render going until the signal arrives.
        std::vector<std::string> args = {FFGLRENDER_EXE, "--module", PROBE_MODULE, Path("in.png"),
                                         c.output,       "-n",       "10000000"};
        std::vector<char*> argv;
        // argv points into args, so args must outlive the spawn.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Stdout opens on log.txt, and stderr is made a copy of it so both streams land in the
        // same file.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // dup2(1, 2) runs after the open, so it copies the log file onto stderr.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        // The pid is needed to send the signal, which is why Subprocess is not used here.
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Once frames are being written the tool listens for the signal.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The first partial file shows that frames are being written, and the tool is listening;
        // the loop gives up after 60 seconds.
        while (PartialFiles(scratch_.Dir().string()).empty() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A short extra pause, so the signal lands in the middle of the render.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string output = FileText(log);
        // A normal exit, not death by the signal, shows the tool caught it and cleaned up before
        // exiting.
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
        EXPECT_NE(output.find("removed the unfinished "), std::string::npos) << output;
        EXPECT_TRUE(PartialFiles(scratch_.Dir().string()).empty()) << c.output;
    }
    if (haveFfmpeg)
    {
        EXPECT_EQ(FileText(Path("good.mp4")), "the last good clip");
    }
    // The SIGTERM case's first frame was never written under its final name.
    EXPECT_FALSE(fs::exists(Path("seq/0000.png")));
}

// An opaque input on a module that takes its subject from alpha gets one
// line saying so, with the setting that finds a person instead.
TEST_F(RenderTool, OpaqueInputOnAnAlphaKeyedModuleGetsAHint)
{
    // The fixture input with every alpha set to 255.
    Image opaque = input_;
    for (size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
    std::string error;
    ASSERT_TRUE(ffglrender::SavePng(Path("opaque.png"), opaque, &error)) << error;
    // The hint is matched up to the current "Mask Source" label; the suggestion after it is
    // checked separately.
    const std::string hint = "ffglrender: hint: the input has no alpha (every pixel is opaque) and "
                             "\"Mask Source\" is \"Alpha (NuvAlpha)\"";
    struct Case
    {
        std::vector<std::string> args;
        bool hinted;
    };
    // Choosing a mask source that does not use alpha silences the hint, and so does an input with
    // real transparency.
    const Case cases[] = {
        {{Path("opaque.png")}, true},
        {{Path("opaque.png"), "-p", "Mask Source=Person (auto)"}, false},
        {{Path("opaque.png"), "-p", "Mask Source=Luma Key"}, false},
        {{Path("in.png")}, false}, // half of it is transparent
    };
    for (const Case& c : cases)
    {
        // The case's input and any -p options are inserted after "--module" and the module path,
        // before out.png.
        std::vector<std::string> args = {"--module", PRODUCT_MODULE, Path("out.png"), "-n", "2"};
        args.insert(args.begin() + 2, c.args.begin(), c.args.end());
        const Result r = RunTool(args);
        ASSERT_EQ(r.status, 0) << c.args[0] << "\n" << r.output;
        // Whether the hint shows up has to equal the case's hinted flag.
        const size_t at = r.output.find(hint);
        EXPECT_EQ(at != std::string::npos, c.hinted) << r.output;
        if (at == std::string::npos) continue;
        EXPECT_NE(r.output.find("-p \"Mask Source=Person (auto)\" finds the person", at),
                  std::string::npos)
            << r.output;
        // Any further "hint:" after the first one means the hint was printed more than once.
        EXPECT_EQ(r.output.find("hint:", at + hint.size()), std::string::npos) << "said twice";
    }
}
