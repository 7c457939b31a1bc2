#include "tools/render/FfglModule.h"

#include "tools/render/OutputCapture.h"

#include <cstring>

namespace ffglrender
{

namespace
{

constexpr uint64_t kFail = 0xFFFFFFFFull;

enum : uint32_t
{
    kGetInfo = 0,
    kDeinitialise = 2,
    kGetNumParameters = 4,
    kGetParameterName = 5,
    kGetParameterDefault = 6,
    kSetParameter = 8,
    kGetParameterType = 15,
    kProcessOpenGL = 17,
    kInstantiateGL = 18,
    kDeinstantiateGL = 19,
    kSetTime = 20,
    kGetNumElements = 31,
    kInitialise = 34,
    kGetElementName = 35,
    kGetElementValue = 36,
    kSetBeatInfo = 38,
    kGetRange = 41,
    kGetVisibility = 45,
    kGetGroup = 50,
    kGetDisplayName = 51,
};

// Records as a 64-bit FFGL 2 host lays them out.
struct PluginInfoStruct
{
    uint32_t apiMajor;
    uint32_t apiMinor;
    char id[4];
    char name[16];
    uint32_t type;
};
static_assert(sizeof(PluginInfoStruct) == 32);

struct SetParameterStruct
{
    uint32_t number;
    uint64_t value;
};
static_assert(sizeof(SetParameterStruct) == 16);

struct ElementAddress
{
    uint32_t number;
    uint32_t element;
};

struct RangeQuery
{
    uint32_t number;
    float minimum;
    float maximum;
};

struct TextQuery
{
    uint32_t number;
    char* buffer;
    uint32_t size;
};
static_assert(sizeof(TextQuery) == 24);

struct BeatInfo
{
    float tempo;
    float barPhase;
};

struct ViewportStruct
{
    uint32_t x, y, width, height;
};

struct TextureStruct
{
    uint32_t width, height, hardwareWidth, hardwareHeight, handle;
};

struct ProcessOpenGLStruct
{
    uint32_t numInputTextures;
    TextureStruct** inputTextures;
    uint32_t hostFbo;
};
static_assert(sizeof(ProcessOpenGLStruct) == 24);

std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void LogCallback(const char* text)
{
    if (text && LogLines().size() < 1000) LogLines().emplace_back(text);
}

uint64_t Ptr(const void* p)
{
    return reinterpret_cast<uint64_t>(p);
}

float FloatOf(uint64_t bits)
{
    const uint32_t low = uint32_t(bits);
    float f;
    std::memcpy(&f, &low, 4);
    return f;
}

uint64_t BitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Reads a text the module returns as a pointer; null and FF_FAIL mean none.
std::string TextAt(uint64_t result, size_t maxLen = 4096)
{
    if (result == 0 || result == kFail) return {};
    const char* p = reinterpret_cast<const char*>(result);
    return std::string(p, strnlen(p, maxLen));
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Joins what the module printed and logged, for an error message.
std::string ModuleOutput(const std::string& printed)
{
    std::string out = Trimmed(printed);
    for (const std::string& l : TakeModuleLogLines()) out += (out.empty() ? "" : "\n") + Trimmed(l);
    return out;
}

void AppendModuleOutput(std::string* error, const std::string& output)
{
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
    lines.swap(LogLines());
    return lines;
}

std::unique_ptr<FfglModule> FfglModule::Load(const std::string& path, std::string* error)
{
    std::string why;
    auto lib = DynamicLibrary::Open(path, &why);
    if (!lib)
    {
        if (error) *error = "cannot load the module " + path + ": " + why;
        return nullptr;
    }
    auto mainFn = reinterpret_cast<MainFn>(lib->Symbol("plugMain"));
    if (!mainFn)
    {
        if (error)
            *error = "cannot load the module " + path +
                     ": it exports no plugMain, so it is not an FFGL plug-in";
        return nullptr;
    }
    using LogFn = void (*)(void (*)(const char*));
    if (auto setLog = reinterpret_cast<LogFn>(lib->Symbol("SetLogCallback"))) setLog(&LogCallback);

    std::unique_ptr<FfglModule> m(new FfglModule);
    m->library_ = std::move(lib);
    m->main_ = mainFn;
    m->path_ = path;

    OutputCapture capture;
    capture.Start();
    const uint64_t infoPtr = m->Call(kGetInfo, 0, 0);
    const uint64_t init = infoPtr ? m->Call(kInitialise, 0, 0) : kFail;
    const std::string printed = capture.Stop();
    if (!infoPtr || infoPtr == kFail)
    {
        if (error)
            *error = "the module " + path + " describes no plug-in (plug-in information is empty)";
        AppendModuleOutput(error, ModuleOutput(printed));
        m->main_ = nullptr; // nothing to deinitialise
        return nullptr;
    }
    PluginInfoStruct raw;
    std::memcpy(&raw, reinterpret_cast<const void*>(infoPtr), sizeof(raw));
    m->info_.apiMajor = raw.apiMajor;
    m->info_.apiMinor = raw.apiMinor;
    m->info_.id = std::string(raw.id, strnlen(raw.id, 4));
    m->info_.name = std::string(raw.name, strnlen(raw.name, 16));
    m->info_.type = raw.type;
    if (init != 0)
    {
        if (error) *error = "the module " + path + " failed to initialise";
        AppendModuleOutput(error, ModuleOutput(printed));
        return nullptr;
    }
    if (raw.apiMajor < 2)
    {
        if (error)
            *error = "the module " + path + " speaks FFGL " + std::to_string(raw.apiMajor) + "." +
                     std::to_string(raw.apiMinor) + "; this tool hosts FFGL 2 only";
        return nullptr;
    }
    // Anything printed while starting up is worth seeing but is no failure.
    const std::string said = ModuleOutput(printed);
    if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
    return m;
}

FfglModule::~FfglModule()
{
    if (main_) main_(kDeinitialise, 0, 0);
}

uint64_t FfglModule::Call(uint32_t code, uint64_t input, uint64_t instance) const
{
    return main_(code, input, instance);
}

std::vector<ParamInfo> FfglModule::ReadParams(const FfglInstance* instance) const
{
    std::vector<ParamInfo> params;
    const uint64_t count = Call(kGetNumParameters, 0, 0);
    if (count == kFail) return params;
    // A table of thousands is a broken answer, not a plug-in.
    for (uint32_t n = 0; n < count && n < 4096; ++n)
    {
        ParamInfo p;
        p.number = n;
        p.name = TextAt(Call(kGetParameterName, n, 0), 256);
        p.type = uint32_t(Call(kGetParameterType, n, 0));
        const uint64_t def = Call(kGetParameterDefault, n, 0);
        if (IsTextType(p.type))
            p.defaultText = TextAt(def);
        else if (def != kFail)
            p.defaultValue = FloatOf(def);

        RangeQuery range{n, 0.0f, 1.0f};
        if (Call(kGetRange, Ptr(&range), 0) == 0)
        {
            p.minimum = range.minimum;
            p.maximum = range.maximum;
        }
        if (p.type == kTypeOption)
        {
            const uint64_t elements = Call(kGetNumElements, n, instance ? instance->Handle() : 0);
            for (uint32_t e = 0; elements != kFail && e < elements && e < 4096; ++e)
            {
                ElementAddress addr{n, e};
                ParamOptionInfo o;
                o.label = TextAt(
                    Call(kGetElementName, Ptr(&addr), instance ? instance->Handle() : 0), 256);
                const uint64_t v =
                    Call(kGetElementValue, Ptr(&addr), instance ? instance->Handle() : 0);
                o.value = v == kFail ? float(e) : FloatOf(v);
                p.options.push_back(o);
            }
        }
        char group[256] = {};
        TextQuery gq{n, group, sizeof(group) - 1};
        if (Call(kGetGroup, Ptr(&gq), 0) == 0)
            p.group = std::string(group, strnlen(group, sizeof(group)));

        if (instance)
        {
            char display[256] = {};
            TextQuery dq{n, display, sizeof(display) - 1};
            if (Call(kGetDisplayName, Ptr(&dq), instance->Handle()) == 0)
                p.displayName = std::string(display, strnlen(display, sizeof(display)));
        }
        if (p.displayName.empty())
        {
            // Hosts show underscores as blanks when a module sets no display name.
            p.displayName = p.name;
            for (char& c : p.displayName)
                if (c == '_') c = ' ';
        }
        const uint64_t visible = Call(kGetVisibility, n, instance ? instance->Handle() : 0);
        p.visible = visible != 0;
        params.push_back(std::move(p));
    }
    return params;
}

std::unique_ptr<FfglInstance> FfglInstance::Create(const FfglModule& module, int width, int height,
                                                   std::string* error)
{
    ViewportStruct viewport{0, 0, uint32_t(width), uint32_t(height)};
    OutputCapture capture;
    capture.Start();
    const uint64_t handle = module.Call(kInstantiateGL, Ptr(&viewport), 0);
    const std::string printed = capture.Stop();
    const std::string said = ModuleOutput(printed);
    if (handle == 0 || handle == kFail)
    {
        if (error)
            *error = "the module " + module.Path() + " failed to create an instance at " +
                     std::to_string(width) + "x" + std::to_string(height);
        AppendModuleOutput(error, said);
        return nullptr;
    }
    if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
    std::unique_ptr<FfglInstance> inst(new FfglInstance);
    inst->module_ = &module;
    inst->handle_ = handle;
    return inst;
}

FfglInstance::~FfglInstance()
{
    if (handle_) module_->Call(kDeinstantiateGL, 0, handle_);
}

bool FfglInstance::SetFloat(uint32_t number, float value)
{
    SetParameterStruct s{number, BitsOf(value)};
    return module_->Call(kSetParameter, Ptr(&s), handle_) == 0;
}

bool FfglInstance::SetText(uint32_t number, const std::string& text)
{
    SetParameterStruct s{number, Ptr(text.c_str())};
    return module_->Call(kSetParameter, Ptr(&s), handle_) == 0;
}

bool FfglInstance::SetTime(double seconds)
{
    return module_->Call(kSetTime, Ptr(&seconds), handle_) == 0;
}

bool FfglInstance::SetBeat(float tempo, float barPhase)
{
    BeatInfo b{tempo, barPhase};
    return module_->Call(kSetBeatInfo, Ptr(&b), handle_) == 0;
}

bool FfglInstance::Process(uint32_t texture, int width, int height, uint32_t fbo)
{
    TextureStruct tex{uint32_t(width), uint32_t(height), uint32_t(width), uint32_t(height),
                      texture};
    TextureStruct* list[1] = {&tex};
    ProcessOpenGLStruct frame{1, list, fbo};
    return module_->Call(kProcessOpenGL, Ptr(&frame), handle_) == 0;
}

} // namespace ffglrender
