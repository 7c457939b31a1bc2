/*
 * Builds a text report of a loaded plug-in by asking the Module for its description records, its
 * input capabilities and, parameter by parameter, the name, type, defaults, range, option
 * elements, group and visibility. A query that fails gets a fallback in the text instead of
 * stopping the report. The exception is the parameter count: without it the table is skipped.
 * ParamTypeName supplies the type word shown on each parameter line.
 */
#include "tools/host/Describe.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace standin
{
namespace
{

std::string Format(const char* format, double value)
{
    // 64 bytes holds any %g rendering of a double, which with the default precision is at most a
    // dozen or so characters.
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

} // namespace

const char* ParamTypeName(std::uint32_t type)
{
    // Codes outside the list give "unknown", including the 0xFFFFFFFF that DescribePlugin
    // substitutes for an unreadable type.
    switch (type)
    {
    case kTypeBoolean:
        return "boolean";
    case kTypeEvent:
        return "event";
    case kTypeRed:
        return "red";
    case kTypeGreen:
        return "green";
    case kTypeBlue:
        return "blue";
    case kTypeStandard:
        return "standard";
    case kTypeOption:
        return "option";
    case kTypeBuffer:
        return "buffer";
    case kTypeInteger:
        return "integer";
    case kTypeFile:
        return "file";
    case kTypeText:
        return "text";
    case kTypeHue:
        return "hue";
    case kTypeSaturation:
        return "saturation";
    case kTypeBrightness:
        return "brightness";
    case kTypeAlpha:
        return "alpha";
    default:
        return "unknown";
    }
}

std::string DescribePlugin(const Module& module)
{
    std::string out;
    const PluginInfoRecord* info = module.Info();
    if (!info) return "no plug-in description registered\n";
    // The id and name arrays need not end in a zero, so strnlen bounds each copy to its field; a
    // 16-character name fills name exactly and is still read correctly.
    out += "Plug-in \"" + std::string(info->name, strnlen(info->name, sizeof(info->name))) +
           "\" id \"" + std::string(info->id, strnlen(info->id, sizeof(info->id))) + "\", FFGL " +
           std::to_string(info->apiMajor) + "." + std::to_string(info->apiMinor) + ", type " +
           std::to_string(info->type) + "\n";
    if (const PluginExtendedInfoRecord* ext = module.ExtendedInfo())
        out += "Version " + std::to_string(ext->major) + "." + std::to_string(ext->minor) + "\n";
    out += "Inputs " + std::to_string(module.Capability(kCapMinInputs)) + " to " +
           std::to_string(module.Capability(kCapMaxInputs)) + "\n";

    const auto count = module.ParamCount();
    // Without a count the parameter table is skipped, but the lines already built are kept in the
    // answer.
    if (!count) return out + "the parameter table cannot be read\n";
    out += std::to_string(*count) + " parameters:\n";
    for (std::uint32_t n = 0; n < *count; ++n)
    {
        const char* name = module.ParamName(n);
        const std::uint32_t type = module.ParamType(n).value_or(0xFFFFFFFFu);
        out += "  " + std::to_string(n) + "  " + (name ? name : "(null)") + "  [" +
               ParamTypeName(type) + "]";
        // Text and file parameters show a default string and their file extensions; every other
        // type shows a numeric default and, when it can be read, its range.
        if (type == kTypeText || type == kTypeFile)
        {
            const char* text = module.ParamDefaultText(n);
            out += " default \"" + std::string(text ? text : "") + "\"";
            const std::uint32_t extensions = module.FileExtensionCount(n);
            for (std::uint32_t e = 0; e < extensions; ++e)
            {
                const char* ext = module.FileExtension(n, e);
                out += std::string(e == 0 ? " files " : ", ") + (ext ? ext : "");
            }
        }
        else
        {
            // An unreadable default prints as 0.
            out += " default " + Format("%g", module.ParamDefault(n).value_or(0.0f));
            if (auto range = module.Range(n))
                out += " range " + Format("%g", range->min) + ".." + Format("%g", range->max);
        }
        // Option parameters also list their element names after the default and range, separated
        // by " | ".
        if (type == kTypeOption)
        {
            const std::uint32_t elements = module.ElementCount(n).value_or(0);
            out += " options";
            for (std::uint32_t e = 0; e < elements; ++e)
            {
                const char* element = module.ElementName(n, e);
                out += std::string(e == 0 ? " " : " | ") + (element ? element : "");
            }
        }
        // A group is shown only when it can be read and is non-empty.
        if (auto group = module.ParamGroup(n); group && !group->empty())
            out += " group \"" + *group + "\"";
        // A parameter whose visibility cannot be read counts as visible.
        if (!module.ParamVisible(n).value_or(true)) out += " hidden";
        out += "\n";
    }
    return out;
}

} // namespace standin
