// The README's controls tables against the module a host loads: every
// parameter has a row, in the host's order, under the name the host shows,
// and an option's row names every choice. A control added, renamed or moved
// without its row fails here rather than leaving a VJ guessing.

#include "tools/host/Module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct Row
{
    std::string name;
    std::string choices; // the "Range or choices" cell
};

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(' ');
    const size_t b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The rows of every table in the "## The controls" section, header and
// separator rows left out.
std::vector<Row> ControlRows(const std::string& readme)
{
    std::vector<Row> rows;
    const size_t start = readme.find("\n## The controls\n");
    if (start == std::string::npos) return rows;
    const size_t end = readme.find("\n## ", start + 1);
    std::istringstream in(readme.substr(start, end - start));
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("| ", 0) != 0) continue;
        std::vector<std::string> cells;
        std::istringstream cellText(line.substr(1));
        std::string cell;
        while (std::getline(cellText, cell, '|')) cells.push_back(Trim(cell));
        if (cells.size() < 4 || cells[0] == "Control") continue;
        rows.push_back({cells[0], cells[1]});
    }
    return rows;
}

TEST(Readme, ControlsTablesListEveryParameterInTheHostsOrder)
{
    std::ifstream file(NUV_SOURCE_DIR "/README.md");
    ASSERT_TRUE(file) << "no README.md";
    const std::string readme{std::istreambuf_iterator<char>(file), {}};
    const std::vector<Row> rows = ControlRows(readme);

    std::string error;
    auto module = standin::Module::Load(NUV_MAIN_MODULE, &error);
    ASSERT_TRUE(module) << error;
    module->Initialise();
    const std::uint32_t count = module->ParamCount().value_or(0);
    ASSERT_GT(count, 0u);

    std::vector<std::string> shown, listed;
    for (const Row& r : rows) listed.push_back(r.name);
    for (std::uint32_t n = 0; n < count; ++n)
    {
        std::string name = module->ParamName(n) ? module->ParamName(n) : "";
        std::replace(name.begin(), name.end(), '_', ' '); // as a host shows it
        shown.push_back(name);
    }
    ASSERT_EQ(listed, shown) << "the README's controls tables and the module's parameters differ";

    // Every choice of an option, except the fonts, whose list depends on the
    // machine and is described rather than listed.
    for (std::uint32_t n = 0; n < count; ++n)
    {
        if (shown[n] == "Font") continue;
        const std::uint32_t elements = module->ElementCount(n).value_or(0);
        if (module->ParamType(n).value_or(0) != standin::kTypeOption) continue;
        for (std::uint32_t e = 0; e < elements; ++e)
        {
            const char* label = module->ElementName(n, e);
            ASSERT_NE(label, nullptr);
            EXPECT_NE(rows[n].choices.find(label), std::string::npos)
                << shown[n] << ": \"" << label << "\" is missing from " << rows[n].choices;
        }
    }
    module->Deinitialise();
}

} // namespace
