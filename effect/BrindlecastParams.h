#pragma once
// The effect's own parameters, in the order the host lists them (they come
// before the brand layer's and the engine's). Each reaches the shader as a
// float uniform of the same name: a range as its value, the option as its
// index. Hosts show the names with '_' as a blank.
//
// Read by the effect's constructor, which creates one framework parameter per
// row in this order; the shader text (BrindlecastShader.h) reads the same names.

namespace brindlecast
{

enum class ParamKind
{
    Range,
    Option,
};

struct ParamSpec
{
    const char* name;
    ParamKind kind;
    float defaultValue; // a range's value, or an option's index
    float min;          // range only
    float max;          // range only
    const char* const* options;
    int optionCount;
};

inline constexpr const char* kBackgroundOptions[] = {"Transparent", "Green Screen", "Source"};

inline constexpr ParamSpec kParams[] = {
    {"Cursors", ParamKind::Range, 0.3f, 0.0f, 1.0f, nullptr, 0},
    {"Cursor_Size", ParamKind::Range, 30.0f, 6.0f, 80.0f, nullptr, 0},
    {"Cover", ParamKind::Range, 0.7f, 0.0f, 1.0f, nullptr, 0},
    {"Top_Bias", ParamKind::Range, 0.85f, 0.0f, 1.0f, nullptr, 0},
    {"Windows", ParamKind::Range, 10.0f, 0.0f, 14.0f, nullptr, 0},
    {"Zoom", ParamKind::Range, 0.8f, 0.0f, 2.0f, nullptr, 0},
    {"Rate", ParamKind::Range, 1.5f, 0.0f, 10.0f, nullptr, 0},
    {"Drag", ParamKind::Range, 0.6f, 0.0f, 1.0f, nullptr, 0},
    {"Blocks", ParamKind::Range, 3.0f, 0.0f, 8.0f, nullptr, 0},
    {"Background", ParamKind::Option, 1.0f, 0.0f, 2.0f, kBackgroundOptions, 3},
    {"Numbers", ParamKind::Range, 1.0f, 0.0f, 1.0f, nullptr, 0},
    {"Volume_3D", ParamKind::Range, 0.0f, 0.0f, 1.0f, nullptr, 0},
    {"Mix", ParamKind::Range, 1.0f, 0.0f, 1.0f, nullptr, 0},
};

inline constexpr int kParamCount = int(sizeof(kParams) / sizeof(kParams[0]));

// The one brand text line: the window titles draw it.
inline constexpr const char* kTitleParam = "Title";
inline constexpr const char* kTitleDefault = "ZAZIZU DELTA 5";

// Pre-pass: a quarter of the render size, at most 262,144 texels. Its texels
// stay smaller than the smallest cursor cell, so each cell's centre texel is
// the cell's own.
inline constexpr float kPreScale = 0.25f;
inline constexpr double kPreBudget = 262144.0;

// Engine set-up: Studio 3D offered, "Auto" debris plays the "Digital" row,
// person from the input's alpha.
inline constexpr bool kStudio3D = true;
inline constexpr int kAutoMaterialRow = 9;
inline constexpr int kMaskType = 0;

} // namespace brindlecast
