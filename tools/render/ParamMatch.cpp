/*
 * Matches the names and values a user types against a module's ParamInfo list. FindParam resolves
 * a name, trying exact spellings and then loosened ones. When it fails, ClosestNames ranks the
 * display names by edit distance to suggest one. ParseParamValue turns the value text into text or
 * a number according to the parameter's type. It accepts option labels, switches and numbers each
 * in several forms, and builds the error message when none fits.
 */
#include "tools/render/ParamMatch.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace ffglrender
{

bool IsTextType(uint32_t type)
{
    return type == kTypeText || type == kTypeFile;
}

bool SplitAssignment(const std::string& text, ParamAssignment* out)
{
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    std::string name = text.substr(0, eq);
    // Blanks around the name are a typing accident, never part of it.
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    size_t start = 0;
    while (start < name.size() && std::isspace(static_cast<unsigned char>(name[start]))) ++start;
    name = name.substr(start);
    // A name of only blanks, as in "=5", is refused.
    if (name.empty()) return false;
    out->name = name;
    // The value is kept exactly as typed, blanks included; only the name is trimmed.
    out->value = text.substr(eq + 1);
    return true;
}

// Drops spaces, underscores, hyphens and tabs and lowers the rest, so "Cursor Size", "cursor_size"
// and "CURSOR-SIZE" all give "cursorsize".
std::string NormalizeName(const std::string& name)
{
    std::string out;
    for (unsigned char c : name)
    {
        if (c == ' ' || c == '_' || c == '-' || c == '\t') continue;
        out.push_back(char(std::tolower(c)));
    }
    return out;
}

// Returns the index of the first match, or -1; within each pass the earliest parameter wins.
int FindParam(const std::vector<ParamInfo>& params, const std::string& userName)
{
    // Exact spellings first, so two parameters that differ only in case or
    // separators stay reachable.
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].displayName == userName) return int(i);
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].name == userName) return int(i);
    const std::string key = NormalizeName(userName);
    // A name of only separators normalises to empty, and without this check it would match any
    // parameter whose name does too.
    if (key.empty()) return -1;
    for (size_t i = 0; i < params.size(); ++i)
        if (NormalizeName(params[i].displayName) == key) return int(i);
    for (size_t i = 0; i < params.size(); ++i)
        if (NormalizeName(params[i].name) == key) return int(i);
    return -1;
}

// Levenshtein distance kept in one row: diag holds the previous row's value at j-1 before it is
// overwritten. "size" to "sise" is 1, and "abc" to "" is 3.
size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
    {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
        {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

std::vector<std::string> ClosestNames(const std::vector<ParamInfo>& params,
                                      const std::string& userName, size_t max)
{
    const std::string key = NormalizeName(userName);
    struct Scored
    {
        size_t score;
        size_t index;
    };
    std::vector<Scored> scored;
    for (size_t i = 0; i < params.size(); ++i)
    {
        const std::string cand = NormalizeName(params[i].displayName);
        size_t d = EditDistance(key, cand);
        // A name that contains what was typed ("size" in "cursorsize") is a
        // likelier meaning than one a few letters away.
        if (!key.empty() && cand.find(key) != std::string::npos) d = std::min(d, size_t(1));
        scored.push_back({d, i});
    }
    // stable_sort keeps the parameters' own order among equal scores.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return a.score < b.score; });
    // Only suggest names that are plausibly what was meant.
    const size_t limit = std::max<size_t>(2, key.size() / 2);
    std::vector<std::string> out;
    for (const Scored& s : scored)
    {
        // Typing "cursr" (5 letters) allows scores up to 2, that is max(2, 5/2); the sorted order
        // means the first score past the limit ends the list.
        if (out.size() >= max || s.score > limit) break;
        out.push_back(params[s.index].displayName);
    }
    return out;
}

namespace
{

// %.4g keeps four significant digits: 0.5 shows as 0.5 and 1000000 as 1e+06.
std::string ShortNumber(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.4g", double(v));
    return buf;
}

std::string Lower(std::string s)
{
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Parameters are floats: a number past the largest float would reach the
// module as infinity (the conversion is undefined there), so it is refused
// like any other text that is not a number.
bool ParseFloat(const std::string& text, float* out)
{
    const std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // Blanks around the number are allowed; anything else after it fails.
    if (end != t.c_str() + t.size() || !std::isfinite(v) ||
        std::fabs(v) > double(std::numeric_limits<float>::max()))
        return false;
    *out = float(v);
    return true;
}

// The option labels most like what was typed, best first: one that holds
// the typed text ("Person" in "Person (auto)") before one a few letters off.
std::vector<std::string> ClosestLabels(const ParamInfo& param, const std::string& typed)
{
    const std::string key = NormalizeName(typed);
    if (key.empty()) return {};
    struct Scored
    {
        size_t score;
        size_t index;
    };
    std::vector<Scored> scored;
    for (size_t i = 0; i < param.options.size(); ++i)
    {
        const std::string label = NormalizeName(param.options[i].label);
        size_t d = EditDistance(key, label);
        // Containment counts both ways, so "Person" finds "Person (auto)", and a label held inside
        // a longer typed text scores 1 as well.
        if (label.find(key) != std::string::npos || key.find(label) != std::string::npos)
            d = std::min(d, size_t(1));
        scored.push_back({d, i});
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return a.score < b.score; });
    // A stricter bound than for names: key.size() / 3, but at least 2.
    const size_t limit = std::max<size_t>(2, key.size() / 3);
    std::vector<std::string> out;
    for (const Scored& s : scored)
    {
        if (out.size() >= 3 || s.score > limit) break;
        out.push_back(param.options[s.index].label);
    }
    return out;
}

// Joins with commas and puts lastJoin before the last item: {"a","b","c"} with " or " gives "a",
// "b" or "c"; a single item is only quoted.
std::string QuotedList(const std::vector<std::string>& items, const char* lastJoin)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0                  ? "\""
                 : i + 1 == items.size() ? std::string(lastJoin) + "\""
                                         : ", \"") +
                items[i] + "\"";
    return text;
}

} // namespace

bool ParseParamValue(const ParamInfo& param, const std::string& text, ParamValue* out,
                     std::string* error)
{
    *out = {};
    // Text and file values are taken as typed, untrimmed; out was reset first, so their number is
    // 0.
    if (IsTextType(param.type))
    {
        out->isText = true;
        out->text = text;
        return true;
    }
    // Options are tried in order: the exact label, then the label with case and separators
    // ignored, then a bare position such as "2" for the third option.
    if (param.type == kTypeOption)
    {
        const std::string t = Trim(text);
        for (const ParamOptionInfo& o : param.options)
        {
            if (o.label == t)
            {
                out->number = o.value;
                return true;
            }
        }
        for (const ParamOptionInfo& o : param.options)
        {
            // The empty check keeps a blank typed text from matching a label that normalises to
            // empty.
            if (NormalizeName(o.label) == NormalizeName(t) && !NormalizeName(t).empty())
            {
                out->number = o.value;
                return true;
            }
        }
        // A bare position is what a host's own preset file would hold.
        char* end = nullptr;
        const long pos = std::strtol(t.c_str(), &end, 10);
        // The position must be in 0 to size-1; a negative or too large number falls through to the
        // error.
        if (!t.empty() && end == t.c_str() + t.size() && pos >= 0 &&
            size_t(pos) < param.options.size())
        {
            out->number = param.options[size_t(pos)].value;
            return true;
        }
        if (error)
        {
            // A font menu holds hundreds of names: the first ones are shown
            // and --list has them all.
            constexpr size_t kShown = 20;
            std::vector<std::string> labels;
            for (const ParamOptionInfo& o : param.options)
                if (labels.size() < kShown) labels.push_back(o.label);
            *error = "\"" + t + "\" is not an option of \"" + param.displayName + "\"";
            const std::vector<std::string> close = ClosestLabels(param, t);
            if (!close.empty()) *error += " (did you mean " + QuotedList(close, " or ") + "?)";
            if (labels.empty())
                *error += "; it has no options";
            else
                *error += "; it has " + QuotedList(labels, ", ") +
                          (param.options.size() > kShown
                               ? " and " + std::to_string(param.options.size() - kShown) +
                                     " more (--list shows them all)"
                               : std::string());
        }
        return false;
    }
    // Events accept the same words as switches, and case and surrounding blanks are ignored.
    if (param.type == kTypeBoolean || param.type == kTypeEvent)
    {
        const std::string t = Lower(Trim(text));
        if (t == "on" || t == "true" || t == "yes" || t == "1")
        {
            out->number = 1.0f;
            return true;
        }
        if (t == "off" || t == "false" || t == "no" || t == "0")
        {
            out->number = 0.0f;
            return true;
        }
        if (error)
            *error = "\"" + param.displayName + "\" is a switch: give on or off, not \"" +
                     Trim(text) + "\"";
        return false;
    }
    float v = 0;
    if (!ParseFloat(text, &v))
    {
        if (error)
        {
            *error = "\"" + param.displayName + "\" takes a number, not \"" + Trim(text) + "\"";
            // The range is shown only when maximum is above minimum.
            if (param.maximum > param.minimum)
                *error += "; its range is " + ShortNumber(param.minimum) + " to " +
                          ShortNumber(param.maximum);
        }
        return false;
    }
    // std::round sends halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. Nothing here
    // clamps the value to minimum and maximum.
    if (param.type == kTypeInteger) v = std::round(v);
    out->number = v;
    return true;
}

} // namespace ffglrender
