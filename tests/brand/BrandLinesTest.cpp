// GetBrandLines: how text values split into lines and how each row of the
// brand text list is cut or padded to its line count.
#include "BrandTestEffect.h"

#include <gtest/gtest.h>

namespace
{

using brandtest::BrandCall;
using brandtest::Kind;
using brandtest::TestEffect;
using Lines = std::vector<std::string>;

// Each case builds a fresh effect whose brand list holds one "Title" row of c.count lines. Lines()
// starts from {"stale"}, so a match also shows that GetBrandLines replaced the vector's contents.
TEST(BrandLines, EachRowGivesExactlyItsLineCount)
{
    struct Case
    {
        const char* text;
        int count;
        Lines expected;
    };
    // "|", a lone "\r", a lone "\n" and the pair "\r\n" each end a line, but "\n\r" is two breaks.
    // Lines past the count are cut and short rows are padded with "". Spaces beside "|" are kept,
    // and "{TIME}" is not expanded here.
    const Case cases[] = {
        {"A|B", 1, {"A"}},
        {"A|B", 2, {"A", "B"}},
        {"A|B", 3, {"A", "B", ""}},
        {"A\r\nB", 2, {"A", "B"}},
        {"A\n\rB", 3, {"A", "", "B"}},
        {"A\rB\nC", 3, {"A", "B", "C"}},
        {"A\n", 2, {"A", ""}},
        {"", 2, {"", ""}},
        {"ZAZIZU DELTA 5", 1, {"ZAZIZU DELTA 5"}},
        {"Ça coûte 5€ | {TIME}", 2, {"Ça coûte 5€ ", " {TIME}"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" x" << c.count);
        TestEffect fx({}, {true, {{"Title", "default", c.count}}});
        fx.SetText("Title", c.text);
        EXPECT_EQ(fx.Lines(), c.expected);
    }
}

TEST(BrandLines, RowsFollowTheListOrder)
{
    // 1 + 2 + 1 + 2 = 6 lines. "Score" is a range, and the nameless spec gives two empty lines.
    TestEffect fx({{"Score", Kind::Range}}, {true,
                                             {{"Title", "X|Y", 1},
                                              {"Sub", "Z", 2},
                                              {"Score", nullptr, 1}, // not a text: reads empty
                                              {nullptr, nullptr, 2}}});
    EXPECT_EQ(fx.Lines(), (Lines{"X", "Z", "", "", "", ""}));
    fx.SetText("Sub", "1|2|3");
    // A null text reads as empty, so the Title row becomes "".
    fx.SetText("Title", nullptr);
    EXPECT_EQ(fx.Lines(), (Lines{"", "1", "2", "", "", ""}));
}

TEST(BrandLines, WithoutAListTheSingleTextGivesAllItsLines)
{
    // With no list there is no line count, so every split line is kept, including the empty one
    // after the trailing "\n".
    TestEffect named({}, {false, {}, "Caption", "A|B||C\n"});
    EXPECT_EQ(named.Lines(), (Lines{"A", "B", "", "C", ""}));

    // With no text name at all, the result is still one empty line, not an empty vector.
    TestEffect unnamed({}, {false, {}, nullptr, nullptr});
    EXPECT_EQ(unnamed.Lines(), (Lines{""}));
}

} // namespace
