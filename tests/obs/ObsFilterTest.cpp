// The "FFGL 2 Effect" filter in libobs: the product's frame as the render
// tool makes it, a copy module giving the source back, OBS's own drawing after
// the filter untouched, settings kept by parameter name, and a module that
// cannot run leaving the source as it is and saying why.
#include "tests/obs/ObsHarness.h"
#include "tests/support/ScratchDir.h"
#include "tools/render/Image.h"

#include <gtest/gtest.h>

#include <obs.h>

#include <chrono>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Lets posix_spawn hand the render tool the test process's own environment, including whatever the
// OBS harness has already set.
extern char** environ;

namespace
{

using ffglrender::Image;
using namespace obstest;

// Registers the OBS global environment during static initialisation, before any test runs, so
// every test in this program shares one OBS instance on one X display; the comma expression exists
// only to make the call.
const bool kEnvironment = (InstallEnvironment(), true);

// Holds an OBS reference for the test's scope.
struct SourceRef
{
    obs_source_t* source = nullptr;
    explicit SourceRef(obs_source_t* s) : source(s) {}
    ~SourceRef() { obs_source_release(source); }
    // Copying is deleted so each reference is released exactly once, by the destructor.
    SourceRef(const SourceRef&) = delete;
    SourceRef& operator=(const SourceRef&) = delete;
    // The implicit conversion lets a SourceRef be passed straight to libobs calls and harness
    // helpers.
    operator obs_source_t*() const { return source; }
};

// Runs args[0] as a path (posix_spawn does no PATH search), waits for it, and returns its exit
// code; -1 if it could not be spawned or did not exit normally, for example when killed by a
// signal.
int RunTool(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    // posix_spawn wants non-const char pointers; the strings in args outlive the call, so pointing
    // into them is enough.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture whose halves and rows differ (so a flip shows), with opaque,
// half-transparent, faint and fully transparent bands.
Image Bands()
{
    // 96 x 64 splits into two 48-column halves and four 16-row alpha bands.
    Image image = Image::Make(96, 64);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            std::uint8_t* p = image.Pixel(x, y);
            // Red rises with x from 20 to 210 and green with y from 10 to 199, so neither wraps in
            // a byte.
            p[0] = std::uint8_t(x * 2 + 20);
            p[1] = std::uint8_t(y * 3 + 10);
            p[2] = x < 48 ? 220 : 40;
            // Alpha by rows: 0-15 opaque, 16-31 at 128, 32-47 at 64, 48-63 at 0.
            p[3] = y < 16 ? 255 : y < 32 ? 128 : y < 48 ? 64 : 0;
        }
    return image;
}

// Returns the description of the filter's "ffgl_status" property, or an empty string if it has
// none; the properties are built anew for each call and destroyed before returning.
std::string StatusText(obs_source_t* filter)
{
    obs_properties_t* props = obs_source_properties(filter);
    obs_property_t* status = obs_properties_get(props, "ffgl_status");
    std::string text = status ? obs_property_description(status) : "";
    obs_properties_destroy(props);
    return text;
}

// The property names in order, into groups.
void CollectNames(obs_properties_t* props, std::vector<std::string>& names)
{
    // Descends into groups, so the result is flat and holds only the names of non-group
    // properties.
    for (obs_property_t* p = obs_properties_first(props); p; obs_property_next(&p))
    {
        if (obs_property_get_type(p) == OBS_PROPERTY_GROUP)
            CollectNames(obs_property_group_content(p), names);
        else
            names.push_back(obs_property_name(p));
    }
}

class ObsFilter : public ::testing::Test
{
protected:
    // Each test gets its own scratch directory for the pictures it writes.
    probe::ScratchDir scratch_{"obs_filter"};
};

TEST_F(ObsFilter, ProductFrameMatchesTheRenderTool)
{
    const std::string expectedPath = scratch_.Path("expected.png");
    // The render tool writes the product module's first frame of the sample to a PNG; a non-zero
    // exit fails the test before OBS is involved.
    ASSERT_EQ(RunTool({FFGLRENDER_EXE, "-q", "--no-progress", "-m", PRODUCT_MODULE, SAMPLE_PICTURE,
                       expectedPath, "--frames", "1"}),
              0);
    std::string error;
    const Image expected = ffglrender::LoadImageFile(expectedPath, &error);
    ASSERT_FALSE(expected.Empty()) << error;

    SourceRef image(MakeImageSource(SAMPLE_PICTURE, "astronaut"));
    SourceRef filter(AddFilter(image, PRODUCT_MODULE));
    ASSERT_NE(filter.source, nullptr);
    const Image frame = Render(image);
    // "did not" is the shared start of the load and start failure messages checked in the last
    // test.
    ASSERT_EQ(StatusText(filter).find("did not"), std::string::npos) << StatusText(filter);
    int worst = 0;
    // At most 2 per channel of difference, on at least 99.5% of pixels.
    const double share = ShareWithin(frame, expected, 2, &worst);
    EXPECT_GE(share, 0.995) << "worst difference " << worst;
}

TEST_F(ObsFilter, CopyModuleGivesTheSourceBack)
{
    const std::string picture = scratch_.Path("bands.png");
    std::string error;
    // The picture has to be on disk because the image source loads from a file.
    ASSERT_TRUE(ffglrender::SavePng(picture, Bands(), &error)) << error;
    // Two sources from one file: the plain one gives what OBS draws without the filter, the other
    // gets the copy module.
    SourceRef plain(MakeImageSource(picture, "plain"));
    SourceRef filtered(MakeImageSource(picture, "filtered"));
    SourceRef filter(AddFilter(filtered, COPY_MODULE));
    const Image expected = Render(plain);
    const Image frame = Render(filtered);
    ASSERT_EQ(frame.width, 96);
    ASSERT_EQ(frame.height, 64);
    // Orientation: the top rows are the opaque ones, the left half the blue one.
    EXPECT_EQ(frame.Pixel(10, 2)[3], 255);
    // Row 2 lies in the opaque band and row 60 in the transparent one, and column 10 in the blue
    // half, so a vertical or horizontal flip fails here.
    EXPECT_EQ(frame.Pixel(10, 60)[3], 0);
    EXPECT_GT(frame.Pixel(10, 2)[2], 200);
    // Colour and alpha as OBS drew the source, the half- and
    // quarter-transparent bands included, byte for byte.
    int worst = 0;
    // Tolerance 0: every channel of every pixel must match exactly.
    EXPECT_EQ(ShareWithin(frame, expected, 0, &worst), 1.0) << "worst difference " << worst;
    // Pixel (30, 20) lies in the 128 band and (30, 40) in the 64 band.
    EXPECT_EQ(frame.Pixel(30, 20)[3], 128);
    EXPECT_EQ(frame.Pixel(30, 40)[3], 64);
}

TEST_F(ObsFilter, SourceDrawnAfterTheFilterIsUnaffected)
{
    const std::string picture = scratch_.Path("bands.png");
    std::string error;
    ASSERT_TRUE(ffglrender::SavePng(picture, Bands(), &error)) << error;
    SourceRef other(MakeImageSource(picture, "other"));
    SourceRef first(MakeImageSource(SAMPLE_PICTURE, "first"));
    SourceRef unfiltered(MakeImageSource(SAMPLE_PICTURE, "unfiltered"));
    Image reference;
    // The reference is drawn before any filter exists; the band picture goes to the right of the
    // sample in the same target and is returned through the third argument.
    Render(unfiltered, other, &reference);
    SourceRef filter(AddFilter(first, PRODUCT_MODULE));
    Image after;
    Render(first, other, &after);
    int worst = 0;
    // Only the other source's region is compared, and it must match byte for byte.
    EXPECT_EQ(ShareWithin(after, reference, 0, &worst), 1.0) << "worst difference " << worst;
}

TEST_F(ObsFilter, ModuleIsHandedAPlainGLState)
{
    const std::string picture = scratch_.Path("bands.png");
    std::string error;
    ASSERT_TRUE(ffglrender::SavePng(picture, Bands(), &error)) << error;
    SourceRef image(MakeImageSource(picture, "probed"));
    SourceRef filter(AddFilter(image, STATE_PROBE_MODULE));
    // The last argument binds a GL sampler object to texture units 0-7 while the filtered source
    // draws.
    const Image frame = Render(image, nullptr, nullptr, true);
    ASSERT_FALSE(frame.Empty());
    // The probe reports through the centre pixel: red must be 0 and green 255.
    const std::uint8_t* p = frame.Pixel(frame.width / 2, frame.height / 2);
    EXPECT_EQ(p[0], 0) << "the module found OBS's sampler objects or switches";
    EXPECT_EQ(p[1], 255);
}

TEST_F(ObsFilter, SettingsAreKeptByParameterName)
{
    SourceRef image(MakeImageSource(SAMPLE_PICTURE, "named"));
    SourceRef filter(
        AddFilter(image, PRODUCT_MODULE,
                  R"({"Cursor_Size": 40.0, "Background": "Source", "Title": "HELLO"})"));
    const Image first = Render(image);

    // obs_source_get_settings adds a reference, released once the JSON has been copied out.
    obs_data_t* settings = obs_source_get_settings(filter);
    EXPECT_DOUBLE_EQ(obs_data_get_double(settings, "Cursor_Size"), 40.0);
    EXPECT_STREQ(obs_data_get_string(settings, "Background"), "Source");
    // An untouched parameter reads as the module's default.
    EXPECT_DOUBLE_EQ(obs_data_get_double(settings, "Cover"), 0.7f);
    // The JSON is copied into a string before the settings are released, and is used below to
    // build a second filter.
    const std::string json = obs_data_get_json(settings);
    obs_data_release(settings);

    // The properties follow the module's table, in order.
    obs_properties_t* props = obs_source_properties(filter);
    std::vector<std::string> names;
    CollectNames(props, names);
    // A slider's label carries the module's own text for its value.
    obs_property_t* size = obs_properties_get(props, "Cursor_Size");
    ASSERT_NE(size, nullptr);
    obs_data_t* current = obs_source_get_settings(filter);
    // Runs the property's modified callback with the current settings, which is what rewrites the
    // slider's label.
    obs_property_modified(size, current);
    obs_data_release(current);
    const std::string label = obs_property_description(size);
    EXPECT_NE(label.find("Cursor Size ("), std::string::npos) << label;
    EXPECT_NE(label.find("40"), std::string::npos) << label;
    obs_properties_destroy(props);
    // The first two names are the filter's own module and status controls; the module's table
    // follows from index 2.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "ffgl_module");
    EXPECT_EQ(names[1], "ffgl_status");
    EXPECT_EQ(names[2], "Cursors");
    EXPECT_EQ(names[3], "Cursor_Size");
    EXPECT_NE(std::find(names.begin(), names.end(), "Logo_Opacity"), names.end());

    // Saved and loaded into a new filter (its clock starts over), the same look.
    SourceRef again(MakeImageSource(SAMPLE_PICTURE, "again"));
    SourceRef reloaded(AddFilter(again, PRODUCT_MODULE, json));
    const Image second = Render(again);
    EXPECT_EQ(ShareWithin(second, first, 0), 1.0);

    // And the values matter: the default look differs.
    SourceRef plain(MakeImageSource(SAMPLE_PICTURE, "defaults"));
    SourceRef defaults(AddFilter(plain, PRODUCT_MODULE));
    // With defaults, at least 1% of pixels must differ from the frame made with the chosen values.
    EXPECT_LT(ShareWithin(Render(plain), first, 0), 0.99);
}

// A property name paired with the OBS control type expected for it.
struct PropertyKind
{
    const char* name;
    obs_property_type type;
};

TEST_F(ObsFilter, EveryKindOfParameterGetsItsControl)
{
    SourceRef image(MakeImageSource(SAMPLE_PICTURE, "kinds"));
    SourceRef filter(AddFilter(image, KINDS_MODULE));
    Render(image);
    const PropertyKind kinds[] = {
        {"Amount", OBS_PROPERTY_FLOAT},        {"Count", OBS_PROPERTY_FLOAT},
        {"Mode", OBS_PROPERTY_LIST},           {"Title", OBS_PROPERTY_TEXT},
        {"Logo", OBS_PROPERTY_PATH},           {"Enabled", OBS_PROPERTY_BOOL},
        {"Pulse", OBS_PROPERTY_BUTTON},        {"Fire", OBS_PROPERTY_BUTTON},
        {"Tint (colour)", OBS_PROPERTY_COLOR}, {"Glow (colour)", OBS_PROPERTY_COLOR_ALPHA},
        {"Raise", OBS_PROPERTY_FLOAT},
    };
    // The properties are destroyed at the end of the test, after the group checks.
    obs_properties_t* props = obs_source_properties(filter);
    for (const PropertyKind& k : kinds)
    {
        obs_property_t* p = obs_properties_get(props, k.name);
        ASSERT_NE(p, nullptr) << k.name;
        EXPECT_EQ(obs_property_get_type(p), k.type) << k.name;
    }
    // A colour group is one picker; a buffer has no control.
    for (const char* absent : {"Tint green", "Glow saturation", "Glow alpha", "Spectrum"})
        EXPECT_EQ(obs_properties_get(props, absent), nullptr) << absent;
    // The module's group "Look" gathers its members, in the module's order.
    std::vector<std::string> names;
    CollectNames(props, names);
    ASSERT_GE(names.size(), 5u);
    // Indices 0 and 1 are the module and status controls, so the module's table starts at 2.
    EXPECT_EQ(names[2], "Amount");
    EXPECT_EQ(names[3], "Size");
    EXPECT_EQ(names[4], "Big");
    // Besides its members, the group itself is a property named "ffgl_group Look".
    EXPECT_NE(obs_properties_get(props, "ffgl_group Look"), nullptr);
    obs_properties_destroy(props);
}

TEST_F(ObsFilter, ChoosingAnotherModuleLoadsItAtOnce)
{
    const std::string picture = scratch_.Path("bands.png");
    std::string error;
    ASSERT_TRUE(ffglrender::SavePng(picture, Bands(), &error)) << error;
    SourceRef plain(MakeImageSource(picture, "plain"));
    const Image unchanged = Render(plain);
    SourceRef image(MakeImageSource(picture, "switched"));
    SourceRef filter(AddFilter(image, REFUSING_MODULE));
    // A module that refuses to start leaves the frame exactly as the unfiltered source.
    EXPECT_EQ(ShareWithin(Render(image), unchanged, 0), 1.0);
    EXPECT_NE(StatusText(filter).find("did not start"), std::string::npos);

    // The state probe paints the whole frame: the new module runs.
    obs_data_t* settings = obs_data_create();
    // Only the module key is in this update; the rest of the filter's settings stay as they were.
    obs_data_set_string(settings, "ffgl_module", STATE_PROBE_MODULE);
    obs_source_update(filter, settings);
    obs_data_release(settings);
    // libobs applies a video source's update at its next frame's tick.
    for (int frame = 0; frame < 2; ++frame)
    {
        // Waits for two changes of the frame time, each for at most 200 x 10 ms, so at least one
        // whole tick runs after the update.
        const std::uint64_t now = obs_get_video_frame_time();
        for (int i = 0; i < 200 && obs_get_video_frame_time() == now; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const Image probed = Render(image);
    ASSERT_FALSE(probed.Empty());
    // Full green at (5, 5) shows that the probe, not the refusing module, drew the frame.
    EXPECT_EQ(probed.Pixel(5, 5)[1], 255);
    EXPECT_EQ(StatusText(filter).find("did not"), std::string::npos) << StatusText(filter);
}

struct FailingCase
{
    const char* label;
    const char* module;
    const char* says;
};

TEST_F(ObsFilter, ModuleThatCannotRunLeavesTheSourceAndSaysWhy)
{
    // The file exists but is not a shared library, so loading fails, not opening.
    const FailingCase cases[] = {
        {"missing file", "/nonexistent/module.so", "did not load"},
        {"not a library", "/etc/hostname", "did not load"},
        {"refuses to start", REFUSING_MODULE, "did not start"},
    };
    const std::string picture = scratch_.Path("bands.png");
    std::string error;
    ASSERT_TRUE(ffglrender::SavePng(picture, Bands(), &error)) << error;
    SourceRef plain(MakeImageSource(picture, "plain"));
    // One unfiltered frame serves every case, since all the cases draw the same picture.
    const Image expected = Render(plain);
    for (const FailingCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each case names its source after its label, so the sources stay distinct.
        SourceRef image(MakeImageSource(picture, c.label));
        SourceRef filter(AddFilter(image, c.module));
        const Image frame = Render(image);
        EXPECT_EQ(ShareWithin(frame, expected, 0), 1.0);
        const std::string status = StatusText(filter);
        EXPECT_NE(status.find(c.says), std::string::npos) << status;
        // The status must fit on one line.
        EXPECT_EQ(status.find('\n'), std::string::npos) << status;
    }
}

} // namespace
