// EnableBrand on small test effects: which parameters each form adds, in which
// order and group, the brand text list it keeps, and the defaults it honours.
#include "BrandTestEffect.h"

#include "tests/support/EngineParams.h"
#include "text/FontCatalogue.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{

using brandtest::BrandCall;
using brandtest::Kind;
using brandtest::Own;
using brandtest::TestEffect;

// One parameter row reduced to its name and group. The defaulted == lets EXPECT_EQ compare whole
// vectors.
struct Listed
{
    std::string name;
    std::string group;
    bool operator==(const Listed&) const = default;
};

// One entry of the brand text list: its name and the line count it was given after adjustment.
struct ListRow
{
    std::string name;
    int lineCount;
    bool operator==(const ListRow&) const = default;
};

// Lets gtest print failing rows readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Listed& p)
{
    return os << p.name << " [" << p.group << "]";
}
std::ostream& operator<<(std::ostream& os, const ListRow& r)
{
    return os << r.name << " x" << r.lineCount;
}

// The font's group says which of its choices travel with a composition.
const std::string kFont = nuv::brand::kFontGroup;

// The six logo rows, all in the "Logo" group. Every case expects them, in this order, right before
// the engine's rows.
const std::vector<Listed> kLogo = {{"Logo", "Logo"},      {"Logo_Place", "Logo"},
                                   {"Logo_Size", "Logo"}, {"Logo_X", "Logo"},
                                   {"Logo_Y", "Logo"},    {"Logo_Opacity", "Logo"}};
// The engine's rows, after the effect's and the brand layer's.
std::vector<std::string> EngineNames()
{
    // The engine's row names in the order the engine lists them. The tests expect them last, each
    // with an empty group.
    std::vector<std::string> names;
    for (const probe::EngineParamRow& r : probe::EngineParamRows()) names.push_back(r.name);
    return names;
}
const std::vector<std::string> kEngine = EngineNames();

// Appends tail, by default the logo block, to head. For example, With({{"Font", kFont}}) yields
// Font followed by the six logo rows.
std::vector<Listed> With(std::vector<Listed> head, const std::vector<Listed>& tail = kLogo)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(EnableBrand, AddsItsParametersBetweenTheEffectsAndTheEngines)
{
    struct Case
    {
        const char* what;
        std::vector<Own> own;
        BrandCall call;
        std::vector<Listed> listed; // every parameter before the engine's
        std::vector<ListRow> list;  // the brand text list
        // The expected SingleTextName(). It stays empty for the list form and when the single form
        // has no text name.
        std::string singleName = {};
    };
    // A name the effect already declared is neither made again nor moved, and it keeps its empty
    // group. Only rows the brand layer creates get "Text", and only in the list form. Repeated
    // names give one parameter but separate list rows. A nameless spec gives a list row named ""
    // with no parameter. Line counts of 0 or below become 1.
    const Case cases[] = {
        {"list form with the effect's title line",
         {{"Cursor_Size"}},
         {true, {{"Title", "ZAZIZU DELTA 5", 1}}},
         With({{"Cursor_Size", ""}, {"Title", "Text"}, {"Font", kFont}}),
         {{"Title", 1}}},
        {"list form: a spec the effect declared itself is not made again and keeps no group",
         {{"Title", Kind::Text}},
         {true, {{"Title", "other", 2}}},
         With({{"Title", ""}, {"Font", kFont}}),
         {{"Title", 2}}},
        {"list form: line counts of 0 and below count as 1",
         {},
         {true, {{"A", "a", 0}, {"B", "b", -3}, {"C", "c", 4}}},
         With({{"A", "Text"}, {"B", "Text"}, {"C", "Text"}, {"Font", kFont}}),
         {{"A", 1}, {"B", 1}, {"C", 4}}},
        {"list form: a repeated name makes one parameter and two rows",
         {},
         {true, {{"A", "a", 1}, {"A", "again", 2}}},
         With({{"A", "Text"}, {"Font", kFont}}),
         {{"A", 1}, {"A", 2}}},
        {"list form: a nameless spec makes no parameter but keeps its lines",
         {},
         {true, {{nullptr, "x", 2}}},
         With({{"Font", kFont}}),
         {{"", 2}}},
        {"list form without font",
         {},
         {true, {{"Title", "T", 1}}, nullptr, nullptr, false},
         With({{"Title", "Text"}}),
         {{"Title", 1}}},
        {"list form: the effect's own Font is kept where it is, without a group",
         {{"Font", Kind::Font}},
         {true, {{"Title", "T", 1}}},
         With({{"Font", ""}, {"Title", "Text"}}),
         {{"Title", 1}}},
        {"list form with an empty list: Font still gets its own group",
         {},
         {true, {}},
         With({{"Font", kFont}}),
         {}},
        {"single form with a text: no groups outside the logo and the font",
         {{"Speed"}},
         {false, {}, "Caption", "Hello"},
         With({{"Speed", ""}, {"Caption", ""}, {"Font", kFont}}),
         {},
         "Caption"},
        {"single form: an existing parameter of that name is not made again",
         {{"Caption", Kind::Text}},
         {false, {}, "Caption", "Hello"},
         With({{"Caption", ""}, {"Font", kFont}}),
         {},
         "Caption"},
        {"single form with null texts: no text parameter",
         {},
         {false, {}, nullptr, nullptr},
         With({{"Font", kFont}}),
         {}},
        {"single form without font: only the logo",
         {},
         {false, {}, "", "ignored", false},
         kLogo,
         {}},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestEffect fx(c.own, c.call);
        // Every form of EnableBrand, even one with no text and no font, marks the engine config as
        // branded.
        EXPECT_TRUE(fx.EngineConfig().brand);

        const auto& rows = fx.Rows();
        // The total is the expected rows before the engine plus all of the engine's, so any
        // surplus row fails here.
        ASSERT_EQ(rows.size(), c.listed.size() + kEngine.size());
        std::vector<Listed> listed;
        for (std::size_t i = 0; i < c.listed.size(); ++i)
        {
            // Each row's number equals its position in the list.
            EXPECT_EQ(rows[i].number, i);
            listed.push_back({rows[i].name, rows[i].group});
        }
        EXPECT_EQ(listed, c.listed);
        for (std::size_t i = 0; i < kEngine.size(); ++i)
        {
            EXPECT_EQ(rows[c.listed.size() + i].name, kEngine[i]);
            EXPECT_EQ(rows[c.listed.size() + i].group, "");
        }

        std::vector<ListRow> list;
        // Only the list form fills BrandTexts. Both single-form cases expect it empty.
        for (const auto& row : fx.BrandTexts()) list.push_back({row.name, row.lineCount});
        EXPECT_EQ(list, c.list);
        EXPECT_EQ(fx.SingleTextName(), c.singleName);
    }
}

TEST(EnableBrand, TextParametersStartWithTheirDefaultText)
{
    // "Own" was declared by the effect, so its spec default "not used" is ignored. "Blank" has a
    // null default and starts empty.
    TestEffect listed(
        {{"Own", Kind::Text}},
        {true, {{"Title", "ZAZIZU DELTA 5", 1}, {"Own", "not used", 1}, {"Blank", nullptr, 1}}});
    // The default text is stored both on the row and as the parameter's current text.
    EXPECT_EQ(listed.Row("Title").defaultText, "ZAZIZU DELTA 5");
    EXPECT_EQ(listed.GetParamText("Title")->GetText(), "ZAZIZU DELTA 5");
    EXPECT_EQ(listed.GetParamText("Own")->GetText(), "own text");
    EXPECT_EQ(listed.GetParamText("Blank")->GetText(), "");

    TestEffect single({}, {false, {}, "Caption", "Hello"});
    EXPECT_EQ(single.Row("Caption").defaultText, "Hello");
    TestEffect nullDefault({}, {false, {}, "Caption", nullptr});
    EXPECT_EQ(nullDefault.GetParamText("Caption")->GetText(), "");
}

// At least nine entries always exist, the fixed ones. Out-of-range defaults clamp to the ends:
// count and INT_MAX give count - 1, while -1 and INT_MIN give 0, without overflow.
TEST(EnableBrand, FontDefaultIsClampedToTheCatalogue)
{
    const int count = int(nuv::text::FontCatalogue().size());
    ASSERT_GE(count, 9);
    struct Case
    {
        int fontDefault;
        float expected;
    };
    const Case cases[] = {{0, 0.0f},
                          {3, 3.0f},
                          {count - 1, float(count - 1)},
                          {count, float(count - 1)},
                          {INT_MAX, float(count - 1)},
                          {-1, 0.0f},
                          {INT_MIN, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fontDefault);
        for (bool listForm : {true, false})
        {
            // The call carries both a list spec and a single name, so listForm alone decides which
            // EnableBrand overload runs. The Font must clamp the same way in both.
            BrandCall call{listForm, {{"Title", "T", 1}}, "Caption", "C"};
            call.fontDefault = c.fontDefault;
            TestEffect fx({}, call);
            EXPECT_EQ(fx.Row("Font").defaultValue, c.expected);
            EXPECT_EQ(fx.GetParam("Font")->GetValue(), c.expected);
            // The option's current entry name must be the catalogue entry at the clamped index.
            EXPECT_EQ(fx.GetParamOption("Font")->GetCurrentName(),
                      nuv::text::FontCatalogue()[std::size_t(c.expected)].displayName);
        }
    }
}

TEST(EnableBrand, LogoPlaceDefaultSelectsItsOptionOrOff)
{
    struct Case
    {
        int place;
        float expected;
        const char* name;
    };
    // Unlike the font default, an out-of-range place is not clamped. Both 7 and -1 select Off (0).
    const Case cases[] = {{0, 0.0f, "Off"},    {1, 1.0f, "With Text"}, {5, 5.0f, "Bottom Right"},
                          {6, 6.0f, "Center"}, {7, 0.0f, "Off"},       {-1, 0.0f, "Off"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.place);
        BrandCall call{true, {{"Title", "T", 1}}};
        call.logoPlaceDefault = c.place;
        TestEffect fx({}, call);
        EXPECT_EQ(fx.Row("Logo_Place").defaultValue, c.expected);
        EXPECT_EQ(fx.GetParamOption("Logo_Place")->GetCurrentName(), c.name);
    }
}

TEST(SelectedFont, RoundsClampsAndFallsBackToThePixelFont)
{
    const auto& catalogue = nuv::text::FontCatalogue();
    const float last = float(catalogue.size() - 1);
    struct Case
    {
        float value;
        std::size_t expected;
    };
    // The option keeps the host's float while it lies in the list.
    const Case cases[] = {{0.0f, 0},
                          {2.5f, 3},
                          {2.49f, 2},
                          {4.0f, 4},
                          {last, std::size_t(last)},
                          {last + 0.7f, std::size_t(last)},
                          {-1.0f, 0},
                          {1.0e6f, 0}};
    // One effect is reused, and each case only sets Font's value before reading.
    TestEffect fx({}, {true, {{"Title", "T", 1}}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        fx.SetValue("Font", c.value);
        // Addresses are compared, so SelectedFont must return a reference into the catalogue
        // itself.
        EXPECT_EQ(&nuv::brand::SelectedFont(fx), &catalogue[c.expected]);
    }

    // An effect's own ranged "Font" is read the same way, without the option's rule.
    TestEffect ranged({{"Font", Kind::Range}}, {true, {{"Title", "T", 1}}});
    // For a ranged Font, 1e6 clamps to the last entry, where the option gave the pixel font.
    ranged.SetValue("Font", 1.0e6f);
    EXPECT_EQ(&nuv::brand::SelectedFont(ranged), &catalogue.back());
    // -2.6 clamps to the first entry.
    ranged.SetValue("Font", -2.6f);
    EXPECT_EQ(&nuv::brand::SelectedFont(ranged), &catalogue.front());

    // Without a Font parameter, SelectedFont gives the built-in pixel font.
    TestEffect noFont({}, {true, {{"Title", "T", 1}}, nullptr, nullptr, false});
    EXPECT_EQ(nuv::brand::SelectedFont(noFont).displayName, "Built-in Pixel");
}

} // namespace
