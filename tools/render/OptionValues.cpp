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
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (!*s || *end || errno) return false;
    *out = v;
    return true;
}

bool ParseDouble(const char* s, double* out)
{
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (!*s || *end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseSize(const char* s, int* w, int* h)
{
    const char* x = std::strpbrk(s, "xX");
    if (!x) return false;
    long a = 0, b = 0;
    const std::string first(s, x);
    if (!ParseLong(first.c_str(), &a) || !ParseLong(x + 1, &b)) return false;
    if (a <= 0 || b <= 0 || a > 16384 || b > 16384) return false;
    *w = int(a);
    *h = int(b);
    return true;
}

} // namespace ffglrender
