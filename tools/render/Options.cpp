/*
 * Builds the render tool's Options from argv and holds its help text. ParseOptions walks the
 * arguments once: each goes first to ReadSharedOption, then to the render-only options below.
 * Anything else that starts with a dash is refused unless it is a lone "-", which is positional
 * like any other text. A later command or progress option replaces an earlier one. After the loop,
 * preset values go ahead of typed --param values, and the chosen command decides how many
 * positionals are allowed. The first bad argument stops parsing with a message in *error, and
 * fields already written stay written.
 */
#include "tools/render/Options.h"

#include "tools/render/OptionValues.h"

#include "tools/render/Preset.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ffglrender
{

std::string UsageText()
{
    // A raw string: quotes and backslashes appear as written, and the text ends with a newline.
    return R"(usage: ffglrender [options] INPUT OUTPUT
       ffglrender --list [--module MODULE]
       ffglrender --bench [--size WxH] [--frames N] [INPUT]

Puts a picture, a picture sequence or a video through an FFGL 2 effect.

INPUT   a picture (PNG, JPEG, TGA, BMP; alpha kept), a numbered sequence
        (frames/%04d.png or frames/####.png) or a video (decoded by ffmpeg)
OUTPUT  a video (.mp4 .mkv .avi .gif flattened; .mov ProRes 4444 and .webm VP9
        keep alpha), a numbered PNG sequence (out/%04d.png), a folder (a name
        without an extension; one PNG per frame inside), or one .png (a single
        still). A video input's sound is kept in .mp4 .mov .mkv .webm .avi
        outputs. Each output is put in place only when the render is
        complete: a failed or interrupted (Ctrl-C) render leaves none

options:
  -m, --module PATH      the FFGL module (default: NuvBrindlecast next to the tool;
                         a name without a folder is the file in the current folder)
  -p, --param NAME=VALUE set a parameter as a host shows it: "Cursor Size=40",
                         "Background=Source" (option label), "Title=HELLO" (text),
                         on/off for switches; repeatable
      --preset FILE      set every parameter a preset file saved by ffglpreview
                         holds; --param values given as well win
  -s, --size WxH         frame size (default: the input's)
  -r, --fps N            frame rate (default: the input's, else 30)
  -n, --frames N         number of frames (default: the input's length; a still
                         gives 3 seconds, or 1 second for a single still)
      --start-time S     host time of the first frame in seconds (default 0)
      --tempo BPM        tempo sent to the module (default 120)
      --bar-phase P      bar phase of the first frame, 0 to 1 (default 0)
      --motion PATH[:A]  move a still along a path: none sway bob circle walk zoom
                         shake, A scales the movement (default none)
      --motion-period S  seconds per cycle of the motion (default 2)
      --fit MODE         contain (default), cover or stretch
      --matte person     replace the input's alpha with a person matte from the
                         built-in segmentation network and edge step, before the
                         effect: with a copy effect and a .mov or .webm output,
                         a keyed clip
      --background COLOR under formats without alpha: black (default), white,
                         green, grey or #rrggbb
      --still N          the frame a single .png output keeps (default: the last)
      --contact-sheet F  also write a sheet of a few frames as PNG to F
      --sheet-frames N   frames on the sheet (default 6)
      --list             list the module's parameters and exit
      --bench            time the effect and a plain copy at --size
      --warmup N         bench frames run before timing (default 10)
      --baseline PATH    bench: the copy-effect module to compare with (default:
                         FfglCopy next to the tool; "builtin" for a bare GL copy)
      --wall-clock       let the module's shader clock run on real time (renders
                         then differ from run to run)
      --progress         always draw the progress bar
      --no-progress      never draw it (default: only on a terminal)
  -q, --quiet            no summary line
  -h, --help             this text
      --version          the tool's version

The host clock follows the frame number (time = start + frame / fps), and
modules that read FX_DEMO_CLOCK are told to follow it, so the same command
always renders the same frames.
)";
}

namespace
{

// Accepts one of the listed names, exact and lower case, or #rrggbb; "grey" and "gray" give the
// same colour. out is written only on success.
bool ParseColor(const std::string& s, uint8_t out[3])
{
    struct Named
    {
        const char* name;
        uint8_t r, g, b;
    };
    static const Named kNames[] = {{"black", 0, 0, 0},
                                   {"white", 255, 255, 255},
                                   {"green", 0, 177, 64},
                                   {"grey", 128, 128, 128},
                                   {"gray", 128, 128, 128}};
    for (const Named& n : kNames)
    {
        if (s == n.name)
        {
            out[0] = n.r;
            out[1] = n.g;
            out[2] = n.b;
            return true;
        }
    }
    // Six hex digits give 24 bits, split from the high byte (red) to the low byte (blue): #ff8000
    // gives 255, 128, 0.
    if (s.size() == 7 && s[0] == '#')
    {
        char* end = nullptr;
        const unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
        // Any character that strtoul does not take as part of the number fails the colour.
        if (*end) return false;
        out[0] = uint8_t(v >> 16);
        out[1] = uint8_t(v >> 8);
        out[2] = uint8_t(v);
        return true;
    }
    return false;
}

} // namespace

bool ParseOptions(int argc, const char* const* argv, Options* o, std::string* error)
{
    std::vector<std::string> positional;
    std::vector<std::string> presetParams;
    auto fail = [&](const std::string& msg)
    {
        if (error) *error = msg;
        return false;
    };
    // These are pointers into *o, so ReadSharedOption writes the render tool's fields directly.
    const SharedOptionFields sharedFields{&o->module, &o->params, &o->width,      &o->height,
                                          &o->fps,    &o->frames, &o->startTime,  &o->tempo,
                                          &o->motion, &o->fit,    &o->mattePerson};
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        // value takes the next argument only when there is one, moving i past it. At the end of
        // argv it returns false and i stays, so the loop ends normally.
        auto value = [&](const char** v)
        {
            if (i + 1 >= argc) return false;
            *v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        long n = 0;
        double d = 0;
        const OptionRead shared = ReadSharedOption(
            a, [&]() { return value(&v) ? v : nullptr; }, sharedFields, error);
        if (shared == OptionRead::Failed) return false;
        if (shared == OptionRead::Read) continue;
        // Everything after -- is positional, even text that starts with a dash.
        if (a == "--")
        {
            for (++i; i < argc; ++i) positional.push_back(argv[i]);
            break;
        }
        else if (a == "-h" || a == "--help")
            o->command = Command::Help;
        else if (a == "--version")
            o->command = Command::Version;
        else if (a == "--list")
            o->command = Command::List;
        else if (a == "--bench")
            o->command = Command::Bench;
        else if (a == "-q" || a == "--quiet")
            o->quiet = true;
        else if (a == "--progress")
            o->progress = 1;
        else if (a == "--wall-clock")
            o->wallClock = true;
        else if (a == "--no-progress")
            o->progress = 0;
        else if (a == "--preset")
        {
            // Preset values are gathered apart from params in the preset's order, and a second
            // --preset appends after the first.
            if (!value(&v)) return fail(a + " needs a file");
            Preset preset;
            std::string why;
            if (!LoadPreset(v, &preset, &why)) return fail(why);
            // Each pair becomes a Name=Value text, the same form a typed --param has.
            for (const auto& [name, text] : preset.values)
                presetParams.push_back(name + "=" + text);
        }
        else if (a == "--bar-phase")
        {
            // Both 0 and 1 are accepted.
            if (!value(&v) || !ParseDouble(v, &d) || d < 0 || d > 1)
                return fail(a + " needs a phase from 0 to 1");
            o->barPhase = float(d);
        }
        else if (a == "--motion-period")
        {
            // Only positive periods are taken; MotionAt divides time by the period, so zero is
            // refused.
            if (!value(&v) || !ParseDouble(v, &d) || d <= 0)
                return fail(a + " needs seconds above 0");
            o->motion.period = d;
        }
        else if (a == "--background")
        {
            if (!value(&v) || !ParseColor(v, o->background))
                return fail(a + " needs black, white, green, grey or #rrggbb");
        }
        else if (a == "--still")
        {
            // 0 is a valid frame. The default -1 cannot be typed, since negatives fail here.
            if (!value(&v) || !ParseLong(v, &n) || n < 0) return fail(a + " needs a frame number");
            o->still = n;
        }
        else if (a == "--contact-sheet")
        {
            if (!value(&v)) return fail(a + " needs a file");
            o->contactSheet = v;
        }
        else if (a == "--sheet-frames")
        {
            if (!value(&v) || !ParseLong(v, &n) || n < 1 || n > 64)
                return fail(a + " needs 1 to 64");
            o->sheetFrames = int(n);
        }
        else if (a == "--warmup")
        {
            if (!value(&v) || !ParseLong(v, &n) || n < 0 || n > 100000)
                return fail(a + " needs a count");
            o->warmup = int(n);
        }
        else if (a == "--baseline")
        {
            if (!value(&v)) return fail(a + " needs a module");
            o->baseline = v;
        }
        else if (a.size() > 1 && a[0] == '-')
            return fail("unknown option " + a + " (see --help)");
        else
            positional.push_back(a);
    }

    // A preset sets the starting look; a --param typed beside it adjusts it.
    o->params.insert(o->params.begin(), presetParams.begin(), presetParams.end());

    // Help and Version succeed whatever else was typed, before any positional check.
    if (o->command == Command::Help || o->command == Command::Version) return true;
    if (o->command == Command::List)
    {
        // --list needs only the module; any INPUT or OUTPUT is an error.
        if (!positional.empty()) return fail("--list takes no input or output");
        return true;
    }
    if (o->command == Command::Bench)
    {
        // Bench takes zero or one positional; with none, o->input keeps its default.
        if (positional.size() > 1) return fail("--bench takes at most one input");
        if (!positional.empty()) o->input = positional[0];
        return true;
    }
    // A render needs exactly two positionals: fewer gives the first message, three or more the
    // second.
    if (positional.size() != 2)
        return fail(positional.size() < 2 ? "give an INPUT and an OUTPUT (see --help)"
                                          : "too many arguments: give one INPUT and one OUTPUT");
    // The order fixes the roles: the first is the input and the second the output.
    o->input = positional[0];
    o->output = positional[1];
    return true;
}

} // namespace ffglrender
