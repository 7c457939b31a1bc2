/*
 * Formats the clock placeholders, fills them into brand lines, and drives one frame of brand GL
 * state. Bind renders the changed lines into the atlas, updates the logo, binds both textures and
 * sends the six uniforms. SendUniforms replays the stored values into another program through a
 * two-slot location cache. PrepareLogo can run the logo update ahead of Bind, and Unbind and Clean
 * undo the bindings and release the GL objects.
 */
#include "brand/BrandState.h"

#include "gl/ScopedSamplerActivation.h"
#include "gl/ScopedTextureBinding.h"
#include "gl/ShaderProgram.h"

#include <algorithm>
#include <cstdio>

namespace nuv::brand
{

std::string FormatBrandTime(const std::tm& time)
{
    // 40 bytes holds three ints of up to 11 characters each plus the separators, so snprintf never
    // truncates.
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.tm_hour, time.tm_min, time.tm_sec);
    return text;
}

std::string FormatBrandDate(const std::tm& time)
{
    // Room for any int fields; the fields of a real date fit in 10 characters.
    // Month and year are offset in a wider type: at the ends of int's range
    // the offsets would overflow.
    char text[40];
    std::snprintf(text, sizeof text, "%02d/%02lld/%04lld", time.tm_mday,
                  static_cast<long long>(time.tm_mon) + 1,
                  static_cast<long long>(time.tm_year) + 1900);
    return text;
}

namespace
{

// Every `what` in out replaced by `with`, left to right, never searching
// inside a replacement; in place, so out's storage is reused.
void ReplaceAllIn(std::string& out, std::string_view what, std::string_view with)
{
    // The search resumes after the inserted text, so replacing "{TIME}" with "{TIME}x" ends
    // instead of looping.
    for (std::size_t at = out.find(what); at != std::string::npos;
         at = out.find(what, at + with.size()))
        out.replace(at, what.size(), with);
}

} // namespace

void FillPlaceholdersInto(std::string& out, std::string_view line, std::string_view time,
                          std::string_view date)
{
    out.assign(line);
    // A line without '{' holds neither placeholder, so both searches are skipped.
    if (line.find('{') == std::string_view::npos) return;
    ReplaceAllIn(out, "{TIME}", time);
    ReplaceAllIn(out, "{DATE}", date);
}

std::string FillPlaceholders(std::string_view line, std::string_view time, std::string_view date)
{
    std::string out;
    FillPlaceholdersInto(out, line, time, date);
    return out;
}

void BrandState::Bind(GLuint program, const std::vector<std::string>& lines,
                      const nuv::text::FontEntry& font, const LogoSettings& logo, double now,
                      const std::tm& local)
{
    // Lines past the sixteenth are ignored.
    const int count = std::min(int(lines.size()), kBrandLines);
    const std::string time = FormatBrandTime(local);
    const std::string date = FormatBrandDate(local);

    // Returns at once when the atlas already has this shape, so only the first frame allocates.
    atlas_.Create(kAtlasWidth, kAtlasRowHeight, kBrandLines);
    // The atlas's full height in texels (64 x 16 = 1024), used to turn band edges into texture
    // coordinates.
    const float bands = float(kAtlasRowHeight * kBrandLines);
    // Rows past count stay zero, so the shader sees nothing left over from an earlier frame with
    // more lines.
    rows_ = {};
    for (int i = 0; i < count; ++i)
    {
        FillPlaceholdersInto(filled_, lines[i], time, date);
        const float w = atlas_.RenderLine(i, font, filled_);
        // Each row holds the width fraction, the band's top and bottom in texture coordinates, and
        // the width-to-height ratio. An empty line still gets one texel of width. For example, a
        // 512-texel line in row 2 gives {0.25, 0.125, 0.1875, 8}.
        rows_[i] = {w < 1.0f ? 1.0f / kAtlasWidth : w / kAtlasWidth,
                    float(kAtlasRowHeight * i) / bands, float(kAtlasRowHeight * (i + 1)) / bands,
                    w > 0.0f ? w / kAtlasRowHeight : 0.0f};
    }
    lineCount_ = count;

    // When PrepareLogo already ran this frame the logo is not looked at twice. Clearing the flag
    // makes the next Bind update the logo unless PrepareLogo runs again.
    if (!logoPrepared_) logo_.Update(logo.file, now);
    logoPrepared_ = false;

    ffglex::ActivateTextureUnit(GL_TEXTURE0 + kUnitText);
    ffglex::BindTexture(GL_TEXTURE_2D, atlas_.Texture());
    ffglex::ActivateTextureUnit(GL_TEXTURE0 + kUnitLogo);
    ffglex::BindTexture(GL_TEXTURE_2D, logo_.Texture());
    ffglex::ActivateTextureUnit(GL_TEXTURE0 + kUnitLeftActive);

    // The loaded flag, aspect, placement and opacity that the shader reads from brandLogoInfo;
    // brandLogoPos carries the offsets, the size and the logo's texel height.
    logoInfo_ = {logo_.Loaded() ? 1.0f : 0.0f, logo_.Aspect(), float(logo.placement), logo.opacity};
    logoPos_ = {logo.offsetX, logo.offsetY, logo.size, float(logo_.TexelHeight())};
    SendUniforms(program);
}

const BrandState::Locations& BrandState::LocationsIn(GLuint program) const
{
    // A cached entry counts only while no program has been built since it was filled.
    const uint64_t build = ffglex::ShaderProgram::LastBuildId();
    for (const Locations& l : locations_)
        if (l.program == program && l.asOfBuild == build) return l;
    // A program built since may have taken a name GL gave back, so every
    // location is found again; a uniform the shaders do not use answers -1,
    // which glUniform ignores.
    Locations& l = locations_[std::size_t(nextLocations_)];
    // The two slots are overwritten in turn, so two programs used alternately both stay cached,
    // and a third replaces the slot filled longest ago.
    nextLocations_ = (nextLocations_ + 1) % int(locations_.size());
    auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
    l = {program,
         build,
         at("brandTex"),
         at("brandLogo"),
         at("brandRow"),
         at("brandLines"),
         at("brandLogoInfo"),
         at("brandLogoPos")};
    return l;
}

void BrandState::SendUniforms(GLuint program) const
{
    const Locations& at = LocationsIn(program);
    glUniform1i(at.text, GLint(kUnitText));
    glUniform1i(at.logo, GLint(kUnitLogo));
    // All 16 rows are sent, including the zeroed ones past lineCount_.
    glUniform4fv(at.row, kBrandLines, rows_[0].data());
    glUniform1i(at.lines, lineCount_);
    glUniform4fv(at.logoInfo, 1, logoInfo_.data());
    glUniform4fv(at.logoPos, 1, logoPos_.data());
}

void BrandState::PrepareLogo(std::string_view file, double now)
{
    logo_.Update(file, now);
    // Tells the next Bind to skip its own logo update.
    logoPrepared_ = true;
}

void BrandState::Unbind()
{
    ffglex::ActivateTextureUnit(GL_TEXTURE0 + kUnitText);
    ffglex::BindTexture(GL_TEXTURE_2D, 0);
    ffglex::ActivateTextureUnit(GL_TEXTURE0 + kUnitLogo);
    ffglex::BindTexture(GL_TEXTURE_2D, 0);
    ffglex::ActivateTextureUnit(GL_TEXTURE0 + kUnitLeftActive);
}

void BrandState::Clean()
{
    // Releases the atlas texture and the logo reference taken through the logo holder.
    atlas_.Release();
    logo_.Release();
}

} // namespace nuv::brand
