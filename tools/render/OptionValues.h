#pragma once
// Option values as the command-line tools read them: a whole number, a finite
// number and a WxH size. Shared by ffglrender and ffglpreview so that the
// options the two have in common accept exactly the same texts.
//
// Each answers false, leaving *out alone, for an empty text, trailing
// characters, an out-of-range number or (sizes) a side outside 1..16384.

#include "tools/render/Image.h"
#include "tools/render/Motion.h"

#include <functional>
#include <string>
#include <vector>

namespace ffglrender
{

bool ParseLong(const char* s, long* out);
bool ParseDouble(const char* s, double* out);
bool ParseSize(const char* s, int* w, int* h);

// Where a tool keeps the values of the options both tools take: -m, -p, -s,
// -r, -n, --start-time, --tempo, --motion, --fit and --matte.
struct SharedOptionFields
{
    std::string* module;
    std::vector<std::string>* params; // "Name=Value" as typed, appended
    int* width;
    int* height;
    double* fps;
    long* frames;
    double* startTime;
    float* tempo;
    Motion* motion; // its period is kept
    Fit* fit;
    bool* mattePerson;
};

enum class OptionRead
{
    NotShared, // not one of them: the tool reads it itself
    Read,
    Failed // *error says why
};

// Reads option a (as typed) when it is one of the shared ones; next hands
// over its value and answers null when the command line ends there. Both
// tools thus accept the same texts and say the same things about them.
OptionRead ReadSharedOption(const std::string& a, const std::function<const char*()>& next,
                            const SharedOptionFields& fields, std::string* error);

} // namespace ffglrender
