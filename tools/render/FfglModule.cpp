/*
 * Connects the render tool to one FFGL module and its GL instances, turning the host layer's
 * answers into ModuleInfo and ParamInfo and its failures into sentences for the user. Load and
 * Create run the module's start-up calls inside an OutputCapture. They then join what was printed
 * with the lines the module sent to LogCallback. Those lines collect in one process-wide list
 * guarded by gLogLock, and ModuleOutput drains that list through TakeModuleLogLines, so each
 * message carries only the lines logged since the last drain. On success the start-up output goes
 * to stderr; on failure it is appended to the error.
 */
#include "tools/render/FfglModule.h"

#include "platform/OutputCapture.h"

#include <cstring>
#include <mutex>

namespace ffglrender
{

namespace
{

constexpr uint64_t kFail = standin::kFail;

// A module may log from a thread of its own.
std::mutex gLogLock;

// A function-local static, so the list exists on first use whether the log callback or a drain
// reaches it first.
std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void LogCallback(const char* text)
{
    std::lock_guard<std::mutex> hold(gLogLock);
    // Capped at 1000 lines, so a module that logs every frame between drains cannot grow the list
    // without bound; later lines are dropped until TakeModuleLogLines empties it, and a null text
    // is ignored.
    if (text && LogLines().size() < 1000) LogLines().emplace_back(text);
}

std::string Text(const char* p, size_t maxLen = 4096)
{
    // FF_FAIL comes back as a "pointer" from some modules; it is no text.
    if (!p || reinterpret_cast<uintptr_t>(p) == kFail) return {};
    // Reads at most maxLen bytes, so a string without a terminator within that span comes back cut
    // at maxLen rather than read on.
    return std::string(p, strnlen(p, maxLen));
}

// Strips only trailing newlines and carriage returns, so "ok\r\n" becomes "ok" and inner line
// breaks stay.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Joins what the module printed and logged, for an error message.
std::string ModuleOutput(const std::string& printed)
{
    std::string out = Trimmed(printed);
    // Drains the shared log, so this consumes the lines; the first piece gets no leading newline
    // when nothing was printed.
    for (const std::string& l : TakeModuleLogLines()) out += (out.empty() ? "" : "\n") + Trimmed(l);
    return out;
}

void AppendModuleOutput(std::string* error, const std::string& output)
{
    // Each line of output becomes an indented line under a header, so "a\nb" appends "\nthe module
    // said:\n  a\n  b"; a trailing newline adds no empty line, because start then equals the size.
    if (!error || output.empty()) return;
    *error += "\nthe module said:";
    size_t start = 0;
    while (start < output.size())
    {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        *error += "\n  " + output.substr(start, end - start);
        start = end + 1;
    }
}

} // namespace

std::vector<std::string> TakeModuleLogLines()
{
    std::vector<std::string> lines;
    std::lock_guard<std::mutex> hold(gLogLock);
    // The swap leaves the shared list empty and hands its contents back, holding the lock only for
    // the exchange.
    lines.swap(LogLines());
    return lines;
}

std::unique_ptr<FfglModule> FfglModule::Load(const std::string& path, std::string* error)
{
    std::string why;
    auto host = standin::Module::Load(path, &why);
    if (!host)
    {
        if (error) *error = why;
        return nullptr;
    }
    // Installed before Info and Initialise, so lines logged during start-up reach the list and
    // show up in ModuleOutput.
    host->SetLogCallback(&LogCallback);

    // From here m owns the loaded module, so every early return below releases it along with m.
    std::unique_ptr<FfglModule> m(new FfglModule);
    m->module_ = std::move(host);
    m->path_ = path;

    // One capture covers both Info and Initialise; Initialise runs only when Info returned a
    // record, and otherwise init holds kFail.
    platform::OutputCapture capture;
    capture.Start();
    const standin::PluginInfoRecord* raw = m->module_->Info();
    const uint64_t init = raw ? m->module_->Initialise() : kFail;
    const std::string printed = capture.Stop();
    if (!raw)
    {
        if (error)
            *error =
                "the module " + path + " describes no plug-in (its plug-in information is empty)";
        AppendModuleOutput(error, ModuleOutput(printed));
        return nullptr;
    }
    m->info_.apiMajor = raw->apiMajor;
    m->info_.apiMinor = raw->apiMinor;
    // Bounded to the field widths of 4 and 16, so an id or name that fills its field without a
    // terminator is still read correctly.
    m->info_.id = std::string(raw->id, strnlen(raw->id, 4));
    m->info_.name = std::string(raw->name, strnlen(raw->name, 16));
    m->info_.type = raw->type;
    if (init != standin::kSuccess)
    {
        if (error) *error = "the module " + path + " failed to initialise";
        AppendModuleOutput(error, ModuleOutput(printed));
        return nullptr;
    }
    if (raw->apiMajor < 2)
    {
        if (error)
            *error = "the module " + path + " speaks FFGL " + std::to_string(raw->apiMajor) + "." +
                     std::to_string(raw->apiMinor) + "; this tool hosts FFGL 2 only";
        return nullptr;
    }
    // Anything printed while starting up is worth seeing but is no failure.
    const std::string said = ModuleOutput(printed);
    if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
    return m;
}

FfglModule::~FfglModule() = default; // the stand-in module deinitialises and unloads

std::vector<ParamInfo> FfglModule::ReadParams(const FfglInstance* instance) const
{
    std::vector<ParamInfo> params;
    const standin::Module& m = *module_;
    // Without an instance, the questions that take an instance are asked with handle 0.
    const uint64_t inst = instance ? instance->Handle() : 0;
    const auto count = m.ParamCount();
    // An empty answer to the count question gives an empty table.
    if (!count) return params;
    // A table of thousands is a broken answer, not a plug-in.
    for (uint32_t n = 0; n < *count && n < 4096; ++n)
    {
        ParamInfo p;
        p.number = n;
        p.name = Text(m.ParamName(n), 256);
        // A parameter whose type question gets no answer is treated as standard.
        p.type = m.ParamType(n).value_or(kTypeStandard);
        // Text types get a default text and every other type a float default; only one of the two
        // fields is filled.
        if (IsTextType(p.type))
            p.defaultText = Text(m.ParamDefaultText(n));
        else
            p.defaultValue = m.ParamDefault(n).value_or(0.0f);
        if (const auto range = m.Range(n))
        {
            p.minimum = range->min;
            p.maximum = range->max;
        }
        if (p.type == kTypeOption)
        {
            // An element without a value answer takes its index, so element 2 reads as 2.0f.
            const uint32_t elements = m.ElementCount(n, inst).value_or(0);
            for (uint32_t e = 0; e < elements && e < 4096; ++e)
                p.options.push_back({Text(m.ElementName(n, e, inst), 256),
                                     m.ElementValue(n, e, inst).value_or(float(e))});
        }
        if (p.type == kTypeFile)
        {
            // Only file-type parameters list extensions, at most 256 of them, each cut at 64
            // bytes.
            const uint32_t kinds = m.FileExtensionCount(n);
            for (uint32_t e = 0; e < kinds && e < 256; ++e)
                p.extensions.push_back(Text(m.FileExtension(n, e), 64));
        }
        p.group = m.ParamGroup(n).value_or("");
        if (instance) p.displayName = instance->Host().DisplayName(n).value_or("");
        if (p.displayName.empty())
        {
            // Hosts show underscores as blanks when a module sets no display name.
            p.displayName = p.name;
            // With no display name, "blur_radius" is shown as "blur radius".
            for (char& c : p.displayName)
                if (c == '_') c = ' ';
        }
        // A parameter counts as visible unless the module answers otherwise.
        p.visible = m.ParamVisible(n, inst).value_or(true);
        params.push_back(std::move(p));
    }
    return params;
}

std::unique_ptr<FfglInstance> FfglInstance::Create(const FfglModule& module, int width, int height,
                                                   std::string* error)
{
    const standin::ViewportRecord viewport{0, 0, uint32_t(width), uint32_t(height)};
    platform::OutputCapture capture;
    // The capture wraps only instance creation; said is worked out before the failure check, so
    // the log is drained on both paths.
    capture.Start();
    auto instance = standin::Instance::Create(module.Host(), viewport);
    const std::string printed = capture.Stop();
    const std::string said = ModuleOutput(printed);
    if (!instance)
    {
        if (error)
            *error = "the module " + module.Path() + " failed to create an instance at " +
                     std::to_string(width) + "x" + std::to_string(height);
        AppendModuleOutput(error, said);
        return nullptr;
    }
    if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
    std::unique_ptr<FfglInstance> inst(new FfglInstance);
    inst->instance_ = std::move(instance);
    return inst;
}

// This setter and the three after it forward to the instance and return true only for the success
// code; any other answer becomes false.
bool FfglInstance::SetFloat(uint32_t number, float value)
{
    return instance_->SetParam(number, value) == standin::kSuccess;
}

bool FfglInstance::SetText(uint32_t number, const std::string& text)
{
    return instance_->SetParamText(number, text.c_str()) == standin::kSuccess;
}

bool FfglInstance::SetTime(double seconds)
{
    return instance_->SetTime(seconds) == standin::kSuccess;
}

bool FfglInstance::SetBeat(float tempo, float barPhase)
{
    return instance_->SetBeatInfo(tempo, barPhase) == standin::kSuccess;
}

bool FfglInstance::Process(const standin::HostTexture& input, standin::HostTarget& target)
{
    // The input goes as a one-texture list into the target.
    return standin::ProcessFrame(*instance_, target, {&input}) == standin::kSuccess;
}

} // namespace ffglrender
