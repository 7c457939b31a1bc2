#pragma once
// The module the preview shows and the values its controls hold: loading,
// one instance at the render size, setting and resetting parameters, presets,
// and hot reload. Values live here, by parameter, so they survive a new
// instance (a render size change) and a new build of the module.
//
// A module is always loaded from a private copy of its file: a build that
// rewrites the file in place would otherwise change code the process is
// running. The copies are removed when their module is unloaded.
//
// Thread: the window's GL thread, with its context current. Instances and
// modules are released on it, the instance before its module.

#include "tools/render/FfglModule.h"
#include "tools/render/ParamInfo.h"
#include "tools/render/Preset.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ffglpreview
{

struct ParamState
{
    ffglrender::ParamInfo info;
    float number = 0.0f; // numeric rows, in the units the module's range gives
    std::string text;    // text and file rows
    bool eventPending = false;
};

class ModuleSlot
{
public:
    ModuleSlot() = default;
    ~ModuleSlot();
    ModuleSlot(const ModuleSlot&) = delete;
    ModuleSlot& operator=(const ModuleSlot&) = delete;

    // Loads the module at path and instantiates it at width x height. Values
    // held for any module loaded before are carried over by parameter name
    // (the latest value of each name). On failure the module
    // already loaded (if any) stays, and *error says why; when none had loaded,
    // the file is still watched, so the build that fixes it loads by itself.
    bool Load(const std::string& path, int width, int height, std::string* error);
    // A new instance at a new render size, values re-applied.
    bool Resize(int width, int height, std::string* error);
    // Polled once a frame: when the module file has changed and settled,
    // loads the new build. Answers true when it tried, with a sentence in
    // *message (success or why it failed; the old module keeps running).
    bool PollReload(std::string* message, bool* ok);

    // Releases the instance and the module (with the context current).
    void Release() { Unload(); }

    bool Loaded() const { return instance_ != nullptr; }
    const std::string& Path() const { return path_; }
    const ffglrender::ModuleInfo& Info() const { return module_->Info(); }
    ffglrender::FfglInstance* Instance() { return instance_.get(); }
    std::vector<ParamState>& Params() { return params_; }
    const std::vector<ParamState>& Params() const { return params_; }

    void SetNumber(size_t index, float value);
    void SetText(size_t index, const std::string& text);
    void Fire(size_t index); // an event: on for one frame
    void Reset(size_t index);
    void ResetAll();
    // The module's own text for the value (code 7), or empty.
    std::string DisplayText(size_t index) const;
    // After each frame: events go back to off.
    void AfterFrame();

    // "Name=Value" as --param takes it. Applies what it can; false with every
    // problem in *error. Before any module has loaded the values are kept and
    // applied by the first Load that succeeds (its *error then tells what did
    // not fit, though it answers true).
    bool Assign(const std::vector<std::string>& assignments, std::string* error);
    ffglrender::Preset MakePreset() const;
    bool ApplyPreset(const ffglrender::Preset& preset, std::string* error);

private:
    void ApplyValue(const ParamState& p);
    void Unload();
    // Files the values held now under their parameters' names.
    void Remember();

    std::unique_ptr<ffglrender::FfglModule> module_;
    std::unique_ptr<ffglrender::FfglInstance> instance_;
    std::string path_, copyPath_;
    std::vector<ParamState> params_;
    // Every value held, by parameter name, across all builds loaded so far:
    // a build that lacks a parameter (another module written over the file,
    // a half-finished edit) does not lose its value for the builds after it.
    std::map<std::string, ParamState> kept_;
    std::vector<std::string> pending_;
    int width_ = 0, height_ = 0;
    int64_t stamp_ = 0, seenStamp_ = 0;
    int settleFrames_ = 0;
};

// Text for a float in a preset or a message: "40", "0.25".
std::string NumberText(float value);

} // namespace ffglpreview
