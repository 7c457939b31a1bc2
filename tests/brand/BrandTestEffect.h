#pragma once
// A small effect on Branded<FXBase> for in-process tests: its own parameters
// of a few kinds, then one form of EnableBrand, then the engine's set-up.

#include "brand/Brand.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace brandtest
{

enum class Kind
{
    Text,  // ffglqs::ParamText with the text "own text"
    Range, // ffglqs::ParamRange 0.5 in 0..1
    Font,  // ffglqs::ParamOption with the two entries "A", "B", default "B"
};

struct Own
{
    std::string name;
    Kind kind = Kind::Range;
};

struct BrandCall
{
    bool listForm = true;
    std::vector<BrandTextSpec> specs;  // list form
    const char* textName = nullptr;    // single form
    const char* defaultText = nullptr; // single form
    bool withFont = true;
    int logoPlaceDefault = 1;
    int fontDefault = 0;
};

class TestEffect : public Branded<FXBase>
{
public:
    TestEffect(const std::vector<Own>& own, const BrandCall& call)
    {
        for (const Own& p : own)
        {
            switch (p.kind)
            {
            case Kind::Text:
                AddParam(ffglqs::ParamText::Create(p.name, "own text"));
                break;
            case Kind::Range:
                AddParam(ffglqs::ParamRange::Create(p.name, 0.5f, {0.0f, 1.0f}));
                break;
            case Kind::Font:
                AddParam(ffglqs::ParamOption::Create(p.name, {{"A", 0.0f}, {"B", 1.0f}}, 1));
                break;
            }
        }
        if (call.listForm)
            EnableBrand(call.specs, call.withFont, call.logoPlaceDefault, call.fontDefault);
        else
            EnableBrand(call.textName, call.defaultText, call.withFont, call.logoPlaceDefault,
                        call.fontDefault);
        SetupEngine("void main() { fragColor = vec4(0.0); }", true, 0, 0);
    }

    // The row and the object of the parameter with this name; both must exist.
    const ParamEntry& Row(const std::string& name) const
    {
        for (const ParamEntry& row : Rows())
            if (row.name == name) return row;
        throw std::runtime_error("no parameter " + name);
    }
    void SetText(const std::string& name, const char* text) { GetParamText(name)->SetText(text); }
    void SetValue(const std::string& name, float value) { GetParam(name)->SetValue(value); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines{"stale"};
        GetBrandLines(lines);
        return lines;
    }
};

} // namespace brandtest
