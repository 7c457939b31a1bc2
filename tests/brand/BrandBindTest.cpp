// The brand layer's per-frame work: lines into the atlas, the brand uniforms
// and texture units, read back through the shader library's brand kit on a
// real GL context.

#include "brand/BrandState.h"
#include "tests/support/ProbeRig.h"
#include "text/FontCatalogue.h"
#include "text/PixelText.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using nuv::brand::BrandState;
using probe::V4;

class BrandBind : public probe::ProbeRigTest
{
protected:
    // Binds `lines` in the built-in pixel font and answers, per case k, the
    // shader's view of line k: brandRow[k] in r, or with `ink` set,
    // brandInk(k, (a.y, a.z)).
    static std::vector<V4> Probe(BrandState& state, const std::vector<std::string>& lines,
                                 const std::string& body, const std::vector<V4>& cases,
                                 const nuv::text::FontEntry& font = Pixel())
    {
        std::string error;
        std::vector<V4> out = rig_->Run(
            body, cases, {},
            [&](GLuint program) { state.Bind(program, lines, font, {}, 0.0, std::tm{}); }, &error);
        EXPECT_TRUE(error.empty()) << error;
        return out;
    }
    static const nuv::text::FontEntry& Pixel()
    {
        return nuv::text::FontCatalogue()[nuv::text::kPixelFontIndex];
    }
    static int PixelWidth(const std::string& text)
    {
        return nuv::text::RenderPixelText(text, nuv::brand::kAtlasRowHeight).width;
    }
};

TEST_F(BrandBind, RowsAndLineCountReachTheShader)
{
    std::vector<std::string> lines(20);
    lines[0] = "AB";
    lines[2] = "{TIME} {TIME}";
    lines[15] = "last";
    lines[16] = "beyond the sixteenth";
    BrandState state;
    std::vector<V4> cases;
    for (int k = 0; k < 17; ++k) cases.push_back({float(k), 0, 0, 0});
    const std::vector<V4> rows =
        Probe(state, lines, "r = int(a.x) < brandLines ? brandRow[int(a.x)] : vec4(-1.0);", cases);
    ASSERT_EQ(rows.size(), 17u);
    EXPECT_EQ(state.LineCount(), 16);

    const float ab = float(PixelWidth("AB"));
    EXPECT_FLOAT_EQ(rows[0].x, ab / 2048.0f);
    EXPECT_FLOAT_EQ(rows[0].y, 0.0f);
    EXPECT_FLOAT_EQ(rows[0].z, 64.0f / 1024.0f);
    EXPECT_FLOAT_EQ(rows[0].w, ab / 64.0f);
    // An empty line: the least width, its band, no length.
    EXPECT_FLOAT_EQ(rows[1].x, 1.0f / 2048.0f);
    EXPECT_FLOAT_EQ(rows[1].y, 64.0f / 1024.0f);
    EXPECT_FLOAT_EQ(rows[1].z, 128.0f / 1024.0f);
    EXPECT_FLOAT_EQ(rows[1].w, 0.0f);
    // Both placeholders replaced by the same time: "00:00:00 00:00:00".
    EXPECT_FLOAT_EQ(rows[2].x, float(PixelWidth("00:00:00 00:00:00")) / 2048.0f);
    EXPECT_FLOAT_EQ(rows[15].y, 960.0f / 1024.0f);
    EXPECT_FLOAT_EQ(rows[15].z, 1.0f);
    EXPECT_FLOAT_EQ(rows[16].x, -1.0f) << "only 16 lines reach the shader";
    state.Clean();
}

TEST_F(BrandBind, InkOnlyWhereTheTextIs)
{
    BrandState state;
    // Line 0 "I": the pixel font's I is a vertical bar in the middle of its
    // cell. Cases: (line, q.x, q.y) in line heights.
    const float w = float(PixelWidth("I")) / 64.0f;
    const std::vector<V4> cases = {
        {0, 0.5f * w, 0.5f, 0}, // the bar
        {0, 0.02f, 0.5f, 0},    // the left margin
        {0, w + 0.1f, 0.5f, 0}, // past the line's end
        {0, 0.5f * w, 1.5f, 0}, // above the line
        {1, 0.1f, 0.5f, 0},     // an empty line
        {2, 0.1f, 0.5f, 0},     // beyond the lines
    };
    const std::vector<V4> ink =
        Probe(state, {"I", ""}, "r = vec4(brandInk(int(a.x), a.yz));", cases);
    ASSERT_EQ(ink.size(), cases.size());
    EXPECT_GT(ink[0].x, 0.9f);
    for (std::size_t i = 1; i < ink.size(); ++i) EXPECT_EQ(ink[i].x, 0.0f) << "case " << i;
    state.Clean();
}

TEST_F(BrandBind, OnlyChangedLinesAreDrawnAgain)
{
    BrandState state;
    const std::vector<V4> one = {{0, 0, 0, 0}};
    Probe(state, {"A", "B", "C"}, "r = brandRow[0];", one);
    EXPECT_EQ(state.Atlas().Uploads(), 3);
    Probe(state, {"A", "B", "C"}, "r = brandRow[0];", one);
    EXPECT_EQ(state.Atlas().Uploads(), 3) << "nothing changed";
    Probe(state, {"A", "X", "C"}, "r = brandRow[0];", one);
    EXPECT_EQ(state.Atlas().Uploads(), 4);

    // The font is part of every row's key.
    const auto& catalogue = nuv::text::FontCatalogue();
    ASSERT_GT(catalogue.size(), 1u);
    Probe(state, {"A", "X", "C"}, "r = brandRow[0];", one, catalogue[1]);
    EXPECT_EQ(state.Atlas().Uploads(), 7);
    state.Clean();
    EXPECT_EQ(state.Atlas().Texture(), 0u);
}

TEST_F(BrandBind, WideLinesAreShrunkToTheAtlas)
{
    BrandState state;
    const std::vector<V4> rows =
        Probe(state, {std::string(500, 'W')}, "r = brandRow[0];", {{0, 0, 0, 0}});
    EXPECT_FLOAT_EQ(rows[0].x, 1.0f);
    EXPECT_FLOAT_EQ(rows[0].w, 32.0f);
    state.Clean();

    // 3000 x 64 of full ink: 2048 wide, int(64 * 2048 / 3000) = 43 rows centred.
    nuv::text::TextBitmap wide;
    wide.width = 3000;
    wide.height = 64;
    wide.bytes.assign(3000 * 64, 255);
    const nuv::text::TextBitmap shrunk = nuv::brand::ShrinkToWidth(wide, 2048);
    ASSERT_EQ(shrunk.width, 2048);
    ASSERT_EQ(shrunk.height, 64);
    for (int y = 0; y < 64; ++y)
    {
        const bool inked = y >= 10 && y < 53;
        EXPECT_EQ(shrunk.At(0, y), inked ? 255 : 0) << "row " << y;
        EXPECT_EQ(shrunk.At(2047, y), inked ? 255 : 0) << "row " << y;
    }
}

TEST_F(BrandBind, UnitsAndUniforms)
{
    BrandState state;
    GLint logoUnit = 0, textUnit = 0;
    std::string error;
    // Case 0 reads brandLogoInfo, case 1 brandLogoPos; the samplers are read
    // in a branch no case takes, so that they stay in the program.
    const std::vector<V4> info = rig_->Run(
        "r = a.x < 0.5 ? brandLogoInfo : brandLogoPos;\n"
        "if (a.y > 5.0) r = texture(brandTex, a.xy) + texture(brandLogo, a.xy);",
        {{0, 0, 0, 0}, {1, 0, 0, 0}}, {},
        [&](GLuint program)
        {
            nuv::brand::LogoSettings logo;
            logo.placement = 3;
            logo.opacity = 0.5f;
            logo.size = 2.0f;
            logo.offsetX = 0.1f;
            logo.offsetY = -0.2f;
            state.Bind(program, {"A"}, Pixel(), logo, 0.0, std::tm{});
            GLint active = 0, onText = 0, onLogo = 0;
            glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
            EXPECT_EQ(active, GL_TEXTURE1);
            glActiveTexture(GL_TEXTURE14);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &onText);
            glActiveTexture(GL_TEXTURE13);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &onLogo);
            EXPECT_EQ(GLuint(onText), state.Atlas().Texture());
            EXPECT_NE(onLogo, 0) << "the empty logo texture when there is no file";
            glActiveTexture(GL_TEXTURE1);
            glGetUniformiv(program, glGetUniformLocation(program, "brandLogo"), &logoUnit);
            glGetUniformiv(program, glGetUniformLocation(program, "brandTex"), &textUnit);
        },
        &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(logoUnit, 13);
    EXPECT_EQ(textUnit, 14);

    // No logo file: nothing loaded, aspect 1, one texel high.
    ASSERT_EQ(info.size(), 2u);
    EXPECT_FLOAT_EQ(info[0].x, 0.0f);
    EXPECT_FLOAT_EQ(info[0].y, 1.0f);
    EXPECT_FLOAT_EQ(info[0].z, 3.0f);
    EXPECT_FLOAT_EQ(info[0].w, 0.5f);
    EXPECT_FLOAT_EQ(info[1].x, 0.1f);
    EXPECT_FLOAT_EQ(info[1].y, -0.2f);
    EXPECT_FLOAT_EQ(info[1].z, 2.0f);
    EXPECT_FLOAT_EQ(info[1].w, 1.0f);

    state.Unbind();
    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE1);
    for (GLenum unit : {GL_TEXTURE13, GL_TEXTURE14})
    {
        glActiveTexture(unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, 0);
    }
    glActiveTexture(GL_TEXTURE1);
    state.Clean();
}

TEST(BrandText, PlaceholdersAndTheirFormat)
{
    std::tm none{};
    EXPECT_EQ(nuv::brand::FormatBrandTime(none), "00:00:00");
    EXPECT_EQ(nuv::brand::FormatBrandDate(none), "00/01/1900");
    std::tm t{};
    t.tm_hour = 21, t.tm_min = 5, t.tm_sec = 9, t.tm_mday = 3, t.tm_mon = 11, t.tm_year = 126;
    EXPECT_EQ(nuv::brand::FormatBrandTime(t), "21:05:09");
    EXPECT_EQ(nuv::brand::FormatBrandDate(t), "03/12/2026");
    // Fields at the ends of int's range are written out, never wrapped.
    std::tm far{};
    far.tm_mday = far.tm_mon = far.tm_year = std::numeric_limits<int>::max();
    far.tm_hour = std::numeric_limits<int>::min();
    EXPECT_EQ(nuv::brand::FormatBrandDate(far), "2147483647/2147483648/2147485547");
    EXPECT_EQ(nuv::brand::FormatBrandTime(far), "-2147483648:00:00");

    struct Case
    {
        const char* line;
        const char* filled;
    } cases[] = {
        {"LIVE {TIME}", "LIVE 21:05:09"},
        {"{TIME}{TIME}", "21:05:0921:05:09"},
        {"{DATE} at {TIME}", "03/12/2026 at 21:05:09"},
        {"{{TIME}}", "{21:05:09}"},
        {"{time} {TIME", "{time} {TIME"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nuv::brand::FillPlaceholders(c.line, "21:05:09", "03/12/2026"), c.filled);
    // Many placeholders in a long line, in one pass.
    std::string many;
    for (int i = 0; i < 700; ++i) many += "{TIME}";
    EXPECT_EQ(nuv::brand::FillPlaceholders(many, "00:00:00", "").size(), 700u * 8u);
}

} // namespace
