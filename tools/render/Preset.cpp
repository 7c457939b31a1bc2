/*
 * Reads and writes preset files as strict JSON. LoadPreset reads the file's bytes under a size
 * cap, then walks them with Reader, a single-pass parser that moves one position through the text.
 * It takes "module" and "name" when they are strings and collects each member of "params" as text:
 * JSON numbers are kept as written and recorded in numbers, and true/false become on/off. Every
 * other member is read past with Skip. SavePreset checks that every text is UTF-8, builds the
 * object by hand with Quoted, and replaces the target through a temporary file.
 */
#include "tools/render/Preset.h"

#include "platform/FileAccess.h"
#include "platform/Paths.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace ffglrender
{

namespace
{

// A preset is a few kilobytes; a larger file is some other file.
constexpr size_t kMaxPresetBytes = size_t(4) << 20;

// Length of the UTF-8 sequence at s[i], or 0 when it is not well formed
// (overlong forms, surrogates and code points past U+10FFFF are not).
size_t Utf8Length(const std::string& s, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // ASCII is one byte, with nothing to check.
    if (c < 0x80) return 1;
    size_t n = 0;
    // lo and hi narrow only the second byte. After E0 it must be at least A0, else the form is
    // overlong. After ED it must be at most 9F, else it encodes a surrogate. After F0 it must be
    // at least 90, and after F4 at most 8F, else the code point lies past U+10FFFF. Lead bytes 80
    // to C1 and F5 to FF start no sequence and give 0.
    unsigned lo = 0x80, hi = 0xBF; // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
    {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    }
    else if (c >= 0xF0 && c <= 0xF4)
    {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    }
    else
        return 0;
    // A sequence cut short by the end of the string is refused before any byte past the end is
    // read.
    if (i + n > s.size()) return 0;
    // Continuation bytes must lie in 80..BF. For C3 A9 ("é") n is 2 and A9 passes, so the answer
    // is 2.
    for (size_t k = 1; k < n; ++k)
    {
        const unsigned char b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
    }
    return n;
}

bool IsUtf8(const std::string& s)
{
    // An empty string counts as UTF-8.
    for (size_t i = 0; i < s.size();)
    {
        const size_t n = Utf8Length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void AppendUtf8(std::string* out, unsigned code)
{
    // Callers pass only code points up to 10FFFF and no lone surrogates. 0xE9 gives C3 A9, and
    // 0x1F600 gives F0 9F 98 80.
    if (code < 0x80)
        out->push_back(char(code));
    else if (code < 0x800)
    {
        out->push_back(char(0xC0 | (code >> 6)));
        out->push_back(char(0x80 | (code & 0x3F)));
    }
    else if (code < 0x10000)
    {
        out->push_back(char(0xE0 | (code >> 12)));
        out->push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(char(0x80 | (code & 0x3F)));
    }
    else
    {
        out->push_back(char(0xF0 | (code >> 18)));
        out->push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(char(0x80 | (code & 0x3F)));
    }
}

// Length of the JSON number at the start of s+i (the grammar exactly: no
// '+', no leading zeros, no bare '.', no hex, no "inf"), or 0.
size_t JsonNumberLength(const std::string& s, size_t i)
{
    // Answers the length of the number prefix only; the caller decides what may follow it.
    // "-0.5e+3" gives 7, "1." gives 0, and "-" gives 0.
    const size_t start = i;
    auto digit = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
    if (i < s.size() && s[i] == '-') ++i;
    if (!digit(i)) return 0;
    // A leading zero ends the integer part, so "012" gives 1.
    if (s[i] == '0')
        ++i;
    else
        while (digit(i)) ++i;
    if (i < s.size() && s[i] == '.')
    {
        ++i;
        if (!digit(i)) return 0;
        while (digit(i)) ++i;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digit(i)) return 0;
        while (digit(i)) ++i;
    }
    return i - start;
}

bool IsJsonNumber(const std::string& text)
{
    // The whole text must be one number: "40" is one, while "012", " 42" and "+1" are not.
    return !text.empty() && JsonNumberLength(text, 0) == text.size();
}

// JSON as RFC 8259 has it, for a preset: one object whose "params" member is
// an object of scalars. Anything else in the file is read past, so later
// versions may add members.
class Reader
{
public:
    // s_ refers to the caller's text, which must outlive the Reader, as LoadPreset's local string
    // does.
    explicit Reader(const std::string& text) : s_(text) {}

    // Only the first failure is kept, so the innermost reason survives the outer calls that fail
    // again. It always returns false, which makes "return ok || Fail(...)" read naturally. Example
    // message: "expected a string at byte 17".
    bool Fail(const std::string& why)
    {
        if (error_.empty()) error_ = why + " at byte " + std::to_string(pos_);
        return false;
    }
    const std::string& Error() const { return error_; }

    void Space()
    {
        // The four whitespace characters JSON allows, and no others.
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    // Skips whitespace first. On a mismatch nothing else is consumed.
    bool Eat(char c)
    {
        Space();
        if (pos_ < s_.size() && s_[pos_] == c)
        {
            ++pos_;
            return true;
        }
        return false;
    }
    char Peek()
    {
        Space();
        // Answers '\0' at the end of the text.
        return pos_ < s_.size() ? s_[pos_] : '\0';
    }
    bool AtEnd()
    {
        Space();
        return pos_ >= s_.size();
    }
    // Editors on Windows start a UTF-8 file with a byte-order mark, which
    // JSON readers may ignore.
    void SkipByteOrderMark()
    {
        // Only at byte 0. pos_ then starts after the three bytes.
        if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    }

    bool String(std::string* out)
    {
        // The opening quote may follow whitespace; inside the string every byte counts.
        if (!Eat('"')) return Fail("expected a string");
        out->clear();
        while (pos_ < s_.size())
        {
            const char c = s_[pos_];
            if (c == '"')
            {
                ++pos_;
                return true;
            }
            // JSON forbids raw control characters below 0x20 inside a string; they must be
            // escaped.
            if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
            if (c != '\\')
            {
                // A multi-byte character is checked and then copied whole, so invalid UTF-8 is
                // refused at its own byte offset.
                const size_t n = Utf8Length(s_, pos_);
                if (n == 0) return Fail("text that is not UTF-8");
                out->append(s_, pos_, n);
                pos_ += n;
                continue;
            }
            // A backslash as the last byte leaves the loop and is reported as an unterminated
            // string.
            if (++pos_ >= s_.size()) break;
            const char e = s_[pos_++];
            switch (e)
            {
            case '"':
            case '\\':
            case '/':
                out->push_back(e);
                break;
            case 'b':
                out->push_back('\b');
                break;
            case 'f':
                out->push_back('\f');
                break;
            case 'n':
                out->push_back('\n');
                break;
            case 'r':
                out->push_back('\r');
                break;
            case 't':
                out->push_back('\t');
                break;
            case 'u':
            {
                unsigned code = 0;
                if (!Hex4(&code)) return false;
                // Outside the first plane a character is two escapes, a
                // high and a low surrogate; either one alone is no text.
                if (code >= 0xD800 && code <= 0xDBFF)
                {
                    unsigned low = 0;
                    if (s_.compare(pos_, 2, "\\u") != 0)
                        return Fail("a \\u escape of a high surrogate without its low half");
                    pos_ += 2;
                    if (!Hex4(&low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return Fail("a \\u escape of a high surrogate without its low half");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                else if (code >= 0xDC00 && code <= 0xDFFF)
                    return Fail("a \\u escape of a low surrogate without its high half");
                AppendUtf8(out, code);
                break;
            }
            default:
                return Fail("bad escape");
            }
        }
        return Fail("unterminated string");
    }

    // A scalar as the text --param would take; *number tells a JSON number.
    bool Scalar(std::string* out, bool* number = nullptr)
    {
        if (number) *number = false;
        const char c = Peek();
        if (c == '"') return String(out);
        // The literal is matched as a prefix. Whatever follows it is judged by the caller's next
        // Eat.
        if (s_.compare(pos_, 4, "true") == 0)
        {
            pos_ += 4;
            *out = "on";
            return true;
        }
        if (s_.compare(pos_, 5, "false") == 0)
        {
            pos_ += 5;
            *out = "off";
            return true;
        }
        // For 40 the text "40" is kept, and *number reports it as a JSON number.
        const size_t n = JsonNumberLength(s_, pos_);
        if (n == 0) return Fail("expected a number, a string or true/false");
        // The text as written: a number read and printed again could differ
        // in its last digits.
        out->assign(s_, pos_, n);
        pos_ += n;
        if (number) *number = true;
        return true;
    }

    // Reads past any value.
    bool Skip(int depth = 0)
    {
        // The depth cap of 64 bounds the recursion, so deep nesting is refused instead of growing
        // the stack.
        if (depth > 64) return Fail("nested too deeply");
        const char c = Peek();
        std::string ignored;
        if (c == '{' || c == '[')
        {
            const char close = c == '{' ? '}' : ']';
            ++pos_;
            // An empty object or array ends right after it is opened.
            if (Eat(close)) return true;
            do
            {
                // Object elements need a key and a colon before the value; array elements are bare
                // values.
                if (c == '{' && (!String(&ignored) || !Eat(':'))) return Fail("expected a member");
                if (!Skip(depth + 1)) return false;
            } while (Eat(','));
            return Eat(close) || Fail("expected a comma or the end");
        }
        // null is accepted only while skipping; Scalar refuses it, so a null parameter value fails
        // the load.
        if (s_.compare(pos_, 4, "null") == 0)
        {
            pos_ += 4;
            return true;
        }
        return Scalar(&ignored);
    }

private:
    bool Hex4(unsigned* code)
    {
        // The four digits are known to exist before any is read. "00e9" gives 0xE9.
        if (pos_ + 4 > s_.size()) return Fail("short \\u escape");
        *code = 0;
        for (int k = 0; k < 4; ++k)
        {
            const char h = s_[pos_++];
            *code <<= 4;
            if (h >= '0' && h <= '9')
                *code |= unsigned(h - '0');
            else if (h >= 'a' && h <= 'f')
                *code |= unsigned(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                *code |= unsigned(h - 'A' + 10);
            else
                return Fail("bad \\u escape");
        }
        return true;
    }

    // The text, the read position in bytes, and the first error message.
    const std::string& s_;
    size_t pos_ = 0;
    std::string error_;
};

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20)
        {
            char buf[8];
            std::snprintf(buf, sizeof(buf), "\\u%04x", u);
            out += buf;
        }
        else
            out += c;
    }
    return out + "\"";
}

} // namespace

bool LoadPreset(const std::string& path, Preset* out, std::string* error)
{
    *out = {};
    std::vector<unsigned char> bytes;
    // kMaxPresetBytes is 4 << 20 = 4194304 bytes, the 4 MiB the message names.
    switch (platform::ReadFileBytes(path, kMaxPresetBytes + 1, bytes))
    {
    case platform::ReadResult::Ok:
        break;
    case platform::ReadResult::Empty:
        *error = "the preset " + path + " is empty";
        return false;
    case platform::ReadResult::TooLarge:
        *error = "the preset " + path + " is larger than 4 MiB, too large to be a preset";
        return false;
    case platform::ReadResult::CannotOpen:
    {
        std::error_code ec;
        // Tells a path that exists but cannot be opened, such as a folder, from one that is not
        // there.
        const bool exists = std::filesystem::exists(platform::PathFromUtf8(path), ec);
        *error = "cannot read the preset " + path +
                 (exists ? ": it is not a regular file" : ": no such file");
        return false;
    }
    case platform::ReadResult::ShortRead:
        *error = "cannot read the preset " + path + ": it could not be read to the end";
        return false;
    }
    // The copy lives until the function returns, as long as the Reader that refers to it.
    const std::string text(bytes.begin(), bytes.end());
    Reader r(text);
    r.SkipByteOrderMark();
    bool sawParams = false;
    auto parse = [&]() -> bool
    {
        if (!r.Eat('{')) return r.Fail("expected an object");
        // "{}" parses, but then fails the check for "params" below.
        if (r.Eat('}')) return r.AtEnd() || r.Fail("text after the object");
        do
        {
            std::string key;
            if (!r.String(&key) || !r.Eat(':')) return r.Fail("expected a member");
            // "module" and "name" are taken only when their value is a string; any other value is
            // skipped like an unknown member. A key that repeats is overwritten by its last value.
            if (key == "module" && r.Peek() == '"')
            {
                if (!r.String(&out->moduleId)) return false;
            }
            else if (key == "name" && r.Peek() == '"')
            {
                if (!r.String(&out->moduleName)) return false;
            }
            else if (key == "params")
            {
                if (!r.Eat('{')) return r.Fail("\"params\" must be an object");
                sawParams = true;
                // continue inside do-while goes to the while test, so an empty "params" followed
                // by a comma carries on with the next member.
                if (r.Eat('}')) continue;
                do
                {
                    std::string name, value;
                    bool number = false;
                    if (!r.String(&name) || !r.Eat(':') || !r.Scalar(&value, &number)) return false;
                    // A name repeated within "params" is appended again, in file order.
                    if (number) out->numbers.insert(name);
                    out->values.emplace_back(name, value);
                } while (r.Eat(','));
                if (!r.Eat('}')) return r.Fail("expected a comma or the end of \"params\"");
            }
            else if (!r.Skip())
                return false;
        } while (r.Eat(','));
        if (!r.Eat('}')) return r.Fail("expected a comma or the end of the object");
        return r.AtEnd() || r.Fail("text after the object");
    };
    if (!parse())
    {
        *error = "the preset " + path + " is not valid JSON: " + r.Error();
        *out = {};
        return false;
    }
    // Valid JSON without a "params" object is still no preset.
    if (!sawParams)
    {
        *error = "the preset " + path + " has no \"params\" object";
        return false;
    }
    return true;
}

bool SavePreset(const std::string& path, const Preset& preset, std::string* error)
{
    // JSON holds Unicode text only; a value in some other encoding would
    // make a file no reader takes.
    auto notText = [&](const std::string& what)
    {
        *error = "cannot write the preset " + path + ": " + what +
                 " is not UTF-8 text, which a JSON file cannot hold";
        return false;
    };
    // Every text is checked before anything touches the disk, so a refused preset leaves no
    // temporary file.
    if (!IsUtf8(preset.moduleId)) return notText("the module id");
    if (!IsUtf8(preset.moduleName)) return notText("the module name");
    std::string text = "{\n  \"module\": " + Quoted(preset.moduleId) +
                       ",\n  \"name\": " + Quoted(preset.moduleName) + ",\n  \"params\": {";
    for (size_t i = 0; i < preset.values.size(); ++i)
    {
        const auto& [name, value] = preset.values[i];
        if (!IsUtf8(name)) return notText("a parameter name");
        if (!IsUtf8(value)) return notText("the value of \"" + name + "\"");
        // Written bare only when named in numbers and a JSON number as it stands: "40" goes out as
        // 40, while "+1" goes out quoted.
        const bool number = preset.numbers.count(name) && IsJsonNumber(value);
        text += (i ? ",\n    " : "\n    ") + Quoted(name) + ": " + (number ? value : Quoted(value));
    }
    // With no values the result is "params": {} on one line.
    text += preset.values.empty() ? "}\n}\n" : "\n  }\n}\n";

    namespace fs = std::filesystem;
    // The temporary sits beside the target, so the rename stays in one folder. An existing file of
    // that name is truncated.
    const std::string temp = path + ".part";
    {
        // The scope closes the stream before the rename.
        std::ofstream f(platform::PathFromUtf8(temp), std::ios::binary | std::ios::trunc);
        // The flush is checked as well, so a write that fails only on flushing is caught here.
        if (!(f << text) || !f.flush())
        {
            *error = "cannot write the preset " + path;
            std::error_code ec;
            fs::remove(platform::PathFromUtf8(temp), ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(platform::PathFromUtf8(temp), platform::PathFromUtf8(path), ec);
    if (ec)
    {
        *error = "cannot write the preset " + path + ": " + ec.message();
        // The message is already built, so reusing ec for the cleanup loses nothing.
        fs::remove(platform::PathFromUtf8(temp), ec);
        return false;
    }
    return true;
}

std::string PresetFileName(const std::string& moduleId, const std::string& stem)
{
    // ("NBRC", "my look") gives "NBRC-my_look.json", and a '/' in either part becomes '_', so the
    // name stays within one folder.
    std::string name = moduleId + "-" + stem;
    for (char& c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            c = '_';
    return name + ".json";
}

} // namespace ffglrender
