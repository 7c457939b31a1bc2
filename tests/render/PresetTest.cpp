// Preset files: JSON both ways. What is written comes back exactly, text
// stays text however much it looks like a number, and what JSON refuses is
// refused with the file's name, before a byte past the size limit is read.

#include "tools/render/Preset.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using ffglrender::LoadPreset;
using ffglrender::Preset;
using ffglrender::SavePreset;

namespace
{

// Each test gets its own scratch folder. Write always truncates the same case.json, so one case's
// text cannot linger into the next.
class Presets : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return scratch_.Path(name); }
    std::string Write(const std::string& text)
    {
        // Binary and truncating, so exactly the given bytes land in the file with no newline
        // translation.
        std::ofstream(Path("case.json"), std::ios::binary | std::ios::trunc) << text;
        return Path("case.json");
    }
    std::string Read(const std::string& name)
    {
        // Reads back the raw bytes, so the file's exact text can be checked against what was
        // saved.
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    probe::ScratchDir scratch_{"presets"};
};

TEST_F(Presets, EveryValueComesBackExactly)
{
    struct Case
    {
        const char* value;
        bool number; // a slider's value, held as a JSON number
    };
    // A case is marked number only where the value should be written bare. Every other value must
    // be written and read back as text, even when it parses as a number.
    const Case cases[] = {
        // Text that a number reader would take, or change.
        {"+1", false},
        {"007", false},
        {".5", false},
        {"1.", false},
        {" 42", false},
        {"42 ", false},
        {"42", false},
        {"0x10", false},
        {"-0", false},
        {"1e400", false},
        {"", false},
        {"true", false},
        // Whitespace, escapes and Unicode beyond the first plane.
        {"  two  spaces\tand a tab\r\n", false},
        {"say \"hi\" \\ back\\slash /", false},
        {"\x01\x1f\x7f controls", false},
        {"\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80 \xe2\x80\xa8", false},
        // Numbers stay numbers, as written.
        {"40", true},
        {"-0.5", true},
        {"92.2730026", true},
        {"1e-07", true},
        // Marked a number but no JSON number: written as text.
        {"+3", true},
    };
    // The module name and every parameter name carry non-ASCII bytes, so escaping of names is
    // exercised as well as values.
    Preset saved;
    saved.moduleId = "PRB1";
    saved.moduleName = "Probe \xe2\x9c\x93";
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // Names differ by their index, so each case has its own key in both values and numbers.
        const std::string name = "P" + std::to_string(i) + " \xc3\xbc";
        saved.values.emplace_back(name, cases[i].value);
        if (cases[i].number) saved.numbers.insert(name);
    }
    std::string error;
    ASSERT_TRUE(SavePreset(Path("p.json"), saved, &error)) << error;
    Preset loaded;
    ASSERT_TRUE(LoadPreset(Path("p.json"), &loaded, &error)) << error;
    EXPECT_EQ(loaded.moduleId, saved.moduleId);
    EXPECT_EQ(loaded.moduleName, saved.moduleName);
    ASSERT_EQ(loaded.values.size(), saved.values.size());
    const std::string file = Read("p.json");
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        const std::string& name = saved.values[i].first;
        EXPECT_EQ(loaded.values[i], saved.values[i]) << c.value;
        // +3 is marked a number but is no JSON number, so it must come back as text and stay out
        // of numbers.
        const bool asNumber = c.number && std::string(c.value) != "+3";
        EXPECT_EQ(loaded.numbers.count(name), asNumber ? 1u : 0u) << c.value;
        // In the file: text in quotes, numbers bare.
        const std::string bare =
            "\"" + name + "\": " + c.value + (i + 1 < std::size(cases) ? "," : "\n");
        // The bare form is the name in quotes, a colon, the value without quotes, then a comma, or
        // a newline after the last entry. Only a value written as a number can match this, so
        // finding it must equal asNumber.
        EXPECT_EQ(file.find(bare) != std::string::npos, asNumber) << c.value << "\n" << file;
    }
}

TEST_F(Presets, RefusesWhatJsonRefuses)
{
    struct Case
    {
        std::string text;
        bool ok;
        std::string value; // of "A" when ok
    };
    // Only strict JSON loads. Leading zeros, a plus sign, hex, a dot with no digit on one side, an
    // empty exponent, NaN, Infinity and null as a value are all refused. So are lone or mismatched
    // surrogate escapes, bad raw UTF-8, raw control characters, trailing data and trailing commas.
    // Unknown later keys are allowed.
    const Case cases[] = {
        {R"({"params": {"A": -0.5e+3}})", true, "-0.5e+3"},
        {R"({"params": {"A": 0}})", true, "0"},
        {R"({"params": {"A": 0x10}})", false, ""},
        {R"({"params": {"A": +1}})", false, ""},
        {R"({"params": {"A": 007}})", false, ""},
        {R"({"params": {"A": .5}})", false, ""},
        {R"({"params": {"A": 1.}})", false, ""},
        {R"({"params": {"A": 1e}})", false, ""},
        {R"({"params": {"A": -}})", false, ""},
        {R"({"params": {"A": NaN}})", false, ""},
        {R"({"params": {"A": Infinity}})", false, ""},
        {R"({"params": {"A": tru}})", false, ""},
        {R"({"params": {"A": null}})", false, ""},
        // Escapes: a surrogate pair is one character; either half alone is none.
        {R"({"params": {"A": "\ud83d\ude00"}})", true, "\xf0\x9f\x98\x80"},
        {R"({"params": {"A": "\u00e9\u4e2d"}})", true, "\xc3\xa9\xe4\xb8\xad"},
        {R"({"params": {"A": "\u0041\/"}})", true, "A/"},
        {R"({"params": {"A": "\ud83d"}})", false, ""},
        {R"({"params": {"A": "\ud83dx"}})", false, ""},
        {R"({"params": {"A": "\ud83d\u0041"}})", false, ""},
        {R"({"params": {"A": "\ude00"}})", false, ""},
        {R"({"params": {"A": "\x"}})", false, ""},
        {R"({"params": {"A": "\u12"}})", false, ""},
        // Raw bytes must be UTF-8: no stray bytes, overlong forms or surrogates.
        {"{\"params\": {\"A\": \"\xff\"}}", false, ""},
        {"{\"params\": {\"A\": \"\xc0\xaf\"}}", false, ""},
        {"{\"params\": {\"A\": \"\xed\xa0\x80\"}}", false, ""},
        {"{\"params\": {\"A\": \"\xf4\x90\x80\x80\"}}", false, ""},
        {"{\"params\": {\"A\": \"\xe2\x82\"}}", false, ""},
        {"{\"params\": {\"A\": \"tab\there\"}}", false, ""},
        // Structure.
        {"\xef\xbb\xbf{\"params\": {\"A\": 1}}", true, "1"},
        {R"({"params": {"A": 1}}{})", false, ""},
        {R"({"params": {"A": 1},})", false, ""},
        {R"({"params": {"A": 1}, "later": [1, {"x": null}, "y"]})", true, "1"},
        {R"([{"params": {"A": 1}}])", false, ""},
        {"{}", false, ""},
    };
    for (const Case& c : cases)
    {
        Preset p;
        std::string why;
        // Write reuses case.json each time, so the path in every refusal message is the same.
        const bool ok = LoadPreset(Write(c.text), &p, &why);
        EXPECT_EQ(ok, c.ok) << c.text << ": " << why;
        if (!ok)
        {
            // A refusal must name the file and leave the preset with no values, not a partial
            // list.
            EXPECT_NE(why.find("case.json"), std::string::npos) << why;
            EXPECT_TRUE(p.values.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(p.values.size(), 1u) << c.text;
        // On success the value of A is kept as its text, so a number such as -0.5e+3 comes back
        // exactly as written.
        EXPECT_EQ(p.values[0].second, c.value) << c.text;
    }
}

TEST_F(Presets, SizeAndKindAreCheckedBeforeReading)
{
    // A folder named like a preset must be refused by its kind, not opened.
    fs::create_directories(Path("folder.json"));
    {
        std::ofstream big(Path("big.json"), std::ios::binary);
        const std::string head = "{\"params\": {\"A\": \"";
        big << head << std::string((size_t(4) << 20) - head.size() - 4, 'x') << "\"}}";
    }
    {
        std::ofstream over(Path("over.json"), std::ios::binary);
        // A valid object padded with 4 MiB of spaces, so only its size can refuse it.
        over << "{\"params\": {}}" << std::string(size_t(4) << 20, ' ');
    }
    // Creates a zero-length file.
    std::ofstream(Path("empty.json"));
    struct Case
    {
        std::string path;
        bool ok;
        std::string said;
    };
    const Case cases[] = {
        {Path("big.json"), true, ""}, // 4 MiB exactly
        {Path("over.json"), false, "larger than 4 MiB"},
        {Path("empty.json"), false, "is empty"},
        {Path("folder.json"), false, "not a regular file"},
        {Path("missing.json"), false, "no such file"},
#if !defined(_WIN32)
        // Endless: refused by its kind, never read.
        {"/dev/zero", false, "not a regular file"},
#endif
    };
    for (const Case& c : cases)
    {
        Preset p;
        std::string why;
        // Each load must return within 5 s, which catches a load that reads far more than the
        // limit, such as one that reads the endless /dev/zero.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LoadPreset(c.path, &p, &why), c.ok) << c.path << ": " << why;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.path;
        if (!c.ok)
        {
            // The reason must contain the expected phrase, such as "is empty" or "no such file".
            EXPECT_NE(why.find(c.said), std::string::npos) << c.path << ": " << why;
        }
    }
}

TEST_F(Presets, TextThatIsNotUtf8IsNotWritten)
{
    Preset p;
    p.moduleId = "PRB1";
    p.values = {{"Title", "caf\xe9"}}; // Latin-1
    std::string error;
    // Saving refuses text that is not UTF-8 and names the parameter. It must leave neither the
    // file nor a .part file behind.
    EXPECT_FALSE(SavePreset(Path("bad.json"), p, &error));
    EXPECT_NE(error.find("\"Title\" is not UTF-8"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(Path("bad.json")));
    EXPECT_FALSE(fs::exists(Path("bad.json.part")));
}

} // namespace
