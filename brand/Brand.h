#pragma once
// Branded<Base>: the layer between the effect engine and a concrete effect
// that lets the performer put their own brand over the look: lines of
// editable text in a chosen font, and a logo picture beside a text line or at
// a fixed place on the screen.
//
// Who calls: the derived effect's constructor calls one form of EnableBrand
// once, after adding its own parameters and before SetupEngine, so the brand
// parameters sit between the effect's own and the engine's common ones in the
// host's list. Everything else runs on the host's render thread: the host
// changes the parameters at any time; GetBrandLines and SelectedFont read them.
//
// Per frame the engine calls the brand's frame layer (engine/FrameLayer.h)
// around its main draw: the brand lines go into a text texture on unit 14, the logo on unit 13,
// and six uniforms tell the shader's brand kit where everything is
// (brand/BrandState.h). Clean gives both textures back at GL tear-down.
//
// Ownership: the parameters are held by the plug-in base like every other;
// this layer remembers only their names and line counts. Its GL objects are
// the line atlas and one reference to a shared logo texture.

#include "brand/BrandState.h"
#include "engine/FXBase.h"
#include "framework/ParamFile.h"
#include "framework/ParamOption.h"
#include "framework/ParamRange.h"
#include "framework/ParamText.h"
#include "framework/Plugin.h"
#include "platform/LocalTime.h"
#include "text/FontCatalogue.h"
#include "text/FontEntry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// One text parameter a derived effect declares for its brand lines.
struct BrandTextSpec
{
    const char* name = nullptr; // the text parameter holding the line(s); null counts as empty
    const char* defaultText = nullptr; // its default value; null counts as empty
    int lineCount = 1;                 // brand lines it provides; below 1 counts as 1
};

namespace nuv::brand
{

// The lines of one text value: a line feed, a '|' or a carriage return ends a
// line (a CR LF pair ends one), and the end of the text ends the last one, so
// every text, the empty one included, gives at least one line.
std::vector<std::string> SplitBrandLines(std::string_view text);
// The same lines written into lines[used], lines[used + 1], ... (reusing
// those strings, appending past the end) with used advanced past them: a
// caller that keeps its vector allocates nothing once it is large enough.
void SplitBrandLinesInto(std::string_view text, std::vector<std::string>& lines, std::size_t& used);

// The "Font" option's entries: every catalogue entry's display name, in
// catalogue order, valued 0, 1, 2, ...
ffglqs::ParamOption::Options FontOptions(const std::vector<nuv::text::FontEntry>& catalogue);

// The "Font" option's group, as a host shows it above the control. Hosts
// store the option's position, and only the first nine entries (the built-in
// pixel font and the eight "(Nuv)" fonts compiled into the module) hold the
// same position on every machine; the installed fonts after them shift when
// fonts are added or removed. The group name says so where the choice is made.
inline constexpr const char* kFontGroup = "Font: Pixel and (Nuv) travel, the rest are per machine";

// The option list of "Logo_Place", in value order.
ffglqs::ParamOption::Options LogoPlaceOptions();

// The file kinds the "Logo" parameter offers, in the order the host lists them.
std::vector<std::string> LogoExtensions();

// The catalogue entry the instance's "Font" parameter selects: its value
// rounded to the nearest integer (halves away from zero), clamped to the
// catalogue; "Built-in Pixel" when the instance has no "Font" parameter. The
// reference lives as long as the process.
const nuv::text::FontEntry& SelectedFont(const ffglqs::Plugin& instance);

} // namespace nuv::brand

// Base is FXBase or a class derived from it: the layer sets the engine's
// brand switch and adds its parameters through the plug-in base.
template <class Base> class Branded : public Base
{
    static_assert(std::is_base_of_v<FXBase, Base>, "Branded needs the effect engine below it");

public:
    // One row of the brand text list: a text parameter and how many brand
    // lines it provides (at least 1).
    struct BrandText
    {
        std::string name;
        int lineCount = 1;
    };

    // Collects the brand lines into `lines` (replacing its contents). Each
    // row of the brand text list gives exactly its line count: extra lines of
    // its value are dropped, missing ones are empty. Without a list, every line
    // of the single text parameter. A parameter that is missing or not a text
    // reads as empty. A further derived class may override this to supply its
    // own lines. Render thread.
    virtual void GetBrandLines(std::vector<std::string>& lines) const
    {
        // The strings already in lines are written over, not freed and made
        // again: the render thread calls this every frame.
        std::size_t used = 0;
        if (!brandTexts_.empty())
        {
            for (const BrandText& row : brandTexts_)
            {
                const std::size_t first = used;
                nuv::brand::SplitBrandLinesInto(TextOf(row.name), lines, used);
                const std::size_t want = first + static_cast<std::size_t>(row.lineCount);
                for (; used < want; ++used)
                {
                    if (used < lines.size())
                        lines[used].clear();
                    else
                        lines.emplace_back();
                }
                used = want;
            }
        }
        else
        {
            nuv::brand::SplitBrandLinesInto(TextOf(singleTextName_), lines, used);
        }
        lines.resize(used);
    }

    // With the main program in use, before the main draw: lines, logo,
    // textures and uniforms for this frame.
    void BindBrand(GLuint program)
    {
        std::vector<std::string>& lines = lines_;
        GetBrandLines(lines);
        nuv::brand::LogoSettings logo;
        logo.file = TextOf("Logo");
        logo.placement = LogoPlacement();
        logo.size = ValueOf("Logo_Size", 1.0f);
        logo.offsetX = ValueOf("Logo_X", 0.0f);
        logo.offsetY = ValueOf("Logo_Y", 0.0f);
        logo.opacity = ValueOf("Logo_Opacity", 1.0f);
        std::tm local{};
        platform::LocalCalendarTime(local);
        brand_.Bind(program, lines, nuv::brand::SelectedFont(*this), logo, SteadySeconds(), local);
    }

    // Before the main program is chosen: the logo brought up to date, so the
    // logo switches below see this frame's logo.
    void PrepareBrand() { brand_.PrepareLogo(TextOf("Logo"), SteadySeconds()); }

    // GL tear-down: the brand textures first, then the engine's.
    void Clean() override
    {
        brand_.Clean();
        Base::Clean();
    }

    const nuv::brand::BrandState& BrandGL() const { return brand_; }

    const std::vector<BrandText>& BrandTexts() const { return brandTexts_; }
    const std::string& SingleTextName() const { return singleTextName_; }

protected:
    // List form: one text parameter per spec (created unless the effect
    // already has one of that name; created ones join the "Text" group), then
    // the single form with no single text.
    void EnableBrand(const std::vector<BrandTextSpec>& specs, bool withFont, int logoPlaceDefault,
                     int fontDefault)
    {
        for (const BrandTextSpec& spec : specs)
        {
            const std::string name = spec.name ? spec.name : "";
            // A nameless parameter would declare a nameless uniform and break
            // the main program; the row still counts its (empty) lines.
            if (!name.empty() && !this->GetParam(name))
            {
                this->AddParam(
                    ffglqs::ParamText::Create(name, spec.defaultText ? spec.defaultText : ""));
                this->SetParamGroup(NewestParam(), "Text");
            }
            brandTexts_.push_back({name, std::max(spec.lineCount, 1)});
        }
        EnableBrand(nullptr, nullptr, withFont, logoPlaceDefault, fontDefault);
    }

    // Single form: the brand flag (the main program gets FX_BRAND 1 and the
    // engine calls the brand's frame layer around the main draw), an
    // optional free text parameter (used only when the brand text list is
    // empty; no group), the "Font" option unless one exists, and the six logo
    // parameters in the "Logo" group. fontDefault is clamped to the catalogue;
    // a logoPlaceDefault outside 0..6 selects "Off", as any option does with a
    // position outside its list.
    void EnableBrand(const char* textName, const char* defaultText, bool withFont,
                     int logoPlaceDefault, int fontDefault)
    {
        this->config.brand = true;
        this->SetFrameLayer(&layer_);

        singleTextName_ = textName ? textName : "";
        if (!singleTextName_.empty() && !this->GetParam(singleTextName_))
            this->AddParam(
                ffglqs::ParamText::Create(singleTextName_, defaultText ? defaultText : ""));

        // An existing "Font" is kept: it is the one read every frame.
        if (withFont && !this->GetParam("Font"))
        {
            const auto& catalogue = nuv::text::FontCatalogue();
            const int last = static_cast<int>(catalogue.size()) - 1;
            this->AddParam(ffglqs::ParamOption::Create("Font", nuv::brand::FontOptions(catalogue),
                                                       unsigned(std::clamp(fontDefault, 0, last))));
            this->SetParamGroup(NewestParam(), nuv::brand::kFontGroup);
        }

        const FFUInt32 firstLogo = static_cast<FFUInt32>(this->Params().size());
        this->AddParam(ffglqs::ParamFile::Create("Logo", nuv::brand::LogoExtensions()));
        this->AddParam(ffglqs::ParamOption::Create("Logo_Place", nuv::brand::LogoPlaceOptions(),
                                                   static_cast<unsigned>(logoPlaceDefault)));
        this->AddParam(ffglqs::ParamRange::Create("Logo_Size", 1.0f, {0.1f, 4.0f}));
        this->AddParam(ffglqs::ParamRange::Create("Logo_X", 0.0f, {-0.5f, 0.5f}));
        this->AddParam(ffglqs::ParamRange::Create("Logo_Y", 0.0f, {-0.5f, 0.5f}));
        this->AddParam(ffglqs::ParamRange::Create("Logo_Opacity", 1.0f, {0.0f, 1.0f}));
        for (FFUInt32 n = firstLogo; n < this->Params().size(); ++n) this->SetParamGroup(n, "Logo");

        // The screen logo and the logo before a title are left out of the main
        // program while they would draw nothing; each test mirrors the brand
        // kit's (brandScreen, brandWithText), the placement rounded as there.
        this->AddMainSwitch("FX_LOGO_SCREEN_OFF",
                            [this](const nuvfx::FrameHost&) { return DrawnLogoPlacement() >= 2; });
        this->AddMainSwitch("FX_LOGO_TEXT_OFF",
                            [this](const nuvfx::FrameHost&) { return DrawnLogoPlacement() == 1; });
    }

private:
    // What the brand adds to each frame, as the engine calls it
    // (engine/FrameLayer.h).
    struct Layer final : nuvfx::FrameLayer
    {
        explicit Layer(Branded& owner) : brand(owner) {}
        void Prepare() override { brand.PrepareBrand(); }
        void Bind(GLuint program) override { brand.BindBrand(program); }
        void Share(GLuint program) override { brand.brand_.SendUniforms(program); }
        void Unbind() override { brand.brand_.Unbind(); }
        Branded& brand;
    };
    Layer layer_{*this};

    static double SteadySeconds()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    int LogoPlacement() { return static_cast<int>(std::lround(ValueOf("Logo_Place", 0.0f))); }

    // The placement as the shader reads it (int(brandLogoInfo.z + 0.5)), or 0
    // (no logo drawn) while no logo is loaded.
    int DrawnLogoPlacement()
    {
        return brand_.LogoLoaded() ? static_cast<int>(static_cast<float>(LogoPlacement()) + 0.5f)
                                   : 0;
    }

    FFUInt32 NewestParam() const { return static_cast<FFUInt32>(this->Params().size() - 1); }

    std::string_view TextOf(const std::string& name) const
    {
        if (name.empty()) return {};
        const auto text = this->GetParamText(name);
        return text ? std::string_view(text->GetText()) : std::string_view();
    }

    float ValueOf(std::string_view name, float missing)
    {
        const ffglqs::Param* param = this->FindParam(name);
        return param ? param->GetValue() : missing;
    }

    std::string singleTextName_;
    std::vector<BrandText> brandTexts_;
    nuv::brand::BrandState brand_;
    std::vector<std::string> lines_; // this frame's lines, kept to reuse their strings
};
