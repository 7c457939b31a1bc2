// Arbitrary bytes as a title line, filled twice:
//  - with the time and date formatted from a broken-down time whose fields
//    are any ints (the first 24 bytes), as the layer does every frame;
//  - with two arbitrary replacement texts (lengths from the next 2 bytes).
// Each result must match a plain reference: every "{TIME}" replaced, then
// every "{DATE}" of that result. Formatted values must fit their fixed shape.

#include "brand/BrandState.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace
{

std::string Reference(std::string text, std::string_view what, std::string_view with)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();)
    {
        if (text.compare(i, what.size(), what) == 0)
        {
            out += with;
            i += what.size();
        }
        else
            out += text[i++];
    }
    return out;
}

// Digits, a leading minus per field and the separator only: a value that
// could hold a brace could form a new placeholder.
void CheckValue(const std::string& value, char separator)
{
    if (value.empty() || value.size() > 35) std::abort();
    for (char c : value)
        if (!((c >= '0' && c <= '9') || c == '-' || c == separator)) std::abort();
}

struct Reader
{
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t Byte()
    {
        if (!size) return 0;
        --size;
        return *data++;
    }
    int Int()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        int out;
        std::memcpy(&out, &v, sizeof out);
        return out;
    }
    std::string_view Take(std::size_t n)
    {
        n = n < size ? n : size;
        std::string_view out(reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
        return out;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in{data, size};
    std::tm when{};
    when.tm_sec = in.Int();
    when.tm_min = in.Int();
    when.tm_hour = in.Int();
    when.tm_mday = in.Int();
    when.tm_mon = in.Int();
    when.tm_year = in.Int();
    const std::size_t timeLength = in.Byte() % 16;
    const std::size_t dateLength = in.Byte() % 16;
    const std::string_view time = in.Take(timeLength);
    const std::string_view date = in.Take(dateLength);
    const std::string_view line = in.Take(in.size);

    const std::string clockTime = nuv::brand::FormatBrandTime(when);
    const std::string clockDate = nuv::brand::FormatBrandDate(when);
    CheckValue(clockTime, ':');
    CheckValue(clockDate, '/');

    const std::string filled = nuv::brand::FillPlaceholders(line, clockTime, clockDate);
    if (filled != Reference(Reference(std::string(line), "{TIME}", clockTime), "{DATE}", clockDate))
        std::abort();
    // Such values never form a placeholder, so none is left.
    if (filled.find("{TIME}") != std::string::npos || filled.find("{DATE}") != std::string::npos)
        std::abort();

    const std::string any = nuv::brand::FillPlaceholders(line, time, date);
    if (any != Reference(Reference(std::string(line), "{TIME}", time), "{DATE}", date))
        std::abort();
    return 0;
}
