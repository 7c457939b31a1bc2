// The --events script read without a window: what each item becomes, and the
// sentence a mistyped script is refused with (the run stops before opening
// its window, so this sentence is all the user sees).

#include "tools/preview/EventScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using ffglpreview::ParseEvents;
using ffglpreview::ScriptEvent;

struct Expected
{
    long frame;
    const char* kind;
    const char* target;
    float along;
};

TEST(PreviewEventScript, ItemsBecomeEventsInTheOrderGiven)
{
    struct Case
    {
        const char* script;
        std::vector<Expected> events;
    };
    const Case cases[] = {
        {"", {}},
        {";;", {}},
        {"3:click:@Speed", {{3, "click", "@Speed", 0.5f}}},
        {"3:click:@Speed|0.25", {{3, "click", "@Speed", 0.25f}}},
        // Only the last bar starts the place along: a label may have one.
        {"3:click:@A|B|1", {{3, "click", "@A|B", 1.0f}}},
        {"4:point:10,20", {{4, "point", "10,20", 0.5f}}},
        {"4:point:@Host|0", {{4, "point", "@Host", 0.0f}}},
        {"5:look", {{5, "look", "", 0.5f}}},
        // Text keeps its colons and bars; a file its spaces.
        {"7:text:a:b|c", {{7, "text", "a:b|c", 0.5f}}},
        {"8:drop:/tmp/a b.png", {{8, "drop", "/tmp/a b.png", 0.5f}}},
        {"9:wheel:-2", {{9, "wheel", "-2", 0.5f}}},
        {"2:look;;1:key:Return;", {{2, "look", "", 0.5f}, {1, "key", "Return", 0.5f}}},
    };
    for (const Case& c : cases)
    {
        std::vector<ScriptEvent> got;
        std::string error;
        ASSERT_TRUE(ParseEvents(c.script, &got, &error)) << c.script << ": " << error;
        ASSERT_EQ(got.size(), c.events.size()) << c.script;
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ(got[i].frame, c.events[i].frame) << c.script;
            EXPECT_EQ(got[i].kind, c.events[i].kind) << c.script;
            EXPECT_EQ(got[i].target, c.events[i].target) << c.script;
            EXPECT_FLOAT_EQ(got[i].along, c.events[i].along) << c.script;
        }
    }
}

TEST(PreviewEventScript, AMistypedItemIsRefusedByName)
{
    struct Case
    {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"5", "--events: \"5\" is not FRAME:KIND:ARGS"},
        {"5:click", "--events: \"5:click\" is not FRAME:KIND:ARGS"},
        {"5:looks", "--events: \"5:looks\" is not FRAME:KIND:ARGS"},
        // The item at fault is named, wherever it stands in the list.
        {"1:look;2:tap:1,1;3:look",
         "--events: unknown kind \"tap\" (click, point, wheel, look, key, text, drop)"},
        {"2::1,1", "--events: unknown kind \"\" (click, point, wheel, look, key, text, drop)"},
        {"x:click:1,1", "--events: \"x:click:1,1\" does not start with a frame number"},
        {":look", "--events: \":look\" does not start with a frame number"},
        {"-1:look", "--events: \"-1:look\" does not start with a frame number"},
        {"3x:look", "--events: \"3x:look\" does not start with a frame number"},
        {"3:click:@Speed|half",
         "--events: \"3:click:@Speed|half\": the place along the control is not a number"},
    };
    for (const Case& c : cases)
    {
        std::vector<ScriptEvent> got;
        std::string error;
        EXPECT_FALSE(ParseEvents(c.script, &got, &error)) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
    }
}

} // namespace
