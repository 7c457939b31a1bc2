// Each font compiled into the plug-in ships with its licence text, and the
// copyright notice in that text is the one the font file itself carries (its
// name table's copyright string), not one copied from another release.

#include "text/EmbeddedFonts.h"

#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The copyright string (name 0) of the Windows English record, UTF-16BE
// turned into UTF-8; empty when the font has none.
std::string CopyrightNotice(const std::string& font)
{
    const auto* data = reinterpret_cast<const unsigned char*>(font.data());
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, 0))) return {};
    int length = 0;
    const char* utf16 = stbtt_GetFontNameString(&info, &length, STBTT_PLATFORM_ID_MICROSOFT,
                                                STBTT_MS_EID_UNICODE_BMP, STBTT_MS_LANG_ENGLISH, 0);
    std::string text;
    for (int i = 0; utf16 && i + 1 < length; i += 2)
    {
        const unsigned c = (unsigned char)utf16[i] << 8 | (unsigned char)utf16[i + 1];
        if (c < 0x80)
        {
            text += char(c);
        }
        else if (c < 0x800)
        {
            text += char(0xC0 | c >> 6);
            text += char(0x80 | (c & 0x3F));
        }
        else
        {
            text += char(0xE0 | c >> 12);
            text += char(0x80 | (c >> 6 & 0x3F));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

TEST(FontLicences, EachEmbeddedFontsLicenceCarriesTheFontsOwnNotice)
{
    const fs::path folder = NUV_FONT_DIR;
    std::vector<fs::path> fonts;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".ttf") fonts.push_back(entry.path());
    // The build embeds every font of the folder.
    EXPECT_EQ(fonts.size(), nuv::text::EmbeddedFonts().size());

    for (const fs::path& font : fonts)
    {
        SCOPED_TRACE(font.filename().string());
        // BeVietnamPro_900Black.ttf is licensed by OFL-BeVietnamPro.txt.
        const std::string stem = font.stem().string();
        const fs::path licence = folder / ("OFL-" + stem.substr(0, stem.find('_')) + ".txt");
        ASSERT_TRUE(fs::exists(licence)) << licence;
        const std::string notice = CopyrightNotice(ReadFile(font));
        ASSERT_FALSE(notice.empty());
        const std::string text = ReadFile(licence);
        // The notice heads the licence, before the licence's own words.
        const std::size_t at = text.find(notice);
        EXPECT_NE(at, std::string::npos) << "the licence lacks: " << notice;
        EXPECT_LT(at, text.find("This Font Software is licensed")) << notice;
    }
}

} // namespace
