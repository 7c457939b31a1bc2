#pragma once
// standin::Module — an FFGL 2.x plug-in module as a host sees it.
//
// Loads any FFGL 2.x module from a path (dlopen), resolves its two exports
// (plugMain, SetLogCallback) and offers one typed call per plug-in-level
// function code. Per-instance codes live on standin::Instance
// (tools/host/Instance.h).
//
// Conventions of the wrappers:
// - Calls that can fail answer std::optional (empty on the plug-in's failure
//   value) or a raw pointer (null on failure); Call() gives the raw 64-bit
//   answer of any code for tests of exact return values.
// - Text pointers point into the plug-in's memory and stay valid as the
//   plug-in's contract says (while the prototype or the instance lives).
// - `instance` arguments are Instance::Handle() values, or 0 for the
//   prototype's table.
//
// Threads: like a host, call from one thread. Codes that touch GL (17, 18,
// 19, 23) need a current context (see tools/host/EglContext.h).
//
// Lifetime: destroy every Instance before its Module. Destruction sends code 2
// (deinitialise). The library itself stays mapped until the process ends, as
// in most hosts, so loading the same path again finds its process-wide state
// (loaded GL entry points, program cache) as it was left.

#include "tools/host/FFGLRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace standin
{

using LogCallback = void (*)(const char* text);
using PlugMainFn = std::uint64_t (*)(std::uint32_t code, std::uint64_t input,
                                     std::uint64_t instance);
using SetLogCallbackFn = void (*)(LogCallback callback);

struct ParamRange
{
    float min = 0.0f;
    float max = 0.0f;
};

class Module
{
public:
    // Loads the module at path; a name without a folder is the file of that
    // name in the current folder, never one the system's loader would find
    // elsewhere. On failure answers null and writes a sentence
    // saying what went wrong (file missing, not a loadable library, an export
    // missing) into *error when given.
    static std::unique_ptr<Module> Load(const std::string& path, std::string* error = nullptr);
    // Wraps entry points already in this process (tests that link the plug-in
    // code directly). setLog may be null.
    static std::unique_ptr<Module> FromEntryPoints(PlugMainFn plugMain,
                                                   SetLogCallbackFn setLog = nullptr);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& Path() const { return path_; }

    // ---- Raw access
    std::uint64_t Call(std::uint32_t code, std::uint64_t input = 0,
                       std::uint64_t instance = 0) const;
    template <class T>
    std::uint64_t CallWith(std::uint32_t code, T* record, std::uint64_t instance = 0) const
    {
        return Call(code, reinterpret_cast<std::uintptr_t>(record), instance);
    }
    void SetLogCallback(LogCallback callback) const;

    // ---- Plug-in level codes
    const PluginInfoRecord* Info() const;                 // 0
    const PluginExtendedInfoRecord* ExtendedInfo() const; // 13
    std::uint64_t Initialise() const;                     // 34
    std::uint64_t Deinitialise() const;                   // 2
    std::optional<std::uint32_t> ParamCount() const;      // 4
    const char* ParamName(std::uint32_t number) const;    // 5
    // Code 6 read as a float (numeric parameters) or as a text (text, file).
    std::optional<float> ParamDefault(std::uint32_t number) const;
    const char* ParamDefaultText(std::uint32_t number) const;
    std::optional<std::uint32_t> ParamType(std::uint32_t number) const;         // 15
    std::optional<std::uint32_t> ParamUsage(std::uint32_t number) const;        // 32
    std::uint64_t Capability(std::uint32_t capability) const;                   // 10 (raw)
    const char* ShortName() const;                                              // 33
    std::optional<ParamRange> Range(std::uint32_t number) const;                // 41
    std::uint64_t Thumbnail(ThumbnailRecord& query) const;                      // 42 (raw)
    std::uint32_t FileExtensionCount(std::uint32_t number) const;               // 43
    const char* FileExtension(std::uint32_t number, std::uint32_t index) const; // 44
    std::uint32_t SeparatorCount(std::uint32_t number) const;                   // 47
    std::optional<std::uint32_t> SeparatorIndex(std::uint32_t number,
                                                std::uint32_t index) const; // 48
    // Code 50 into a zeroed buffer of bufferSize bytes; empty on failure.
    std::optional<std::string> ParamGroup(std::uint32_t number,
                                          std::uint32_t bufferSize = 256) const;

    // ---- Element and visibility queries (instance table when instance != 0)
    std::optional<std::uint32_t> ElementCount(std::uint32_t number,
                                              std::uint64_t instance = 0) const; // 31
    const char* ElementName(std::uint32_t number, std::uint32_t index,
                            std::uint64_t instance = 0) const; // 35
    std::optional<float> ElementValue(std::uint32_t number, std::uint32_t index,
                                      std::uint64_t instance = 0) const; // 36
    std::optional<bool> ParamVisible(std::uint32_t number,
                                     std::uint64_t instance = 0) const; // 45

private:
    Module() = default;
    void* library_ = nullptr;
    PlugMainFn plugMain_ = nullptr;
    SetLogCallbackFn setLog_ = nullptr;
    std::string path_;
};

// Helpers for the 64-bit answers.
float FloatFromResult(std::uint64_t result);
std::uint64_t ResultFromFloat(float value);
// An answer that should be a pointer (a record or a text). FF_FAIL, which some
// modules answer instead of null, and any value in the first 64 KiB, where no
// record can live, read as null, so that a bad answer is reported and never
// followed.
inline bool IsPointerResult(std::uint64_t result)
{
    return result != kFail && result >= 0x10000u;
}
inline const void* PointerFromResult(std::uint64_t result)
{
    if (!IsPointerResult(result)) return nullptr;
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(result));
}
inline const char* TextFromResult(std::uint64_t result)
{
    return static_cast<const char*>(PointerFromResult(result));
}

} // namespace standin
