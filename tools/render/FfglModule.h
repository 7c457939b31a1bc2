#pragma once
// The render tool's connection to one FFGL 2.x module: loading it, asking it
// the host questions (plug-in info, parameter table), and one GL instance
// with typed calls for what a render needs.
//
// Thread: everything on the thread that owns the GL context, with that
// context current for Instance calls. The module outlives its instances.

#include "tools/render/DynamicLibrary.h"
#include "tools/render/ParamInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ffglrender
{

struct ModuleInfo
{
    std::string id;   // four characters
    std::string name; // up to 16 characters
    uint32_t apiMajor = 0, apiMinor = 0;
    uint32_t type = 0; // 0 effect, 1 source, 2 mixer
};

class FfglInstance;

class FfglModule
{
public:
    // Opens the file, finds plugMain, reads the plug-in information and runs
    // the initialise call. On failure null, with the reason and anything the
    // module printed in *error.
    static std::unique_ptr<FfglModule> Load(const std::string& path, std::string* error);
    ~FfglModule(); // deinitialise, then unload
    FfglModule(const FfglModule&) = delete;
    FfglModule& operator=(const FfglModule&) = delete;

    const ModuleInfo& Info() const { return info_; }
    const std::string& Path() const { return path_; }

    // The parameter table. Display names come from the instance when given
    // (code 51 is an instance question), else from the names.
    std::vector<ParamInfo> ReadParams(const FfglInstance* instance = nullptr) const;

    uint64_t Call(uint32_t code, uint64_t input, uint64_t instance) const;

private:
    FfglModule() = default;
    using MainFn = uint64_t (*)(uint32_t, uint64_t, uint64_t);
    std::unique_ptr<DynamicLibrary> library_;
    MainFn main_ = nullptr;
    ModuleInfo info_;
    std::string path_;
};

class FfglInstance
{
public:
    // Instantiates with a viewport of width x height (code 18). On failure
    // null, with the module's own output in *error.
    static std::unique_ptr<FfglInstance> Create(const FfglModule& module, int width, int height,
                                                std::string* error);
    ~FfglInstance(); // deinstantiate (code 19)
    FfglInstance(const FfglInstance&) = delete;
    FfglInstance& operator=(const FfglInstance&) = delete;

    bool SetFloat(uint32_t number, float value);
    bool SetText(uint32_t number, const std::string& text);
    bool SetTime(double seconds);
    bool SetBeat(float tempo, float barPhase);
    // One frame: the input texture of width x height, drawn into fbo, which
    // the caller has bound with its viewport set.
    bool Process(uint32_t texture, int width, int height, uint32_t fbo);
    uint64_t Handle() const { return handle_; }

private:
    FfglInstance() = default;
    const FfglModule* module_ = nullptr;
    uint64_t handle_ = 0;
};

// Lines the module sent to the host's log callback since the last call;
// empties the list.
std::vector<std::string> TakeModuleLogLines();

} // namespace ffglrender
