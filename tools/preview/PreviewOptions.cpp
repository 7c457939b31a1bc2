/*
 * Turns the command line into PreviewOptions and supplies the help text. Each argument is first
 * offered to ffglrender's shared reader through a table of pointers into the options, so those
 * options are filled exactly as ffglrender fills them. Only what that reader leaves is matched
 * here, and an argument without a leading dash becomes the input. The checks that tie options to
 * --frames run once, after every argument is read, so the order of options on the line does not
 * matter.
 */
#include "tools/preview/PreviewOptions.h"

#include "tools/render/OptionValues.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ffglpreview
{

using ffglrender::ParseSize;

std::string PreviewUsageText()
{
    // A raw string, so the quotes in the text stand as typed; main prints it unchanged for -h.
    return R"(usage: ffglpreview [options] [INPUT]

Shows an FFGL 2 effect live in a window, with a panel of all its parameters.

INPUT   a picture (PNG, JPEG, TGA, BMP), a clip (any video ffmpeg reads; it
        loops), a camera (/dev/video0), or "pattern" for a moving test pattern
        with a keyed-out figure; default: the bundled sample, swaying

options:
  -m, --module PATH      the FFGL module (default: NuvBrindlecast, as ffglrender
                         finds it); rebuilt modules are reloaded as they change
  -p, --param NAME=VALUE set a parameter as a host shows it; repeatable
      --preset FILE      start from a preset saved by this tool
  -s, --size WxH         render size (default 640x360)
  -r, --fps N            frame rate of the host clock (default 30)
      --start-time S     host time of the first frame in seconds (default 0)
      --tempo BPM        tempo sent to the module (default 120)
      --motion PATH[:A]  move a still along a path: none sway bob circle walk zoom
                         shake (default: sway for the sample, else none)
      --fit MODE         contain (default), cover or stretch
      --matte person     replace the input's alpha (a camera's, a clip's or a
                         picture's) with the built-in person matte, as ffglrender does
      --window WxH       window size (default 1280x720)
  -n, --frames N         run N frames with the host clock taken from the frame
                         number (as ffglrender does), then exit
      --still FILE       with --frames: write the last output as PNG
      --screenshot FILE  with --frames: write the whole window as PNG
      --save-preset FILE with --frames: save the parameter values at exit
      --events LIST      replay input events, "FRAME:KIND:ARGS;...": click:X,Y or
                         click:@Label[|ALONG], point:X,Y or point:@Label (the
                         pointer only), wheel:N (notches, negative scrolls
                         down), look (print the controls on screen), key:NAME,
                         text:TEXT, drop:FILE (window pixels)
      --bench            with --frames: print the preview loop's frame time next
                         to the module's own frame
  -h, --help             this text

In the window: space plays and pauses, right arrow steps one frame, F12 saves
a still, Ctrl+S saves a preset, Ctrl+O loads one. Stills, recordings and
presets are named after the module and numbered (ID-still-001.png,
ID-clip-002.mp4, ID-look-003.json) in the working folder; a preset can be
given a name instead, and an existing file is replaced only when confirmed.
Recordings keep the times the frames were drawn for and a clip's sound.
Dropping a file on the window sets the file parameter under the pointer, or the
input when it is over the picture.
)";
}

bool ParsePreviewOptions(int argc, const char* const* argv, PreviewOptions* o, std::string* error)
{
    // Arguments without a leading dash land here; more than one is refused after the loop.
    std::vector<std::string> positional;
    // Stores the message and answers false, so each error is a single return.
    auto fail = [&](const std::string& msg)
    {
        *error = msg;
        return false;
    };
    // Pointers into *o, listed in the order SharedOptionFields takes them, for the shared reader
    // to write through.
    const ffglrender::SharedOptionFields sharedFields{
        &o->module,    &o->params, &o->width,  &o->height, &o->fps,        &o->frames,
        &o->startTime, &o->tempo,  &o->motion, &o->fit,    &o->mattePerson};
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const char* v = nullptr;
        // Takes the next argument as this option's value and moves i onto it, so the loop's ++i
        // skips it: with "--preset a.json", i ends on "a.json". At the end of argv it answers
        // false and leaves i alone.
        auto value = [&](const char** out)
        {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        // The reader pulls a value through the callback only for options that need one. Failed
        // means error is already set; any answer other than Read or Failed falls through to this
        // tool's own options below.
        const ffglrender::OptionRead shared = ffglrender::ReadSharedOption(
            a, [&]() { return value(&v) ? v : nullptr; }, sharedFields, error);
        if (shared == ffglrender::OptionRead::Failed) return false;
        if (shared == ffglrender::OptionRead::Read)
        {
            // A still follows the sample's own sway unless a path is given.
            if (a == "--motion") o->motionGiven = true;
            continue;
        }
        if (a == "-h" || a == "--help")
            o->help = true;
        else if (a == "--bench")
            o->bench = true;
        else if (a == "--preset")
        {
            if (!value(&v)) return fail(a + " needs a file");
            o->preset = v;
        }
        else if (a == "--window")
        {
            // ParseSize runs only when a value was there, so a missing value and a bad size give
            // the same message.
            if (!value(&v) || !ParseSize(v, &o->windowWidth, &o->windowHeight))
                return fail(a + " needs a size such as 1280x720");
        }
        else if (a == "--still" || a == "--screenshot" || a == "--save-preset" || a == "--events")
        {
            // One branch serves four string options; each arm of the conditional is a std::string
            // field, so the whole expression is assignable and v goes to the field the name picks.
            if (!value(&v)) return fail(a + " needs a value");
            (a == "--still"         ? o->still
             : a == "--screenshot"  ? o->screenshot
             : a == "--save-preset" ? o->savePreset
                                    : o->events) = v;
        }
        else if (a.size() > 1 && a[0] == '-')
            return fail("unknown option " + a + " (see --help)");
        else
            positional.push_back(a);
    }
    if (positional.size() > 1) return fail("give at most one INPUT (see --help)");
    if (!positional.empty()) o->input = positional[0];
    // frames stays at -1 unless given, which means running until the window closes; these outputs
    // only have a moment to be written in a counted run. --events is not in this check and works
    // either way.
    if ((!o->still.empty() || !o->screenshot.empty() || !o->savePreset.empty() || o->bench) &&
        o->frames < 0)
        return fail("--still, --screenshot, --save-preset and --bench need --frames N");
    return true;
}

} // namespace ffglpreview
