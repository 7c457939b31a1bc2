/*
 * Loads a plug-in library, or wraps entry points already in the process, and sends module-level
 * function codes to plugMain through Call. Load checks that the file exists, opens it, and
 * requires both the plugMain and SetLogCallback exports before it builds a Module. The destructor
 * sends deinitialise and only then closes the library. Query wrappers turn raw 64-bit answers into
 * floats, 32-bit counts, pointers or text, and where an answer can fail they map kFail to an empty
 * optional. FloatFromResult and ResultFromFloat are the bit conversions that Instance also relies
 * on.
 */
#include "tools/host/Module.h"

#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"

#include <cstring>
#include <filesystem>
#include <vector>

namespace standin
{
namespace
{

void SetError(std::string* error, std::string text)
{
    // The error out-parameter is optional; a caller that passes null gets only the null return.
    if (error) *error = std::move(text);
}

} // namespace

float FloatFromResult(std::uint64_t result)
{
    // Only the low 32 bits carry the float, and the upper bits are dropped; memcpy reinterprets
    // the bits without breaking aliasing rules.
    const std::uint32_t bits = static_cast<std::uint32_t>(result);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::uint64_t ResultFromFloat(float value)
{
    std::uint32_t bits = 0;
    // The upper 32 bits of the result are always zero; for example, -2.0f becomes 0xC0000000.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

std::unique_ptr<Module> Module::Load(const std::string& path, std::string* error)
{
    std::error_code ec;
    // With the error_code overload, a failure to inspect the path makes exists answer false, so it
    // is reported as no such file.
    if (!std::filesystem::exists(platform::PathFromUtf8(path), ec))
    {
        SetError(error, "cannot load FFGL module \"" + path + "\": no such file");
        return nullptr;
    }
    // A name without a folder is a file in the current folder, as for any
    // other file a user names; the system's loader would look for it only
    // in its library folders. (A name that is no file here was refused
    // above, so the loader's search never picks some other library.)
    const std::filesystem::path given = platform::PathFromUtf8(path);
    // For example, "fx.so" is opened as "./fx.so", while "lib/fx.so" and an absolute path are
    // opened unchanged.
    const std::string openAs = given.has_parent_path() || given.is_absolute()
                                   ? path
                                   : platform::Utf8FromPath(std::filesystem::path(".") / given);
    std::string why;
    void* library = platform::OpenLibrary(openAs, &why);
    if (!library)
    {
        SetError(error, "cannot load FFGL module \"" + path + "\": " + why);
        return nullptr;
    }
    auto plugMain = reinterpret_cast<PlugMainFn>(platform::LibrarySymbol(library, "plugMain"));
    auto setLog =
        reinterpret_cast<SetLogCallbackFn>(platform::LibrarySymbol(library, "SetLogCallback"));
    // Both exports are required. When plugMain is missing, the message names it even if
    // SetLogCallback is missing too.
    if (!plugMain || !setLog)
    {
        SetError(error, "\"" + path + "\" is not an FFGL 2 module: it does not export " +
                            (plugMain ? "SetLogCallback" : "plugMain"));
        // The library is closed here so that a refused module leaves nothing open.
        platform::CloseLibrary(library);
        return nullptr;
    }
    std::unique_ptr<Module> module(new Module());
    module->library_ = library;
    module->plugMain_ = plugMain;
    module->setLog_ = setLog;
    module->path_ = path;
    return module;
}

std::unique_ptr<Module> Module::FromEntryPoints(PlugMainFn plugMain, SetLogCallbackFn setLog)
{
    // setLog may be null here, in which case SetLogCallback does nothing; library_ stays null, so
    // the destructor closes nothing.
    if (!plugMain) return nullptr;
    std::unique_ptr<Module> module(new Module());
    module->plugMain_ = plugMain;
    module->setLog_ = setLog;
    module->path_ = "(in process)";
    return module;
}

Module::~Module()
{
    // A host deinitialises before it unloads; a plug-in that was never
    // initialised just answers.
    if (plugMain_) plugMain_(kDeinitialise, 0, 0);
    // The library is closed only after the deinitialise call, because plugMain_ points into it.
    if (library_) platform::CloseLibrary(library_);
}

std::uint64_t Module::Call(std::uint32_t code, std::uint64_t input, std::uint64_t instance) const
{
    return plugMain_(code, input, instance);
}

void Module::SetLogCallback(LogCallback callback) const
{
    if (setLog_) setLog_(callback);
}

const PluginInfoRecord* Module::Info() const
{
    // There is no kFail check here; the raw answer is turned straight into a pointer.
    return static_cast<const PluginInfoRecord*>(PointerFromResult(Call(kGetInfo)));
}

const PluginExtendedInfoRecord* Module::ExtendedInfo() const
{
    return static_cast<const PluginExtendedInfoRecord*>(PointerFromResult(Call(kGetExtendedInfo)));
}

std::uint64_t Module::Initialise() const
{
    return Call(kInitialise);
}
std::uint64_t Module::Deinitialise() const
{
    return Call(kDeinitialise);
}

std::optional<std::uint32_t> Module::ParamCount() const
{
    const std::uint64_t result = Call(kGetNumParameters);
    if (result == kFail) return std::nullopt;
    // The count is truncated to 32 bits.
    return static_cast<std::uint32_t>(result);
}

const char* Module::ParamName(std::uint32_t number) const
{
    // Unlike ParamDefaultText, there is no kFail check; the answer goes straight to
    // TextFromResult.
    return TextFromResult(Call(kGetParameterName, number));
}

std::optional<float> Module::ParamDefault(std::uint32_t number) const
{
    const std::uint64_t result = Call(kGetParameterDefault, number);
    if (result == kFail) return std::nullopt;
    return FloatFromResult(result);
}

const char* Module::ParamDefaultText(std::uint32_t number) const
{
    // This sends the same code as ParamDefault, but the answer is read as a text pointer instead
    // of float bits.
    const std::uint64_t result = Call(kGetParameterDefault, number);
    return result == kFail ? nullptr : TextFromResult(result);
}

std::optional<std::uint32_t> Module::ParamType(std::uint32_t number) const
{
    const std::uint64_t result = Call(kGetParameterType, number);
    if (result == kFail) return std::nullopt;
    return static_cast<std::uint32_t>(result);
}

std::optional<std::uint32_t> Module::ParamUsage(std::uint32_t number) const
{
    const std::uint64_t result = Call(kGetParameterUsage, number);
    if (result == kFail) return std::nullopt;
    return static_cast<std::uint32_t>(result);
}

std::uint64_t Module::Capability(std::uint32_t capability) const
{
    return Call(kGetPluginCaps, capability);
}

const char* Module::ShortName() const
{
    return TextFromResult(Call(kGetShortName));
}

std::optional<ParamRange> Module::Range(std::uint32_t number) const
{
    RangeRecord query{number, 0.0f, 0.0f};
    // The range counts only when the code answers kSuccess; the plug-in fills min and max in the
    // query.
    if (CallWith(kGetRange, &query) != kSuccess) return std::nullopt;
    return ParamRange{query.min, query.max};
}

std::uint64_t Module::Thumbnail(ThumbnailRecord& query) const
{
    return CallWith(kGetThumbnail, &query);
}

std::uint32_t Module::FileExtensionCount(std::uint32_t number) const
{
    // The raw answer is truncated to 32 bits without a kFail check, as it also is in
    // SeparatorCount.
    return static_cast<std::uint32_t>(Call(kGetNumFileExtensions, number));
}

const char* Module::FileExtension(std::uint32_t number, std::uint32_t index) const
{
    ElementRecord query{number, index};
    return TextFromResult(CallWith(kGetFileExtension, &query));
}

std::uint32_t Module::SeparatorCount(std::uint32_t number) const
{
    return static_cast<std::uint32_t>(Call(kGetNumElementSeparators, number));
}

std::optional<std::uint32_t> Module::SeparatorIndex(std::uint32_t number, std::uint32_t index) const
{
    ElementRecord query{number, index};
    const std::uint64_t result = CallWith(kGetSeparatorElementIndex, &query);
    if (result == kFail) return std::nullopt;
    return static_cast<std::uint32_t>(result);
}

std::optional<std::string> Module::ParamGroup(std::uint32_t number, std::uint32_t bufferSize) const
{
    // One byte beyond bufferSize stays zero, so the string is always terminated.
    std::vector<char> buffer(bufferSize + 1, '\0');
    TextQuery query{number, buffer.data(), bufferSize};
    if (CallWith(kGetParamGroup, &query) != kSuccess) return std::nullopt;
    return std::string(buffer.data());
}

std::optional<std::uint32_t> Module::ElementCount(std::uint32_t number,
                                                  std::uint64_t instance) const
{
    // The instance handle is forwarded to plugMain as given, because element counts can differ
    // from one instance to another.
    const std::uint64_t result = Call(kGetNumParameterElements, number, instance);
    if (result == kFail) return std::nullopt;
    return static_cast<std::uint32_t>(result);
}

const char* Module::ElementName(std::uint32_t number, std::uint32_t index,
                                std::uint64_t instance) const
{
    ElementRecord query{number, index};
    return TextFromResult(CallWith(kGetParameterElementName, &query, instance));
}

std::optional<float> Module::ElementValue(std::uint32_t number, std::uint32_t index,
                                          std::uint64_t instance) const
{
    ElementRecord query{number, index};
    const std::uint64_t result = CallWith(kGetParameterElementValue, &query, instance);
    if (result == kFail) return std::nullopt;
    return FloatFromResult(result);
}

std::optional<bool> Module::ParamVisible(std::uint32_t number, std::uint64_t instance) const
{
    const std::uint64_t result = Call(kGetParamVisibility, number, instance);
    if (result == kFail) return std::nullopt;
    // Any answer other than kFail and zero counts as visible.
    return result != 0;
}

} // namespace standin
