/*
 * Parses the numeric option values and, through ReadSharedOption, every option ffglrender and
 * ffglpreview have in common. A tool passes each argument to ReadSharedOption with a callback that
 * hands over the next argument. The function recognises the option, pulls its value, checks it
 * with the Parse helpers and writes it through the pointers in SharedOptionFields. NotShared
 * leaves the argument to the tool, and Failed carries the message to print.
 */
#include "tools/render/OptionValues.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ffglrender
{

bool ParseLong(const char* s, long* out)
{
    char* end = nullptr;
    // strtol sets ERANGE on overflow but never clears errno, so it is cleared first; a stale value
    // would reject a good number.
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    // !*s rejects an empty text and *end any trailing characters; a number out of range is clamped
    // by strtol and then caught through errno.
    if (!*s || *end || errno) return false;
    *out = v;
    return true;
}

bool ParseDouble(const char* s, double* out)
{
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    // Overflow gives HUGE_VAL, which isfinite refuses; texts such as "inf" and "nan" are refused
    // the same way.
    if (!*s || *end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseSize(const char* s, int* w, int* h)
{
    // The first x or X splits the text: "1280x720" gives "1280" and "720". A second x lands in the
    // height text and fails there.
    const char* x = std::strpbrk(s, "xX");
    if (!x) return false;
    long a = 0, b = 0;
    const std::string first(s, x);
    if (!ParseLong(first.c_str(), &a) || !ParseLong(x + 1, &b)) return false;
    // The 16384 bound also keeps int(a) and int(b) exact.
    if (a <= 0 || b <= 0 || a > 16384 || b > 16384) return false;
    *w = int(a);
    *h = int(b);
    return true;
}

OptionRead ReadSharedOption(const std::string& a, const std::function<const char*()>& next,
                            const SharedOptionFields& f, std::string* error)
{
    auto fail = [&](const std::string& msg)
    {
        if (error) *error = msg;
        return OptionRead::Failed;
    };
    // The option is recognised before next() is called, because next consumes an argument; a
    // tool's own options therefore keep theirs.
    const bool shared = a == "-m" || a == "--module" || a == "-p" || a == "--param" || a == "-s" ||
                        a == "--size" || a == "-r" || a == "--fps" || a == "-n" ||
                        a == "--frames" || a == "--start-time" || a == "--tempo" ||
                        a == "--motion" || a == "--fit" || a == "--matte";
    if (!shared) return OptionRead::NotShared;
    // v is null when the command line ends right after a, and each branch below reports that as a
    // missing value.
    const char* v = next();
    long n = 0;
    double d = 0;
    if (a == "-m" || a == "--module")
    {
        if (!v) return fail(a + " needs a file");
        *f.module = v;
    }
    else if (a == "-p" || a == "--param")
    {
        if (!v) return fail(a + " needs NAME=VALUE");
        if (!std::strchr(v, '='))
            return fail(std::string("parameter \"") + v +
                        "\" has no value; write it as NAME=VALUE");
        f.params->push_back(v);
    }
    else if (a == "-s" || a == "--size")
    {
        // ParseSize writes width and height only when both sides parse, so a failure leaves the
        // earlier size.
        if (!v || !ParseSize(v, f.width, f.height))
            return fail(a + " needs a size such as 1280x720 (1 to 16384 each way)");
    }
    else if (a == "-r" || a == "--fps")
    {
        if (!v || !ParseDouble(v, &d) || d <= 0 || d > 1000)
            return fail(a + " needs a frame rate above 0 and at most 1000");
        *f.fps = d;
    }
    else if (a == "-n" || a == "--frames")
    {
        if (!v || !ParseLong(v, &n) || n <= 0 || n > 10000000)
            return fail(a + " needs a frame count of at least 1");
        *f.frames = n;
    }
    else if (a == "--start-time")
    {
        if (!v || !ParseDouble(v, &d)) return fail(a + " needs seconds");
        *f.startTime = d;
    }
    else if (a == "--tempo")
    {
        if (!v || !ParseDouble(v, &d) || d <= 0 || d > 1000)
            return fail(a + " needs beats per minute above 0");
        *f.tempo = float(d);
    }
    else if (a == "--motion")
    {
        if (!v) return fail(a + " needs a path");
        // ParseMotion overwrites the whole Motion and resets period to 2. Saving and restoring it
        // lets --motion-period work in either order relative to --motion.
        const double period = f.motion->period;
        if (!ParseMotion(v, f.motion))
        {
            std::string names;
            for (const std::string& m : MotionNames()) names += " " + m;
            return fail(std::string("unknown motion \"") + v + "\"; the paths are" + names);
        }
        f.motion->period = period;
    }
    else if (a == "--fit")
    {
        if (!v) return fail(a + " needs contain, cover or stretch");
        const std::string fit = v;
        if (fit == "contain")
            *f.fit = Fit::Contain;
        else if (fit == "cover")
            *f.fit = Fit::Cover;
        else if (fit == "stretch")
            *f.fit = Fit::Stretch;
        else
            return fail("unknown fit \"" + fit + "\"; use contain, cover or stretch");
    }
    else // --matte
    {
        // Any other text, or none, fails; only --matte reaches this last branch, since it is the
        // last name in the shared list.
        if (!v || std::string(v) != "person")
            return fail(a + " needs \"person\", the one matte there is");
        *f.mattePerson = true;
    }
    return OptionRead::Read;
}

} // namespace ffglrender
