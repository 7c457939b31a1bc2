/*
 * Loads a module from a private temporary copy, holds its instance and its parameter values, and
 * hot-reloads it when the file changes. Load copies the file, creates the module and an instance,
 * and builds fresh ParamStates that take remembered values from kept_ by name. Only then does it
 * unload the old pair and apply every value. PollReload watches the file stamp and calls Load once
 * a new stamp has held for kSettleFrames polls. Assign parses NAME=VALUE text into SetNumber or
 * SetText, queuing it in pending_ until an instance exists, and presets pass through Assign too.
 */
#include "tools/preview/ModuleSlot.h"

#include "platform/FileStamp.h"
#include "tools/render/ParamMatch.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace ffglpreview
{

namespace fs = std::filesystem;
using namespace ffglrender;

namespace
{

// A build writes its output over a moment; a file is loaded once its stamp
// has held still for this many frames.
constexpr int kSettleFrames = 8;

fs::path CopyFolder()
{
    // The lambda runs on the first call only, so every copy and removal in the process uses this
    // one folder.
    static const fs::path folder = []
    {
        std::random_device rd;
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        // When no temp directory is known, the current directory becomes the base.
        if (ec) base = ".";
        return base / ("ffglpreview-" + std::to_string(rd()) + std::to_string(rd()));
    }();
    return folder;
}

// A private copy of the module file, so that the loader never maps a file a
// build is rewriting, and a new build gets a name the loader has not seen.
std::string PrivateCopy(const std::string& path, std::string* error)
{
    // Each copy gets a fresh number, so loading fx.so twice gives 1-fx.so and then 2-fx.so.
    static std::atomic<int> counter{0};
    std::error_code ec;
    fs::create_directories(CopyFolder(), ec);
    const fs::path copy =
        CopyFolder() / (std::to_string(++counter) + "-" + fs::path(path).filename().string());
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec);
    if (ec)
    {
        *error = "cannot load the module " + path + ": " + ec.message();
        return {};
    }
    return copy.string();
}

void RemoveCopy(const std::string& copy)
{
    if (copy.empty()) return;
    std::error_code ec;
    fs::remove(copy, ec);
    // The folder goes once its last copy is gone; the error_code form of is_empty answers false on
    // failure, so the folder then stays.
    if (fs::is_empty(CopyFolder(), ec)) fs::remove(CopyFolder(), ec);
}

bool SameKind(uint32_t a, uint32_t b)
{
    // Any two types IsTextType accepts count as one kind; every other type must match exactly for
    // a value to carry over.
    return a == b || (IsTextType(a) && IsTextType(b));
}

void ToDefault(ParamState* p)
{
    p->number = p->info.defaultValue;
    p->text = p->info.defaultText;
    // A reset also cancels an event that is waiting to be switched off.
    p->eventPending = false;
}

} // namespace

std::string NumberText(float value)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.9g", double(value));
    return buf;
}

ModuleSlot::~ModuleSlot()
{
    Unload();
}

void ModuleSlot::Unload()
{
    instance_.reset();
    module_.reset();
    RemoveCopy(copyPath_);
    copyPath_.clear();
}

void ModuleSlot::Remember()
{
    // Writes by name, so each name holds its latest value and names this build lacks keep theirs
    // from earlier builds.
    for (const ParamState& p : params_) kept_[p.info.name] = p;
}

bool ModuleSlot::Load(const std::string& path, int width, int height, std::string* error)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
    {
        *error = "cannot load the module " + path + ": no such file";
        return false;
    }
    // The stamp is read before copying, so a write that lands during the copy leaves stamp_ behind
    // the file, and PollReload loads again.
    const int64_t stamp = platform::FileStamp(path);
    const std::string copy = PrivateCopy(path, error);
    if (copy.empty()) return false;
    std::string why;
    auto module = FfglModule::Load(copy, &why);
    std::unique_ptr<FfglInstance> instance;
    if (module) instance = FfglInstance::Create(*module, width, height, &why);
    if (!instance)
    {
        // The message names the private copy; people know the file by its own name.
        for (size_t at; (at = why.find(copy)) != std::string::npos;)
            why.replace(at, copy.size(), path);
        *error = why.empty() ? "cannot load the module " + path : why;
        // The failed instance goes before its module, then the copy is deleted; module_ and
        // instance_ are untouched.
        instance.reset();
        module.reset();
        RemoveCopy(copy);
        if (!module_)
        {
            // Nothing runs yet: watch the file anyway, so that the build
            // that fixes it is loaded as soon as it lands.
            path_ = path;
            width_ = width;
            height_ = height;
            // Both stamps equal means PollReload waits for the file to change from this version.
            stamp_ = seenStamp_ = stamp;
            settleFrames_ = 0;
        }
        return false;
    }
    instance->Host().SetHostInfo("ffglpreview", "1.0");

    // Filing the current build's values first lets the lookup below find them.
    Remember();
    std::vector<ParamState> params;
    for (ParamInfo& info : module->ReadParams(instance.get()))
    {
        ParamState p;
        p.info = std::move(info);
        ToDefault(&p);
        // A value set before the reload carries over to the same parameter
        // of the new build, also when builds in between lacked it.
        const auto kept = kept_.find(p.info.name);
        // A float Speed held at 2.5 carries over when the new build still has a float Speed; if it
        // became an option, the default stays.
        if (kept != kept_.end() && SameKind(kept->second.info.type, p.info.type))
        {
            p.number = kept->second.number;
            p.text = kept->second.text;
        }
        params.push_back(std::move(p));
    }

    // The old instance goes before its module, and both before the new one
    // takes over their place.
    Unload();
    module_ = std::move(module);
    instance_ = std::move(instance);
    copyPath_ = copy;
    path_ = path;
    params_ = std::move(params);
    width_ = width;
    height_ = height;
    stamp_ = seenStamp_ = stamp;
    settleFrames_ = 0;
    // Every value, defaults included, is pushed to the new instance so that it and params_ agree.
    for (const ParamState& p : params_) ApplyValue(p);
    if (!pending_.empty())
    {
        // Values given before any build loaded; *error carries what did not fit.
        const std::vector<std::string> pending = std::move(pending_);
        // A moved-from vector is valid but unspecified, so clear makes pending_ surely empty.
        pending_.clear();
        std::string problems;
        // Load still answers true; *error then only reports the values that did not fit.
        if (!Assign(pending, &problems)) *error = problems;
    }
    return true;
}

bool ModuleSlot::Resize(int width, int height, std::string* error)
{
    if (!module_) return false;
    auto instance = FfglInstance::Create(*module_, width, height, error);
    // On failure the old instance and width_ and height_ stay, so the module keeps running at the
    // old size.
    if (!instance) return false;
    instance->Host().SetHostInfo("ffglpreview", "1.0");
    // The old instance is destroyed by this assignment, after the new one already exists.
    instance_ = std::move(instance);
    width_ = width;
    height_ = height;
    for (const ParamState& p : params_) ApplyValue(p);
    return true;
}

bool ModuleSlot::PollReload(std::string* message, bool* ok)
{
    // path_ stays empty until a Load has recorded a file to watch.
    if (path_.empty()) return false;
    const int64_t now = platform::FileStamp(path_);
    if (now == stamp_ || now == 0)
    {
        // Unchanged, or gone for a moment in the middle of a build.
        settleFrames_ = 0;
        seenStamp_ = stamp_;
        return false;
    }
    // A new stamp restarts the count, and only an unchanged new stamp counts up. With stamp B
    // first seen on one poll, the load runs on the ninth poll that sees B.
    if (now != seenStamp_)
    {
        seenStamp_ = now;
        settleFrames_ = 0;
        return false;
    }
    if (++settleFrames_ < kSettleFrames) return false;
    stamp_ = now; // tried once per version of the file
    std::string why;
    *ok = Load(path_, width_, height_, &why);
    if (*ok)
        *message = "reloaded " + path_ + " (" + std::to_string(params_.size()) +
                   " parameters, values kept)";
    else if (module_)
        *message =
            "the new build of " + path_ + " did not load; the previous one keeps running: " + why;
    else
        *message = "the module " + path_ + " still does not load: " + why;
    // On success why carries any pending values that did not fit.
    if (*ok && !why.empty()) *message += "; " + why;
    return true;
}

void ModuleSlot::ApplyValue(const ParamState& p)
{
    // Events have no held value; Fire and AfterFrame drive them directly.
    if (!instance_ || p.info.type == kTypeEvent) return;
    if (IsTextType(p.info.type))
        instance_->SetText(p.info.number, p.text);
    else
        instance_->SetFloat(p.info.number, p.number);
}

void ModuleSlot::SetNumber(size_t index, float value)
{
    // index must be below params_.size(); it is not checked.
    ParamState& p = params_[index];
    p.number = value;
    ApplyValue(p);
}

void ModuleSlot::SetText(size_t index, const std::string& text)
{
    ParamState& p = params_[index];
    p.text = text;
    ApplyValue(p);
}

void ModuleSlot::Fire(size_t index)
{
    ParamState& p = params_[index];
    if (instance_) instance_->SetFloat(p.info.number, 1.0f);
    // The flag is set even without an instance, and AfterFrame clears it after the next frame, so
    // an event is on for one frame.
    p.eventPending = true;
}

void ModuleSlot::AfterFrame()
{
    for (ParamState& p : params_)
    {
        if (!p.eventPending) continue;
        p.eventPending = false;
        if (instance_) instance_->SetFloat(p.info.number, 0.0f);
    }
}

void ModuleSlot::Reset(size_t index)
{
    ToDefault(&params_[index]);
    ApplyValue(params_[index]);
}

void ModuleSlot::ResetAll()
{
    for (size_t i = 0; i < params_.size(); ++i) Reset(i);
}

std::string ModuleSlot::DisplayText(size_t index) const
{
    if (!instance_) return {};
    const char* text = instance_->Host().Display(params_[index].info.number);
    if (!text) return {};
    // At most 64 characters of the module's text are read.
    return std::string(text, strnlen(text, 64));
}

bool ModuleSlot::Assign(const std::vector<std::string>& assignments, std::string* error)
{
    if (!instance_)
    {
        // Kept for the first build that loads.
        pending_.insert(pending_.end(), assignments.begin(), assignments.end());
        // Nothing has failed yet, so the caller gets an empty error.
        error->clear();
        return true;
    }
    // FindParam and ParseParamValue work on ParamInfo, so the infos are copied out once.
    std::vector<ParamInfo> infos;
    for (const ParamState& p : params_) infos.push_back(p.info);
    std::string problems;
    for (const std::string& text : assignments)
    {
        ParamAssignment a;
        if (!SplitAssignment(text, &a))
        {
            // Problems are joined with "; ", so two bad entries read as one sentence listing both.
            problems += (problems.empty() ? "" : "; ") + ("\"" + text + "\" is not NAME=VALUE");
            continue;
        }
        const int index = FindParam(infos, a.name);
        if (index < 0)
        {
            problems +=
                (problems.empty() ? "" : "; ") + ("the module has no parameter \"" + a.name + "\"");
            continue;
        }
        ParamValue v;
        std::string why;
        if (!ParseParamValue(infos[size_t(index)], a.value, &v, &why))
        {
            problems += (problems.empty() ? "" : "; ") + why;
            continue;
        }
        if (v.isText)
            SetText(size_t(index), v.text);
        else
            SetNumber(size_t(index), v.number);
    }
    *error = problems;
    // True only when every entry applied; earlier good entries stay applied even when later ones
    // fail.
    return problems.empty();
}

Preset ModuleSlot::MakePreset() const
{
    Preset preset;
    if (module_)
    {
        preset.moduleId = module_->Info().id;
        preset.moduleName = module_->Info().name;
    }
    for (const ParamState& p : params_)
    {
        const uint32_t type = p.info.type;
        // Events are left out because they hold no lasting value.
        if (type == kTypeEvent) continue;
        std::string value;
        if (IsTextType(type))
            value = p.text;
        else if (type == kTypeBoolean)
            value = p.number != 0.0f ? "on" : "off";
        else if (type == kTypeOption)
        {
            value = NumberText(p.number);
            // The label replaces the number only on an exact value match; with no match the number
            // text stays, and when several options match, the last one wins.
            for (const ParamOptionInfo& o : p.info.options)
                if (o.value == p.number) value = o.label;
        }
        else
        {
            value = NumberText(p.number);
            // numbers records which entries are plain numbers, as opposed to labels, switches or
            // text.
            preset.numbers.insert(p.info.name);
        }
        preset.values.emplace_back(p.info.name, value);
    }
    return preset;
}

bool ModuleSlot::ApplyPreset(const Preset& preset, std::string* error)
{
    std::vector<std::string> assignments;
    // Rebuilding NAME=VALUE text sends a preset down the same parsing and reporting path as
    // --param.
    for (const auto& [name, value] : preset.values) assignments.push_back(name + "=" + value);
    return Assign(assignments, error);
}

} // namespace ffglpreview
