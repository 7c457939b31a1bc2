/*
 * Splits brand text into lines, builds the option lists the brand parameters offer, and looks up
 * the chosen font. SplitBrandLines only wraps SplitBrandLinesInto around a fresh vector.
 * SelectedFont maps the "Font" value back to a catalogue position, which is the same position
 * FontOptions uses as each option's value.
 */
#include "brand/Brand.h"

#include "text/FontCatalogue.h"

#include <algorithm>

namespace nuv::brand
{

void SplitBrandLinesInto(std::string_view text, std::vector<std::string>& lines, std::size_t& used)
{
    auto put = [&lines, &used](std::string_view line)
    {
        if (used < lines.size())
            lines[used].assign(line);
        else
            lines.emplace_back(line);
        ++used;
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // Every separator ends a line, even when two are adjacent, so "a||b" gives "a", "" and
        // "b".
        if (c != '\n' && c != '\r' && c != '|') continue;
        put(text.substr(start, i - start));
        // A CR LF pair is consumed as one separator, so Windows line ends do not add an empty line
        // between each pair.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // After a trailing separator the last piece is empty, so "a|" gives "a" and "".
    put(text.substr(std::min(start, text.size())));
}

std::vector<std::string> SplitBrandLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t used = 0;
    SplitBrandLinesInto(text, lines, used);
    return lines;
}

ffglqs::ParamOption::Options FontOptions(const std::vector<nuv::text::FontEntry>& catalogue)
{
    ffglqs::ParamOption::Options options;
    options.reserve(catalogue.size());
    for (std::size_t i = 0; i < catalogue.size(); ++i)
        options.push_back({catalogue[i].displayName, static_cast<float>(i)});
    return options;
}

ffglqs::ParamOption::Options LogoPlaceOptions()
{
    return {{"Off", 0.0f},         {"With Text", 1.0f},    {"Top Left", 2.0f}, {"Top Right", 3.0f},
            {"Bottom Left", 4.0f}, {"Bottom Right", 5.0f}, {"Center", 6.0f}};
}

std::vector<std::string> LogoExtensions()
{
    return {"png", "jpg", "jpeg", "bmp", "tga", "gif"};
}

const nuv::text::FontEntry& SelectedFont(const ffglqs::Plugin& instance)
{
    const auto& catalogue = nuv::text::FontCatalogue();
    const auto font = instance.GetParam("Font");
    // Without a "Font" parameter the pixel font is used, so an effect built without a font choice
    // still draws text.
    if (!font) return catalogue[nuv::text::kPixelFontIndex];
    return catalogue[nuv::text::FontIndexForValue(font->GetValue(), catalogue.size())];
}

} // namespace nuv::brand
