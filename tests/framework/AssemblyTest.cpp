// The fragment text a plug-in compiles: header, one declaration per
// parameter or colour group, snippets, then the class's code.

#include "FrameworkTestEnv.h"

#include "framework/ParamBool.h"
#include "framework/ParamEvent.h"
#include "framework/ParamFFT.h"
#include "framework/ParamText.h"

#include <algorithm>
#include <cctype>

namespace
{

using namespace ffglqs;
using fwtest::TestEffect;

// Colour parameters merge into one declaration only when a whole group stands in order. Three in a
// row (red, green, blue) become a vec3 named after the red one, and their green and blue members
// get no line of their own, so p2 and p3 are absent. A cut-short group falls back to one float per
// parameter. Booleans and events become bool, the buffer gets no declaration, and integer and
// option become float.
TEST(Assembly, DeclarationsFollowTheListWithColourGroups)
{
    struct Case
    {
        const char* what;
        std::vector<FFUInt32> types;
        std::vector<std::string> declarations;
    };
    // Each case lists the parameter types in order, and the declarations expected in text order;
    // parameter i is named "p" followed by i.
    const Case cases[] = {
        {"standard, rgb group, standard",
         {FF_TYPE_STANDARD, FF_TYPE_RED, FF_TYPE_GREEN, FF_TYPE_BLUE, FF_TYPE_STANDARD},
         {"uniform float p0", "uniform vec3 p1", "uniform float p4"}},
        {"incomplete rgb group",
         {FF_TYPE_RED, FF_TYPE_GREEN, FF_TYPE_STANDARD},
         {"uniform float p0", "uniform float p1", "uniform float p2"}},
        {"hue group",
         {FF_TYPE_HUE, FF_TYPE_SATURATION, FF_TYPE_BRIGHTNESS, FF_TYPE_ALPHA},
         {"uniform vec4 p0"}},
        {"hue group cut short",
         {FF_TYPE_HUE, FF_TYPE_SATURATION, FF_TYPE_BRIGHTNESS},
         {"uniform float p0", "uniform float p1", "uniform float p2"}},
        {"booleans, events, buffers",
         {FF_TYPE_BOOLEAN, FF_TYPE_EVENT, FF_TYPE_BUFFER, FF_TYPE_INTEGER, FF_TYPE_OPTION},
         {"uniform bool p0", "uniform bool p1", "uniform float p3", "uniform float p4"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestEffect plugin;
        for (std::size_t i = 0; i < c.types.size(); ++i)
            plugin.AddParam(Param::Create("p" + std::to_string(i), c.types[i], 0.0f));
        const std::string text = plugin.AssembleFragmentShader();
        std::vector<std::string> found;
        // Scans each "uniform " up to its semicolon and keeps only names of the form p plus a
        // digit, which leaves out the fixed header uniforms. For example, "uniform vec3 p1" has
        // its last space before "p1", so it is kept, while "uniform float time" is skipped.
        for (std::size_t at = 0; (at = text.find("uniform ", at)) != std::string::npos;)
        {
            const std::size_t end = text.find(';', at);
            const std::string line = text.substr(at, end - at);
            const std::size_t name = line.rfind(' ') + 1;
            if (line[name] == 'p' && std::isdigit(static_cast<unsigned char>(line[name + 1])))
                found.push_back(line);
            // Resumes the search at the semicolon, so the next find starts after this declaration.
            at = end;
        }
        EXPECT_EQ(found, c.declarations);
    }
}

// The header must match byte for byte, tabs and newlines included. After it come only the Title
// declaration and the code, so the FFT parameter adds no uniform line here.
TEST(Assembly, EffectTextStartsWithTheHeadersAndEndsWithTheCode)
{
    TestEffect plugin;
    plugin.AddParam(ParamText::Create("Title", "x"));
    plugin.AddParam(ParamFFT::Create("Audio", 4));
    plugin.SetFragmentShader("void main() { fragColor = vec4(Title); }\n");
    const std::string text = plugin.AssembleFragmentShader();
    const std::string header = "\n\t\t#version 410 core\n\t\tout vec4 fragColor;\n\t\tuniform vec2 "
                               "resolution;\n\t\tuniform float time;\n\t\tuniform float "
                               "deltaTime;\n\t\tuniform int frame;\n\t\tuniform float "
                               "bpm;\n\t\tuniform float phase;\n\t"
                               "\n\t\tin vec2 i_uv;\n\t\tuniform sampler2D inputTexture;\n\t";
    EXPECT_EQ(text.substr(0, header.size()), header);
    EXPECT_EQ(text.substr(header.size()),
              "uniform float Title;\nvoid main() { fragColor = vec4(Title); }\n");
}

TEST(Assembly, SnippetsComeInNumberOrderOnceEach)
{
    TestEffect plugin;
    // Simplex is asked for before random and random is asked for twice, yet the text must hold
    // random first and only once: snippets go in number order, not request order.
    plugin.Include({kSnippetSimplex, kSnippetRandom});
    plugin.Include(kSnippetRandom);
    plugin.Include(99); // unknown numbers are ignored
    plugin.SetFragmentShader("//code");
    const std::string text = plugin.AssembleFragmentShader();
    const std::size_t random = text.find("const uint random_k");
    const std::size_t simplex = text.find("float simplex3d");
    ASSERT_NE(random, std::string::npos);
    ASSERT_NE(simplex, std::string::npos);
    EXPECT_LT(random, simplex);
    EXPECT_EQ(text.find("const uint random_k", random + 1), std::string::npos);
    EXPECT_EQ(text.find("map("), std::string::npos);
    // The class's code closes the text; "//code" is six characters long.
    EXPECT_EQ(text.substr(text.size() - 6), "//code");
}

TEST(Assembly, ParametersAreFoundByExactNameAndKind)
{
    TestEffect plugin;
    // A second parameter with the same name is still added, but lookup must return the first,
    // whose value is 0.5.
    plugin.AddParam(Param::Create("Size", 0.5f));
    plugin.AddParam(ParamText::Create("Title"));
    plugin.AddParam(Param::Create("Size", 0.9f));
    EXPECT_EQ(plugin.GetParam("Size")->GetValue(), 0.5f);
    // Name lookup is case-sensitive, and the kind-specific getters return null when the name
    // belongs to another kind.
    EXPECT_EQ(plugin.GetParam("size"), nullptr);
    EXPECT_EQ(plugin.GetParamText("Size"), nullptr);
    EXPECT_NE(plugin.GetParamText("Title"), nullptr);
    EXPECT_EQ(plugin.GetParamOption("Title"), nullptr);
}

TEST(Assembly, HsvConversionBySector)
{
    struct Case
    {
        float h, s, v;
        float r, g, b;
    };
    // The first six rows step the hue by sixths through the pure colours. s = 0 gives grey at v.
    // For h = 0.25, s = 0.5, v = 1, h·6 = 1.5 falls in sector 1 with fraction 0.5, so r =
    // v(1−s·0.5) = 0.75, g = v = 1 and b = v(1−s) = 0.5.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},        {1.0f / 6.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
        {2.0f / 6.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f}, {0.5f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f},
        {4.0f / 6.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f}, {5.0f / 6.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f},
        {0.25f, 0.0f, 0.4f, 0.4f, 0.4f, 0.4f},       {0.25f, 0.5f, 1.0f, 0.75f, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        float r, g, b;
        HsvToRgb(c.h, c.s, c.v, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-5f) << c.h;
        EXPECT_NEAR(g, c.g, 1e-5f) << c.h;
        EXPECT_NEAR(b, c.b, 1e-5f) << c.h;
    }
}

TEST(Assembly, VariantsSetInputCountsAndTheirParameters)
{
    fwtest::TestMixer mixer;
    fwtest::TestSource source;
    TestEffect effect;
    // Input counts follow the variant: an effect takes one input, a mixer two and a source none.
    EXPECT_EQ(effect.GetMinInputs(), 1);
    EXPECT_EQ(effect.GetMaxInputs(), 1);
    EXPECT_EQ(mixer.GetMinInputs(), 2);
    EXPECT_EQ(mixer.GetMaxInputs(), 2);
    EXPECT_EQ(source.GetMinInputs(), 0);
    EXPECT_EQ(source.GetMaxInputs(), 0);
    // The mixer brings its own parameter, mixVal, which is declared as a float uniform.
    ASSERT_EQ(mixer.GetNumParams(), 1u);
    EXPECT_STREQ(mixer.GetParamName(0), "mixVal");
    EXPECT_NE(mixer.AssembleFragmentShader().find("uniform float mixVal;"), std::string::npos);
    // rfind starting at position 0 returns 0 only when the text begins with the version line.
    EXPECT_EQ(mixer.VertexShader().rfind("#version 410 core", 0), 0u);
}

} // namespace
