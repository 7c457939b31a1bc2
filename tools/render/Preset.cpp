#include "tools/render/Preset.h"

#include "platform/Paths.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ffglrender
{

namespace
{

// Just enough JSON for a preset: one object whose "params" member is an object
// of scalars. Anything else in the file is read past, so later versions may
// add members.
class Reader
{
public:
    explicit Reader(const std::string& text) : s_(text) {}

    bool Fail(const std::string& why)
    {
        if (error_.empty()) error_ = why + " at byte " + std::to_string(pos_);
        return false;
    }
    const std::string& Error() const { return error_; }

    void Space()
    {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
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
        return pos_ < s_.size() ? s_[pos_] : '\0';
    }
    bool AtEnd()
    {
        Space();
        return pos_ >= s_.size();
    }

    bool String(std::string* out)
    {
        if (!Eat('"')) return Fail("expected a string");
        out->clear();
        while (pos_ < s_.size())
        {
            const char c = s_[pos_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
            if (c != '\\')
            {
                out->push_back(c);
                continue;
            }
            if (pos_ >= s_.size()) break;
            const char e = s_[pos_++];
            switch (e)
            {
            case '"':
                out->push_back('"');
                break;
            case '\\':
                out->push_back('\\');
                break;
            case '/':
                out->push_back('/');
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
                if (pos_ + 4 > s_.size()) return Fail("short \\u escape");
                unsigned code = 0;
                for (int k = 0; k < 4; ++k)
                {
                    const char h = s_[pos_++];
                    code <<= 4;
                    if (h >= '0' && h <= '9')
                        code |= unsigned(h - '0');
                    else if (h >= 'a' && h <= 'f')
                        code |= unsigned(h - 'a' + 10);
                    else if (h >= 'A' && h <= 'F')
                        code |= unsigned(h - 'A' + 10);
                    else
                        return Fail("bad \\u escape");
                }
                // UTF-8; surrogate pairs are not needed for parameter text.
                if (code < 0x80)
                    out->push_back(char(code));
                else if (code < 0x800)
                {
                    out->push_back(char(0xC0 | (code >> 6)));
                    out->push_back(char(0x80 | (code & 0x3F)));
                }
                else
                {
                    out->push_back(char(0xE0 | (code >> 12)));
                    out->push_back(char(0x80 | ((code >> 6) & 0x3F)));
                    out->push_back(char(0x80 | (code & 0x3F)));
                }
                break;
            }
            default:
                return Fail("bad escape");
            }
        }
        return Fail("unterminated string");
    }

    // A scalar as the text --param would take.
    bool Scalar(std::string* out)
    {
        const char c = Peek();
        if (c == '"') return String(out);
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
        const char* begin = s_.c_str() + pos_;
        char* end = nullptr;
        const double v = std::strtod(begin, &end);
        if (end == begin || !std::isfinite(v))
            return Fail("expected a number, a string or true/false");
        out->assign(begin, size_t(end - begin));
        pos_ += size_t(end - begin);
        return true;
    }

    // Reads past any value.
    bool Skip(int depth = 0)
    {
        if (depth > 64) return Fail("nested too deeply");
        const char c = Peek();
        std::string ignored;
        if (c == '{' || c == '[')
        {
            const char close = c == '{' ? '}' : ']';
            ++pos_;
            if (Eat(close)) return true;
            do
            {
                if (c == '{' && (!String(&ignored) || !Eat(':'))) return Fail("expected a member");
                if (!Skip(depth + 1)) return false;
            } while (Eat(','));
            return Eat(close) || Fail("expected a comma or the end");
        }
        if (s_.compare(pos_, 4, "null") == 0)
        {
            pos_ += 4;
            return true;
        }
        return Scalar(&ignored);
    }

private:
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

bool IsPlainNumber(const std::string& text)
{
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(v) && text.find_first_of("xXnN") == std::string::npos;
}

} // namespace

bool LoadPreset(const std::string& path, Preset* out, std::string* error)
{
    *out = {};
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    if (!in)
    {
        *error = "cannot read the preset " + path;
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    if (text.size() > (4u << 20))
    {
        *error = "the preset " + path + " is too large to be a preset";
        return false;
    }
    Reader r(text);
    bool sawParams = false;
    auto parse = [&]() -> bool
    {
        if (!r.Eat('{')) return r.Fail("expected an object");
        if (r.Eat('}')) return true;
        do
        {
            std::string key;
            if (!r.String(&key) || !r.Eat(':')) return r.Fail("expected a member");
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
                if (r.Eat('}')) continue;
                do
                {
                    std::string name, value;
                    if (!r.String(&name) || !r.Eat(':') || !r.Scalar(&value)) return false;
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
        *error = "the preset " + path + " does not parse: " + r.Error();
        return false;
    }
    if (!sawParams)
    {
        *error = "the preset " + path + " has no \"params\" object";
        return false;
    }
    return true;
}

bool SavePreset(const std::string& path, const Preset& preset, std::string* error)
{
    std::string text = "{\n  \"module\": " + Quoted(preset.moduleId) +
                       ",\n  \"name\": " + Quoted(preset.moduleName) + ",\n  \"params\": {";
    for (size_t i = 0; i < preset.values.size(); ++i)
    {
        const auto& [name, value] = preset.values[i];
        text += (i ? ",\n    " : "\n    ") + Quoted(name) + ": " +
                (IsPlainNumber(value) ? value : Quoted(value));
    }
    text += preset.values.empty() ? "}\n}\n" : "\n  }\n}\n";

    namespace fs = std::filesystem;
    const std::string temp = path + ".part";
    {
        std::ofstream f(platform::PathFromUtf8(temp), std::ios::binary | std::ios::trunc);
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
        fs::remove(platform::PathFromUtf8(temp), ec);
        return false;
    }
    return true;
}

std::string PresetFileName(const std::string& moduleId, const std::string& stem)
{
    std::string name = moduleId + "-" + stem;
    for (char& c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            c = '_';
    return name + ".json";
}

} // namespace ffglrender
