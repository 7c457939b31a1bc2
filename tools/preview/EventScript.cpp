/*
 * Splits an --events list on ';' into items, and each item at its first two ':' into frame, kind
 * and target, appending one ScriptEvent per item in list order. A click or point target may end in
 * '|' and a number, which becomes along and is cut from the target; any other kind must be one of
 * the known names. The first bad item stops the parse with a message, leaving in *out the events
 * appended before it.
 */
#include "tools/preview/EventScript.h"

#include <cctype>
#include <cstdlib>

namespace ffglpreview
{

namespace
{

// Empty text is not all digits, so an item that starts with ':' fails as having no frame number.
bool AllDigits(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

bool ParseEvents(const std::string& list, std::vector<ScriptEvent>* out, std::string* error)
{
    size_t start = 0;
    while (start < list.size())
    {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        const std::string item = list.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        const size_t a = item.find(':');
        // b is the second ':'; any later ':' stays in the target, so text or a file name may hold
        // colons.
        size_t b = a == std::string::npos ? a : item.find(':', a + 1);
        // "FRAME:look" has nothing after its kind.
        if (b == std::string::npos && a != std::string::npos && item.substr(a + 1) == "look")
            b = item.size();
        if (b == std::string::npos)
        {
            *error = "--events: \"" + item + "\" is not FRAME:KIND:ARGS";
            return false;
        }
        // A mistyped frame would otherwise replay at frame 0, or never.
        if (!AllDigits(item.substr(0, a)))
        {
            *error = "--events: \"" + item + "\" does not start with a frame number";
            return false;
        }
        ScriptEvent e;
        e.frame = std::strtol(item.substr(0, a).c_str(), nullptr, 10);
        e.kind = item.substr(a + 1, b - a - 1);
        e.target = b < item.size() ? item.substr(b + 1) : std::string();
        if (e.kind == "click" || e.kind == "point")
        {
            // rfind takes the last '|', so a label may itself contain '|'. Example: "@Gain|0.25"
            // gives target "@Gain" and along 0.25, while "@Gain|" or "@Gain|x" fails because
            // strtof reads nothing.
            const size_t at = e.target.rfind('|');
            if (at != std::string::npos)
            {
                const char* text = e.target.c_str() + at + 1;
                char* stop = nullptr;
                e.along = std::strtof(text, &stop);
                if (stop == text || *stop != '\0')
                {
                    *error =
                        "--events: \"" + item + "\": the place along the control is not a number";
                    return false;
                }
                e.target.resize(at);
            }
        }
        else if (e.kind != "key" && e.kind != "text" && e.kind != "drop" && e.kind != "wheel" &&
                 e.kind != "look")
        {
            *error = "--events: unknown kind \"" + e.kind +
                     "\" (click, point, wheel, look, key, text, drop)";
            return false;
        }
        out->push_back(e);
    }
    return true;
}

} // namespace ffglpreview
