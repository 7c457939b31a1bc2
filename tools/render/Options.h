#pragma once
// The render tool's command line.

#include "tools/render/Image.h"
#include "tools/render/Motion.h"

#include <string>
#include <vector>

namespace ffglrender
{

enum class Command
{
    Render,
    List,
    Bench,
    Help,
    Version,
};

struct Options
{
    Command command = Command::Render;
    std::string module; // empty: the project's module next to the tool
    std::string input;
    std::string output;
    std::vector<std::string> params; // "Name=Value" as typed
    int width = 0, height = 0;       // 0: the input's size
    double fps = 0.0;                // 0: the input's rate, else 30
    long frames = -1;                // -1: the input's length, or a default for stills
    double startTime = 0.0;          // host time of the first frame, seconds
    float tempo = 120.0f;
    float barPhase = 0.0f;
    Motion motion;
    Fit fit = Fit::Contain;
    bool mattePerson = false;          // --matte person: the input's alpha from the person network
    uint8_t background[3] = {0, 0, 0}; // under formats without alpha
    long still = -1;                   // frame written to a single PNG; -1 last
    std::string contactSheet;
    int sheetFrames = 6;
    int warmup = 10;      // bench
    std::string baseline; // bench: a copy module, else the built-in copy pass
    bool quiet = false;
    bool wallClock = false; // let the module run its own clock
    int progress = -1;      // -1 when stderr is a terminal, 0 never, 1 always
};

// Parses argv. False with a message in *error for a bad command line.
bool ParseOptions(int argc, const char* const* argv, Options* out, std::string* error);
std::string UsageText();

} // namespace ffglrender
