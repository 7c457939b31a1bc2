#pragma once
// The render tool's connection to one FFGL 2.x module, on the stand-in host:
// loading it, asking it the host questions (plug-in info, parameter table) in
// the shape the tool uses, and one GL instance. What the tool adds to the
// stand-in host is the user-facing part: error sentences that carry the
// module's own diagnostic lines.
//
// Thread: everything on the thread that owns the GL context, with that
// context current for Instance calls. The module outlives its instances.

#include "tools/host/HostGL.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"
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

    const standin::Module& Host() const { return *module_; }

private:
    FfglModule() = default;
    std::unique_ptr<standin::Module> module_;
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
    FfglInstance(const FfglInstance&) = delete;
    FfglInstance& operator=(const FfglInstance&) = delete;

    bool SetFloat(uint32_t number, float value);
    bool SetText(uint32_t number, const std::string& text);
    bool SetTime(double seconds);
    bool SetBeat(float tempo, float barPhase);
    // One frame of input drawn into target, the way a host sends it.
    bool Process(const standin::HostTexture& input, standin::HostTarget& target);
    uint64_t Handle() const { return instance_->Handle(); }
    const standin::Instance& Host() const { return *instance_; }

private:
    FfglInstance() = default;
    std::unique_ptr<standin::Instance> instance_;
};

// Lines the module sent to the host's log callback since the last call;
// empties the list.
std::vector<std::string> TakeModuleLogLines();

} // namespace ffglrender
