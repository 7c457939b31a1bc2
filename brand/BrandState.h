#pragma once
// What the brand layer does around each main draw, without the class
// template: the line atlas, the logo, the six brand uniforms and the two
// texture units.
//
// Who calls: Branded<Base> (brand/Brand.h) on the render thread with the
// instance's context current: Bind before the main draw with the main program
// in use, Unbind after it, Clean at GL tear-down. The state owns the atlas
// texture and one logo reference, both given back in Clean.

#include "brand/LineAtlas.h"
#include "brand/LogoCache.h"
#include "engine/MainUnits.h"
#include "text/FontEntry.h"

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace nuv::brand
{

inline constexpr int kAtlasWidth = 2048;
inline constexpr int kAtlasRowHeight = 64;
inline constexpr int kBrandLines = 16; // lines the shader can show
inline constexpr GLenum kUnitLogo = nuvfx::units::kLogo;
inline constexpr GLenum kUnitText = nuvfx::units::kText;
// The unit the layer leaves active after binding and after unbinding.
inline constexpr GLenum kUnitLeftActive = 1;

// The "Logo_*" parameter values of one frame.
struct LogoSettings
{
    std::string_view file; // "Logo", raw
    int placement = 0;     // "Logo_Place", rounded
    float size = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float opacity = 1.0f;
};

// "hh:mm:ss" and "dd/mm/yyyy" of a broken-down time; all-zero fields give
// "00:00:00" and "00/01/1900".
std::string FormatBrandTime(const std::tm& time);
std::string FormatBrandDate(const std::tm& time);

// Every "{TIME}" of the line replaced by `time`, then every "{DATE}" by
// `date`.
std::string FillPlaceholders(std::string_view line, std::string_view time, std::string_view date);
// The same into out, reusing its storage.
void FillPlaceholdersInto(std::string& out, std::string_view line, std::string_view time,
                          std::string_view date);

class BrandState
{
public:
    // Renders the lines that changed (at most 16 are used), brings the logo up
    // to date, binds the atlas on unit 14 and the logo on unit 13, leaves unit
    // 1 active, and sets brandTex, brandLogo, brandRow, brandLines,
    // brandLogoInfo and brandLogoPos on `program` (the program in use).
    // `now` is steady time in seconds (the logo's look rule); `local` the
    // local calendar time for "{TIME}" and "{DATE}".
    void Bind(GLuint program, const std::vector<std::string>& lines,
              const nuv::text::FontEntry& font, const LogoSettings& logo, double now,
              const std::tm& local);

    // The uniforms of the last Bind again, into another program in use (a
    // second program drawing part of the same main pass).
    void SendUniforms(GLuint program) const;

    // Brings the logo up to date ahead of Bind, so that whether one is loaded
    // is known before the main program is chosen; the next Bind then does not
    // look again. Render thread, context current.
    void PrepareLogo(std::string_view file, double now);
    bool LogoLoaded() const { return logo_.Loaded(); }

    // Unbinds units 14 and 13 and leaves unit 1 active.
    void Unbind();

    // GL tear-down: deletes the atlas texture and drops the logo.
    void Clean();

    // The values sent by the last Bind; for tests.
    const std::array<std::array<float, 4>, kBrandLines>& Rows() const { return rows_; }
    int LineCount() const { return lineCount_; }
    const LineAtlas& Atlas() const { return atlas_; }
    LogoHolder& Logo() { return logo_; }

private:
    LineAtlas atlas_;
    LogoHolder logo_;
    std::array<std::array<float, 4>, kBrandLines> rows_{};
    int lineCount_ = 0;
    std::array<float, 4> logoInfo_{};
    std::array<float, 4> logoPos_{};
    // The brand uniforms' locations in the main programs they were last sent
    // to (the frame's own and the quiet tiles' variant), found again only
    // after some program was built: a steady frame looks nothing up by name.
    struct Locations
    {
        GLuint program = 0;
        uint64_t asOfBuild = 0;
        GLint text = -1, logo = -1, row = -1, lines = -1, logoInfo = -1, logoPos = -1;
    };
    mutable std::array<Locations, 2> locations_{};
    mutable int nextLocations_ = 0;
    const Locations& LocationsIn(GLuint program) const;
    std::string filled_;        // a line with its placeholders filled, kept to reuse its storage
    bool logoPrepared_ = false; // PrepareLogo ran since the last Bind
};

} // namespace nuv::brand
