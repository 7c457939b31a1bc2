// Checks of what a module says about itself, before and beside any frame:
// the description records, capabilities, the parameter table, bounded text
// queries and the answers to null records.

#include "tools/validate/HostFrame.h"
#include "tools/validate/Validator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <set>

namespace ffglvalidate
{
namespace
{

using namespace standin;

// Builds the label that opens each per-parameter failure message. For example, parameter 3 named
// Gain becomes: parameter 3 "Gain".
std::string Param(const ParamFacts& p)
{
    return "parameter " + std::to_string(p.number) + " \"" + p.name + "\"";
}

// Stops at the first byte below 0x20 or equal to 0x7F. The unsigned cast lets bytes of 0x80 and
// above pass. A length of 0 returns true, so callers test for emptiness on their own.
bool Printable(const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F) return false;
    return true;
}

// Reads a text the module answered, bounded: a text longer than this is
// almost certainly not a text.
bool SaneText(const char* text, std::size_t limit = 65536)
{
    // A null pointer fails before strnlen runs. strnlen stops at limit, so a text passes only if
    // its terminator lies within the first limit-1 bytes. With the default limit, 65536 non-zero
    // bytes fail.
    return text && ::strnlen(text, limit) < limit;
}

// Accepts exactly the fifteen listed type constants. Any other value is reported as an unknown
// type by the parameter table check.
bool KnownType(std::uint32_t type)
{
    switch (type)
    {
    case kTypeBoolean:
    case kTypeEvent:
    case kTypeRed:
    case kTypeGreen:
    case kTypeBlue:
    case kTypeStandard:
    case kTypeOption:
    case kTypeBuffer:
    case kTypeInteger:
    case kTypeFile:
    case kTypeText:
    case kTypeHue:
    case kTypeSaturation:
    case kTypeBrightness:
    case kTypeAlpha:
        return true;
    default:
        return false;
    }
}

// Both kFail and 0 count as a refusal, because a null record may be answered either with FF_FAIL
// or with a null text pointer.
bool IsFailure(std::uint64_t answer)
{
    return answer == kFail || answer == 0;
}

} // namespace

// Queries code 0 and then code 13 through c.module, and reads the records through Info and
// ExtendedInfo. A missing record returns at once, since every later test reads its fields. Other
// faults are recorded through c.Fail and checking goes on.
void CheckInfo(CheckContext& c)
{
    const std::uint64_t infoAnswer = c.module.Call(kGetInfo);
    const PluginInfoRecord* info = c.module.Info();
    if (!info)
    {
        // The raw answer only shapes the message: kFail is named as FF_FAIL, and any other value
        // is printed as the number given.
        c.Fail(infoAnswer == kFail ? "code 0 answers FF_FAIL instead of an information record"
                                   : "code 0 answers " + std::to_string(infoAnswer) +
                                         ", not the address of an information record");
        return;
    }
    // Only the major version is required to be 2; the minor version is printed but not tested.
    if (info->apiMajor != 2)
        c.Fail("code 0: API version " + std::to_string(info->apiMajor) + "." +
               std::to_string(info->apiMinor) + " is not FFGL 2");
    // The id is a fixed 4-byte field rather than a terminated string, so all four bytes must be
    // printable.
    if (!Printable(info->id, 4)) c.Fail("code 0: the unique id is not 4 printable characters");
    // The name field is 16 bytes and need not be terminated. strnlen caps the length at 16, so a
    // full 16-character name leaves the padding loop below with nothing to scan.
    const std::size_t nameLength = ::strnlen(info->name, 16);
    if (nameLength == 0) c.Fail("code 0: the plug-in name is empty");
    if (!Printable(info->name, nameLength)) c.Fail("code 0: the plug-in name is not printable");
    // Scans the bytes after the first zero. For example, the name Blur gives nameLength 4, so
    // bytes 4 to 15 must all be zero. The break reports the fault once.
    for (std::size_t i = nameLength; i < 16; ++i)
        if (info->name[i] != 0)
        {
            c.Fail("code 0: bytes after the name's terminator are not zero");
            break;
        }
    // These are two separate tests. Type 3 fails both of them, while types 1 and 2 fail only the
    // second.
    if (info->type > 2)
        c.Fail("code 0: plug-in type " + std::to_string(info->type) + " is unknown");
    if (info->type != 0)
        c.Fail("code 0: plug-in type " + std::to_string(info->type) +
               " is not an effect; ffglvalidate drives effects");

    const std::uint64_t extendedAnswer = c.module.Call(kGetExtendedInfo);
    const PluginExtendedInfoRecord* extended = c.module.ExtendedInfo();
    if (!extended)
    {
        c.Fail(extendedAnswer == kFail
                   ? "code 13 answers FF_FAIL instead of an extended information record"
                   : "code 13 answers " + std::to_string(extendedAnswer) +
                         ", not the address of an extended information record");
        return;
    }
    // Both texts are optional, so a null pointer passes. Only a non-null text with no terminator
    // within 65536 bytes fails.
    if (extended->description && !SaneText(extended->description))
        c.Fail("code 13: the description text has no end");
    if (extended->about && !SaneText(extended->about)) c.Fail("code 13: the about text has no end");
    // A nonzero size with a null block fails. A non-null block with size 0 is not questioned.
    if (extended->extendedDataSize != 0 && !extended->extendedData)
        c.Fail("code 13: extended data size " + std::to_string(extended->extendedDataSize) +
               " with a null block");
}

void CheckCapabilities(CheckContext& c)
{
    const std::uint64_t setTime = c.module.Capability(kCapSetTime);
    // The set-time capability must be a plain 0 or 1; any other number is reported.
    if (setTime != 0 && setTime != 1)
        c.Fail("code 10, set time: answer " + std::to_string(setTime) + " is neither 0 nor 1");
    const std::uint64_t minInputs = c.module.Capability(kCapMinInputs);
    const std::uint64_t maxInputs = c.module.Capability(kCapMaxInputs);
    // The three branches exclude each other in order. An FF_FAIL count skips the numeric
    // comparisons. For example, min 1 with max 0 reports only the ordering fault, not the zero
    // maximum.
    if (minInputs == kFail || maxInputs == kFail)
        c.Fail("code 10: the input counts answer FF_FAIL");
    else if (minInputs > maxInputs)
        c.Fail("code 10: minimum input count " + std::to_string(minInputs) + " above maximum " +
               std::to_string(maxInputs));
    else if (maxInputs < 1)
        c.Fail("code 10: an effect takes at least one input; maximum input count is 0");
    // Only an answer of exactly 1 counts as claiming the capability; 0, FF_FAIL or any other value
    // passes.
    const std::uint64_t unknown = c.module.Capability(9999);
    if (unknown == 1) c.Fail("code 10 claims support for an unknown capability 9999");
}

// The count from code 4 is used only for the probe past the table at the end. The loop walks
// c.params, facts gathered beforehand, and asks the module afresh for each entry's name, type,
// usage, default and lists. A missing name or a bad type skips the rest of that entry.
void CheckParameterTable(CheckContext& c)
{
    const std::optional<std::uint32_t> count = c.module.ParamCount();
    if (!count)
    {
        c.Fail("code 4 answers FF_FAIL");
        return;
    }
    // Returning here keeps the later *count + 7 far from wrapping, since the count is at most
    // 100000.
    if (*count > 100000)
    {
        c.Fail("code 4: " + std::to_string(*count) + " parameters is not a count");
        return;
    }
    // Names are collected across all parameters. A false .second from insert means the name was
    // seen before, so a second parameter named Mix is reported.
    std::set<std::string> names;
    for (const ParamFacts& p : c.params)
    {
        const char* name = c.module.ParamName(p.number);
        // SaneText already rejects null. The 4096 limit bounds how far a name is read.
        if (!name || !SaneText(name, 4096))
        {
            c.Fail(Param(p) + ": code 5 answers no name");
            continue;
        }
        // An empty name is still inserted, so a second empty name is also reported as used twice.
        if (!*name) c.Fail(Param(p) + ": the name is empty");
        if (!names.insert(name).second) c.Fail(Param(p) + ": the name is used twice");

        // An empty optional is printed as FF_FAIL instead of a number.
        const std::optional<std::uint32_t> type = c.module.ParamType(p.number);
        if (!type || !KnownType(*type))
        {
            c.Fail(Param(p) + ": code 15 answers an unknown type " +
                   (type ? std::to_string(*type) : std::string("FF_FAIL")));
            continue;
        }
        const std::optional<std::uint32_t> usage = c.module.ParamUsage(p.number);
        // An empty optional passes; only a value above 1 is reported.
        if (usage && *usage > 1)
            c.Fail(Param(p) + ": code 32 answers usage " + std::to_string(*usage));

        // The branch uses p.type from the gathered facts, not the type just queried. Text types
        // need a terminated default text. Buffer parameters may answer FF_FAIL to code 6. Every
        // other type must answer, and then its default must be finite.
        if (IsTextType(p.type))
        {
            if (!SaneText(c.module.ParamDefaultText(p.number)))
                c.Fail(Param(p) + ": code 6 answers no default text");
        }
        else if (!c.module.ParamDefault(p.number) && p.type != kTypeBuffer)
        {
            c.Fail(Param(p) + ": code 6 answers FF_FAIL");
        }
        else if (!std::isfinite(p.defaultValue))
        {
            c.Fail(Param(p) + ": the default is not finite");
        }

        // The isfinite tests come first, because a NaN bound would make the comparison false and
        // let it pass.
        if (!std::isfinite(p.minimum) || !std::isfinite(p.maximum) || p.minimum > p.maximum)
            c.Fail(Param(p) + ": code 41 answers range " + std::to_string(p.minimum) + ".." +
                   std::to_string(p.maximum));
        // Rules for defaults by type. Text and buffer types fall to the default case and have no
        // rule here.
        switch (p.type)
        {
        case kTypeStandard:
        case kTypeInteger:
            // Both bounds are inclusive, so a default equal to the minimum or the maximum passes.
            if (p.defaultValue < p.minimum || p.defaultValue > p.maximum)
                c.Fail(Param(p) + ": default " + std::to_string(p.defaultValue) +
                       " outside its range " + std::to_string(p.minimum) + ".." +
                       std::to_string(p.maximum));
            break;
        case kTypeBoolean:
        case kTypeEvent:
            // The comparison is exact: 0.5 fails, and so does 0.999.
            if (p.defaultValue != 0.0f && p.defaultValue != 1.0f)
                c.Fail(Param(p) + ": default " + std::to_string(p.defaultValue) +
                       " of a switch is neither 0 nor 1");
            break;
        case kTypeRed:
        case kTypeGreen:
        case kTypeBlue:
        case kTypeHue:
        case kTypeSaturation:
        case kTypeBrightness:
        case kTypeAlpha:
            // Colour-like types must default within 0..1, whatever range code 41 answered.
            if (p.defaultValue < 0.0f || p.defaultValue > 1.0f)
                c.Fail(Param(p) + ": colour default " + std::to_string(p.defaultValue) +
                       " outside 0..1");
            break;
        case kTypeOption:
        {
            // An empty option list ends this case before the element loops.
            if (p.elementCount == 0)
            {
                c.Fail(Param(p) + ": an option list without elements");
                break;
            }
            // Each missing name, from index 0 to elementCount-1, is reported, not only the first.
            for (std::uint32_t i = 0; i < p.elementCount; ++i)
                if (!SaneText(c.module.ElementName(p.number, i), 4096))
                    c.Fail(Param(p) + ": element " + std::to_string(i) + " has no name");
            // Values must strictly increase. Equal neighbours fail: 0, 0.5, 0.5 reports element 2.
            // The negated form also fails on NaN. Only the first disorder is reported.
            for (std::size_t i = 1; i < p.elementValues.size(); ++i)
                if (!(p.elementValues[i - 1] < p.elementValues[i]))
                {
                    c.Fail(Param(p) + ": element values not in increasing order at element " +
                           std::to_string(i));
                    break;
                }
            // The default must lie between the first and last element values; it need not equal
            // one of them.
            if (p.defaultValue < p.elementValues.front() || p.defaultValue > p.elementValues.back())
                c.Fail(Param(p) + ": default " + std::to_string(p.defaultValue) +
                       " outside the element values");
            break;
        }
        case kTypeFile:
        {
            // The answered count is trusted, but the loop stops at 1000 entries.
            const std::uint32_t extensions = c.module.FileExtensionCount(p.number);
            for (std::uint32_t i = 0; i < extensions && i < 1000; ++i)
            {
                const char* extension = c.module.FileExtension(p.number, i);
                // SaneText rejects a null pointer before the empty test reads its first byte.
                if (!SaneText(extension, 256) || !*extension)
                    c.Fail(Param(p) + ": file extension " + std::to_string(i) + " is empty");
            }
            // Asks for the index equal to the count, one past the last entry, and any non-null
            // answer fails. With a count of 0, this asks for index 0.
            if (c.module.FileExtension(p.number, extensions))
                c.Fail(Param(p) + ": code 44 answers an extension past the count");
            break;
        }
        default:
            break;
        }

        // The typed call catches an FF_FAIL answer. The raw call of the same code sees the exact
        // number, so any answer other than 0 or 1 is reported.
        const std::optional<bool> visible = c.module.ParamVisible(p.number);
        if (!visible) c.Fail(Param(p) + ": code 45 answers FF_FAIL");
        const std::uint64_t rawVisible = c.module.Call(kGetParamVisibility, p.number);
        if (rawVisible != 0 && rawVisible != 1)
            c.Fail(Param(p) + ": code 45 answers " + std::to_string(rawVisible));
        // Capped at 1000 like the file extensions. An index equal to elementCount passes, marking
        // a place after the last element.
        const std::uint32_t separators = c.module.SeparatorCount(p.number);
        for (std::uint32_t i = 0; i < separators && i < 1000; ++i)
        {
            const std::optional<std::uint32_t> at = c.module.SeparatorIndex(p.number, i);
            if (!at || *at > p.elementCount)
                c.Fail(Param(p) + ": separator " + std::to_string(i) + " outside the elements");
        }
        // Past the end of each list: a null or a failure, never a stray pointer.
        if (c.module.ElementName(p.number, p.elementCount + 3))
            c.Fail(Param(p) + ": code 35 answers a name past the element count");
    }

    // A number past the table.
    const std::uint32_t past = *count + 7;
    // past is 7 beyond the count, so it names no parameter, and any non-null name fails.
    if (c.module.ParamName(past))
        c.Fail("code 5 answers a name for a parameter that does not exist");
    // An engaged optional means code 15 answered something other than FF_FAIL.
    if (c.module.ParamType(past))
        c.Fail("code 15 answers a type for a parameter that does not exist");
}

// Each parameter name must be a GLSL identifier. It must not start with gl_, contain a double
// underscore, or equal a listed keyword.
void CheckUniformNames(CheckContext& c)
{
    // The match is exact and case-sensitive, so Texture passes while texture fails.
    static const char* const kReserved[] = {
        "attribute", "const",      "uniform",  "varying",   "layout",  "centroid", "flat",
        "smooth",    "break",      "continue", "do",        "for",     "while",    "switch",
        "case",      "default",    "if",       "else",      "in",      "out",      "inout",
        "float",     "int",        "void",     "bool",      "true",    "false",    "discard",
        "return",    "mat2",       "mat3",     "mat4",      "vec2",    "vec3",     "vec4",
        "ivec2",     "ivec3",      "ivec4",    "bvec2",     "bvec3",   "bvec4",    "uint",
        "struct",    "sampler2D",  "double",   "precision", "highp",   "mediump",  "lowp",
        "invariant", "subroutine", "patch",    "sample",    "texture", "input",    "output"};
    for (const ParamFacts& p : c.params)
    {
        // The casts keep bytes above 0x7F from reaching isalpha and isalnum as negative values. A
        // name starting with a digit, such as 2x, fails here.
        bool ok = !p.name.empty() &&
                  (std::isalpha(static_cast<unsigned char>(p.name[0])) || p.name[0] == '_');
        for (char ch : p.name)
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') ok = false;
        if (!ok)
        {
            c.Fail(Param(p) + ": not a GLSL identifier");
            // The reserved-word tests are skipped once a name is not an identifier at all.
            continue;
        }
        // rfind from position 0 tests only for the prefix. For example, gl_Size fails, my_gl_x
        // passes, and a__b fails on the double underscore.
        if (p.name.rfind("gl_", 0) == 0 || p.name.find("__") != std::string::npos)
            c.Fail(Param(p) + ": names with \"gl_\" or \"__\" are reserved in GLSL");
        for (const char* word : kReserved)
            if (p.name == word) c.Fail(Param(p) + ": a GLSL keyword");
    }
}

void CheckTextQueries(CheckContext& c)
{
    // Fill byte for the guard bytes. Any guard byte that no longer holds it means the module wrote
    // there.
    static constexpr std::uint8_t kCanary = 0xA5;
    static constexpr std::size_t kSlack = 64;
    auto probe =
        [&c](std::uint32_t code, std::uint32_t number, std::uint32_t size, std::uint64_t instance)
    {
        // The whole buffer starts as the canary, then the first size bytes are zeroed, so only the
        // 64 slack bytes keep the pattern.
        std::vector<std::uint8_t> buffer(size + kSlack, kCanary);
        std::fill(buffer.begin(), buffer.begin() + size, 0);
        TextQuery query{number, reinterpret_cast<char*>(buffer.data()), size};
        // The answer is ignored here; only writes beyond size matter.
        c.module.CallWith(code, &query, instance);
        // Returns at the first changed byte, so one overrun gives one message.
        for (std::size_t i = size; i < buffer.size(); ++i)
            if (buffer[i] != kCanary)
            {
                c.Fail("code " + std::to_string(code) + ", parameter " + std::to_string(number) +
                       ": wrote past a buffer of " + std::to_string(size) + " bytes");
                return;
            }
    };

    // The display-name query is sent with an instance handle, while the group query is always sent
    // with instance 0.
    ViewportRecord viewport{0, 0, 16, 16};
    std::unique_ptr<Instance> instance = Instance::Create(c.module, viewport);
    if (!instance) c.Fail("code 18 failed; code 51 checked without an instance");
    // Without an instance the handle is 0, so display-name probes are skipped. The null-buffer
    // test below still sends that 0.
    const std::uint64_t handle = instance ? instance->Handle() : 0;
    const std::uint32_t rows = static_cast<std::uint32_t>(c.params.size());
    // number runs up to rows inclusive, one past the last parameter. Size 0 leaves no room at all,
    // and size 1 fits only a terminator.
    for (std::uint32_t number = 0; number <= rows; ++number)
        for (std::uint32_t size : {0u, 1u, 2u, 5u, 256u})
        {
            probe(kGetParamGroup, number, size, 0);
            if (handle) probe(kGetParamDisplayName, number, size, handle);
        }

    // A null buffer with a size: a failure, not a write.
    for (std::uint32_t code : {std::uint32_t(kGetParamGroup), std::uint32_t(kGetParamDisplayName)})
    {
        // Parameter 0, no buffer and size 16: any answer except kSuccess passes.
        TextQuery query{0, nullptr, 16};
        if (c.module.CallWith(code, &query, handle) == kSuccess)
            c.Fail("code " + std::to_string(code) + " answers FF_SUCCESS for a null buffer");
    }
}

// Runs three groups. Codes taking a record get a null one, both without and with an instance.
// Instance codes get no instance. Codes outside FFGL 2 go to a live instance. Crashes in the first
// group are gathered by CheckedCall and reported last.
void CheckNullRecords(CheckContext& c)
{
    // Codes whose input is a record: a null one must be answered with a
    // failure (FF_FAIL or a null text), never read.
    const std::uint32_t recordCodes[] = {kSetParameter,
                                         kProcessOpenGL,
                                         kSetTime,
                                         kResize,
                                         kGetParameterElementName,
                                         kGetParameterElementValue,
                                         kSetParameterElementValue,
                                         kSetBeatInfo,
                                         kSetHostInfo,
                                         kGetRange,
                                         kGetThumbnail,
                                         kGetFileExtension,
                                         kGetParamEvents,
                                         kGetSeparatorElementIndex,
                                         kGetParamGroup,
                                         kGetParamDisplayName};

    // The viewport record is 0 here, and only kFail passes; unlike IsFailure, an answer of 0
    // fails.
    if (c.module.Call(kInstantiateGL, 0, 0) != kFail)
        c.Fail("code 18 with a null viewport does not answer FF_FAIL");

    ViewportRecord viewport{0, 0, 16, 16};
    std::unique_ptr<Instance> instance = Instance::Create(c.module, viewport);
    // Returning skips every later group, since the record codes and the unknown codes all use this
    // instance's handle.
    if (!instance)
    {
        c.Fail("code 18 failed for a 16x16 viewport");
        return;
    }
    std::vector<std::string> problems;
    for (std::uint32_t code : recordCodes)
        for (std::uint64_t handle : {std::uint64_t(0), instance->Handle()})
        {
            // Starts at 0, which IsFailure accepts, so a call that does not complete adds no
            // second message here.
            std::uint64_t answer = 0;
            // Each code is sent first with handle 0, then with the live instance.
            CheckedCall("code " + std::to_string(code), &problems,
                        [&] { answer = c.module.Call(code, 0, handle); });
            if (!IsFailure(answer))
                c.Fail("code " + std::to_string(code) + " with a null record" +
                       (handle ? "" : " and no instance") + " answers " + std::to_string(answer));
        }

    // Instance codes without an instance.
    const std::uint32_t instanceCodes[] = {kGetParameterDisplay, kGetParameter,   kGetInputStatus,
                                           kDeinstantiateGL,     kConnect,        kDisconnect,
                                           kSetSampleRate,       kEnablePluginCap};
    for (std::uint32_t code : instanceCodes)
    {
        // kFail and 0 both pass in general. For code 19, 0 is reported as FF_SUCCESS, so only
        // kFail passes for it.
        const std::uint64_t answer = c.module.Call(code, 0, 0);
        if (answer != kFail && answer != 0)
            c.Fail("code " + std::to_string(code) + " without an instance answers " +
                   std::to_string(answer));
        if (code == kDeinstantiateGL && answer == 0)
            c.Fail("code 19 without an instance answers FF_SUCCESS");
    }
    // Codes no FFGL 2 host sends.
    for (std::uint32_t code : {52u, 100u, 0xFFFFu})
        if (c.module.Call(code, 0, instance->Handle()) == kSuccess)
            c.Fail("unknown code " + std::to_string(code) + " answers FF_SUCCESS");

    // Crash reports from CheckedCall are added after all other failures of this check.
    for (const std::string& problem : problems) c.Fail(problem);
}

} // namespace ffglvalidate
