// The render tool's pure pieces: name matching, value parsing, sequence
// names, contact-sheet picks, the progress line and picture placement.

#include "tools/render/ContactSheet.h"
#include "tools/render/FrameSource.h"
#include "tools/render/Image.h"
#include "tools/render/ParamMatch.h"
#include "tools/render/Progress.h"

#include <gtest/gtest.h>

using namespace ffglrender;

namespace
{

// Six parameters whose displayName is the name with underscores turned into spaces, as a host
// shows them. Only Cursor_Size has a range set, 4 to 120, and only Background has options, valued
// 0 to 2.
std::vector<ParamInfo> Table()
{
    auto make = [](uint32_t n, const char* name, uint32_t type)
    {
        ParamInfo p;
        p.number = n;
        p.name = name;
        p.displayName = name;
        for (char& c : p.displayName)
            if (c == '_') c = ' ';
        p.type = type;
        return p;
    };
    std::vector<ParamInfo> t = {
        make(0, "Cursor_Size", kTypeStandard), make(1, "Cursor_Speed", kTypeStandard),
        make(2, "Background", kTypeOption),    make(3, "Title", kTypeText),
        make(4, "Make_3D", kTypeBoolean),      make(5, "Window_Count", kTypeInteger)};
    t[0].minimum = 4;
    t[0].maximum = 120;
    t[2].options = {{"Transparent", 0}, {"Chroma Green", 1}, {"Source", 2}};
    return t;
}

TEST(ParamMatch, FindsAParameterHoweverAHostWouldShowIt)
{
    const auto t = Table();
    const struct
    {
        const char* typed;
        int index;
    } cases[] = {{"Cursor Size", 0}, {"Cursor_Size", 0},    {"cursor size", 0},
                 {"CURSORSIZE", 0},  {" Cursor Speed ", 1}, {"cursor-speed", 1},
                 {"Make 3D", 4},     {"Cursor", -1},        {"", -1},
                 {"Size", -1}};
    // The cases expect case, spaces, underscores, hyphens and surrounding blanks to be ignored,
    // yet the whole name is needed. Cursor or Size alone, like an empty string, gives -1.
    for (const auto& c : cases) EXPECT_EQ(FindParam(t, c.typed), c.index) << c.typed;
}

TEST(ParamMatch, SuggestsTheClosestNames)
{
    const auto t = Table();
    // Cursor Sise is one letter away from Cursor Size, and speed is part of Cursor Speed. An
    // unrelated phrase must get no suggestion at all.
    auto close = ClosestNames(t, "Cursor Sise");
    ASSERT_FALSE(close.empty());
    EXPECT_EQ(close[0], "Cursor Size");
    close = ClosestNames(t, "speed");
    ASSERT_FALSE(close.empty());
    EXPECT_EQ(close[0], "Cursor Speed");
    EXPECT_TRUE(ClosestNames(t, "Completely Unrelated Thing").empty());
}

TEST(ParamMatch, SplitsAtTheFirstEquals)
{
    ParamAssignment a;
    // Only the first = splits, so the value keeps any later ones. Blanks around both parts are
    // trimmed, and an empty name or a missing = is refused.
    ASSERT_TRUE(SplitAssignment("Title=A=B", &a));
    EXPECT_EQ(a.name, "Title");
    EXPECT_EQ(a.value, "A=B");
    ASSERT_TRUE(SplitAssignment(" Cursor Size = 40", &a));
    EXPECT_EQ(a.name, "Cursor Size");
    EXPECT_FALSE(SplitAssignment("=3", &a));
    EXPECT_FALSE(SplitAssignment("Title", &a));
}

TEST(ParamMatch, ParsesValuesByType)
{
    const auto t = Table();
    const struct
    {
        int param;
        const char* text;
        bool ok;
        float number;
        const char* textValue;
    } cases[] = {
        {0, "40", true, 40.0f, ""},
        {0, " 7.5 ", true, 7.5f, ""},
        {0, "1e9", true, 1e9f, ""},
        {0, "40px", false, 0, ""},
        {0, "nan", false, 0, ""},
        // A float holds up to about 3.4e38; beyond, the module would get infinity.
        {0, "1e300", false, 0, ""},
        {0, "-3.5e38", false, 0, ""},
        {0, "3.4e38", true, 3.4e38f, ""},
        {2, "Source", true, 2.0f, ""},
        {2, "chroma green", true, 1.0f, ""},
        {2, "ChromaGreen", true, 1.0f, ""},
        {2, "1", true, 1.0f, ""},
        {2, "3", false, 0, ""},
        {2, "Purple", false, 0, ""},
        {3, "HELLO WORLD", true, 0, "HELLO WORLD"},
        {3, "", true, 0, ""},
        {4, "on", true, 1.0f, ""},
        {4, "OFF", true, 0.0f, ""},
        {4, "maybe", false, 0, ""},
        {5, "3.6", true, 4.0f, ""},
    };
    for (const auto& c : cases)
    {
        ParamValue v;
        std::string error;
        // 1e300 and -3.5e38 lie outside float range and are refused, while 3.4e38 is just inside.
        // An option takes its name in any case or without spaces, or its value, so 3 names
        // nothing. An integer rounds, so 3.6 becomes 4.
        const bool ok = ParseParamValue(t[size_t(c.param)], c.text, &v, &error);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (!ok)
        {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(v.isText, c.param == 3) << c.text;
        if (v.isText)
            EXPECT_EQ(v.text, c.textValue);
        else
            EXPECT_FLOAT_EQ(v.number, c.number) << c.text;
    }
}

TEST(ParamMatch, AnUnknownOptionNamesTheChoices)
{
    const auto t = Table();
    ParamInfo font;
    font.displayName = "Font";
    font.type = kTypeOption;
    font.options.push_back({"Built-in Pixel", 0});
    font.options.push_back({"Anton (Nuv)", 1});
    // 29 Serif options after the first two make 31 in all. The message lists 20 of them and says
    // 11 more, so Serif 21, the 22nd, must not appear.
    for (int i = 2; i < 31; ++i) font.options.push_back({"Serif " + std::to_string(i), float(i)});
    const struct
    {
        const ParamInfo* param;
        const char* typed;
        std::vector<std::string> said;
        const char* notSaid;
    } cases[] = {
        {&t[2],
         "Chroma",
         {"(did you mean \"Chroma Green\"?)",
          "it has \"Transparent\", \"Chroma Green\", \"Source\""},
         "more"},
        {&t[2], "Sorce", {"(did you mean \"Source\"?)"}, nullptr},
        {&t[2],
         "Purple",
         {"\"Purple\" is not an option of \"Background\"; it has \"Transparent\""},
         "did you mean"},
        {&font,
         "Anton",
         {"(did you mean \"Anton (Nuv)\"?)", "\"Built-in Pixel\", \"Anton (Nuv)\"",
          "and 11 more (--list shows them all)"},
         "Serif 21"},
    };
    for (const auto& c : cases)
    {
        ParamValue v;
        std::string error;
        // Each refusal must contain every text in said and, where notSaid is given, not contain
        // it. With only three choices, Chroma gets the full list and no count of more, and Purple
        // gets no suggestion.
        EXPECT_FALSE(ParseParamValue(*c.param, c.typed, &v, &error)) << c.typed;
        for (const std::string& text : c.said)
            EXPECT_NE(error.find(text), std::string::npos) << c.typed << ": " << error;
        if (c.notSaid)
        {
            EXPECT_EQ(error.find(c.notSaid), std::string::npos) << c.typed << ": " << error;
        }
    }
}

TEST(SequenceNames, PatternsExpandToNumberedFiles)
{
    EXPECT_TRUE(IsSequencePattern("frames/%04d.png"));
    EXPECT_TRUE(IsSequencePattern("frames/f####.png"));
    EXPECT_TRUE(IsSequencePattern("f%d.png"));
    EXPECT_FALSE(IsSequencePattern("frames/photo.png"));
    // Only the file name part counts, so 50% in a folder name is no pattern. A % not followed by a
    // digit form like %d is no pattern either.
    EXPECT_FALSE(IsSequencePattern("50%/photo.png")); // only the file name counts
    EXPECT_FALSE(IsSequencePattern("100%.png"));
    // %04d and a run of # both pad to their width, so three # turn 12 into 012. A # in a folder
    // name is left alone.
    EXPECT_EQ(ExpandSequencePattern("frames/%04d.png", 7), "frames/0007.png");
    EXPECT_EQ(ExpandSequencePattern("f###.png", 12), "f012.png");
    EXPECT_EQ(ExpandSequencePattern("f%d.png", 123), "f123.png");
    EXPECT_EQ(ExpandSequencePattern("a#b/f##.png", 5), "a#b/f05.png");
}

TEST(ContactSheet, PicksFramesEvenlyAndLaysThemOut)
{
    // Six picks from 90 frames run from the first to the last, matching 89·k/5 rounded: 0, 17.8,
    // 35.6, 53.4, 71.2 and 89 give 0, 18, 36, 53, 71 and 89. With fewer frames than picks, every
    // frame is used; a single pick is the last frame; no frames give no picks.
    EXPECT_EQ(SheetFrameIndices(90, 6), (std::vector<long>{0, 18, 36, 53, 71, 89}));
    EXPECT_EQ(SheetFrameIndices(3, 6), (std::vector<long>{0, 1, 2}));
    EXPECT_EQ(SheetFrameIndices(10, 1), (std::vector<long>{9}));
    EXPECT_TRUE(SheetFrameIndices(0, 4).empty());

    Image frame = Image::Make(64, 32);
    for (size_t i = 0; i < frame.rgba.size(); i += 4) frame.rgba[i] = frame.rgba[i + 3] = 255;
    // A 64x32 frame scaled to width 16 keeps its 2:1 shape, giving 16x8.
    const Image thumb = MakeThumbnail(frame, 16);
    ASSERT_EQ(thumb.width, 16);
    ASSERT_EQ(thumb.height, 8);
    EXPECT_EQ(thumb.Pixel(3, 3)[0], 255);
    const Image sheet = MakeContactSheet({thumb, thumb, thumb, thumb}, 3, 2);
    // Three columns of 16 plus four gaps of 2, between and around them, make 56. Two rows of 8
    // plus three gaps make 22. The first thumbnail therefore starts at (2, 2), after the margin.
    EXPECT_EQ(sheet.width, 3 * 16 + 4 * 2);
    EXPECT_EQ(sheet.height, 2 * 8 + 3 * 2);
    EXPECT_EQ(sheet.Pixel(2, 2)[0], 255); // first thumbnail's corner
}

TEST(Progress, LineFitsTheTerminal)
{
    // 45 of 90 frames in 9 s is 5 fps, so the remaining 45 frames take 9 s. The line stays shorter
    // than the width even at 20 columns, and a total of -1 gives only the count.
    const std::string line = ProgressBar::Format(45, 90, 9.0, 80);
    EXPECT_NE(line.find("45/90"), std::string::npos);
    EXPECT_NE(line.find("5.0 fps"), std::string::npos);
    EXPECT_NE(line.find("0:09 left"), std::string::npos);
    EXPECT_LT(line.size(), 80u);
    EXPECT_LT(ProgressBar::Format(1, 1000000, 1.0, 20).size(), 20u);
    EXPECT_NE(ProgressBar::Format(7, -1, 1.0, 80).find("7 frames"), std::string::npos);
}

TEST(Placement, ContainCentresAndKeepsAspect)
{
    Image src = Image::Make(4, 2);
    for (size_t i = 0; i < src.rgba.size(); i++) src.rgba[i] = 255;
    const Image out = PlaceImage(src, 8, 8, Fit::Contain);
    // 4x2 scaled by 2 -> 8x4 in the middle rows; rows above and below empty.
    EXPECT_EQ(out.Pixel(4, 0)[3], 0);
    EXPECT_EQ(out.Pixel(4, 4)[3], 255);
    EXPECT_EQ(out.Pixel(4, 7)[3], 0);
    // Cover fills the whole 8x8 target and crops the sides, so even the top row is opaque.
    const Image cover = PlaceImage(src, 8, 8, Fit::Cover);
    EXPECT_EQ(cover.Pixel(4, 0)[3], 255);
    // A dx of 100 moves the picture out of the 8-wide target, leaving the centre transparent.
    Placement moved;
    moved.dx = 100;
    EXPECT_EQ(PlaceImage(src, 8, 8, Fit::Contain, moved).Pixel(4, 4)[3], 0);
}

TEST(Alpha, PremultiplyRoundTrips)
{
    Image img = Image::Make(3, 1);
    const uint8_t px[] = {200, 100, 50, 255, 200, 100, 50, 128, 200, 100, 50, 0};
    img.rgba.assign(px, px + 12);
    // Red 200 at alpha 128 premultiplies to 100 (200·128/255 is 100.4). Undoing it lands within 1
    // of 200, and a pixel with alpha 0 comes back as 0.
    Premultiply(img);
    EXPECT_EQ(img.Pixel(1, 0)[0], 100);
    Unpremultiply(img);
    EXPECT_NEAR(img.Pixel(1, 0)[0], 200, 1);
    EXPECT_EQ(img.Pixel(2, 0)[0], 0);
    const uint8_t white[3] = {255, 255, 255};
    Image pm = Image::Make(1, 1);
    pm.rgba = {0, 0, 0, 0};
    // Flattening over white turns a fully transparent premultiplied pixel into opaque white.
    FlattenOver(pm, white);
    EXPECT_EQ(pm.rgba, (std::vector<uint8_t>{255, 255, 255, 255}));
}

} // namespace
