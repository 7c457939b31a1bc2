// Arbitrary bytes as a brand text value: the lines must put the text back
// together exactly, with each separator (LF, CR, CR LF or '|') where a line
// ended, and no line may hold a separator.

#include "brand/Brand.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = nuv::brand::SplitBrandLines(text);
    if (lines.empty()) std::abort();

    std::size_t at = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        if (line.find_first_of("\n\r|") != std::string::npos) std::abort();
        if (text.substr(at, line.size()) != line) std::abort();
        at += line.size();
        if (i + 1 == lines.size()) break;
        if (at >= text.size()) std::abort();
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            at += 2;
        else
            ++at;
    }
    if (at != text.size()) std::abort();
    return 0;
}
