/*
 * Implements the plug-in base. Parameters get host table rows as they are added. The fragment text
 * is assembled from a common header, the uniform declarations an UploadPlan derives from the
 * parameter list, the included snippets and the class's code. Each frame advances the clock,
 * copies FFT bins from the table, sends uniforms and resets triggers around Update and Render. The
 * plan is made at InitGL, and uniform locations are cached per program and build, so only a
 * rebuilt program is looked up again.
 */
#include "framework/Plugin.h"

#include "framework/ParamFile.h"
#include "framework/ParamRange.h"
#include "framework/Snippets.h"
#include "gl/ScopedShaderBinding.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

namespace ffglqs
{
namespace
{

std::int64_t WallClockNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The uniforms named here are the standard ones that UploadPlan::Locate looks up and Send fills;
// the kind's header is appended after this text.
const char* kFragmentHeader = "\n\t\t#version 410 core"
                              "\n\t\tout vec4 fragColor;"
                              "\n\t\tuniform vec2 resolution;"
                              "\n\t\tuniform float time;"
                              "\n\t\tuniform float deltaTime;"
                              "\n\t\tuniform int frame;"
                              "\n\t\tuniform float bpm;"
                              "\n\t\tuniform float phase;"
                              "\n\t";

} // namespace

// startTime is taken at construction, so the wall clock counts from when the instance was made,
// not from InitGL.
Plugin::Plugin() : startTime(WallClockNanoseconds()), fragmentShaderBase(kFragmentHeader) {}

Plugin::Plugin(int inputs, const char* kindHeader, const char* kindVertex) : Plugin()
{
    // Equal minimum and maximum fix the kind's input count; Source passes 0.
    SetMinInputs(inputs);
    SetMaxInputs(inputs);
    fragmentShaderBase += kindHeader;
    vertexShaderCode = kindVertex;
}

Plugin::~Plugin() = default;

// ---- Parameters ---------------------------------------------------------------

void Plugin::AddParam(std::shared_ptr<Param> param)
{
    if (!param) return;
    // A parameter's number is its position in params before the append: the first parameter is 0
    // and each later one is the next integer.
    const FFUInt32 number = static_cast<FFUInt32>(params.size());
    const FFUInt32 type = param->GetType();
    const std::string& name = param->GetName();

    // The casts go from most specific to least. A ParamTrigger matches none of the typed branches
    // and gets a standard row from the final else.
    if (auto range = std::dynamic_pointer_cast<ParamRange>(param))
    {
        AddStandardRow(number, name, type, range->GetValue());
        // The row clamps standard defaults to [0, 1]; a ranged default is in
        // the range's own units.
        SetParamDefault(number, range->GetValue());
        SetParamRange(number, range->GetRange().min, range->GetRange().max);
    }
    else if (auto option = std::dynamic_pointer_cast<ParamOption>(param))
    {
        const auto& options = option->GetOptions();
        // Each element is named and given its index as value, so the host sends positions 0, 1, 2.
        // The options' own values are not reported and stay readable through GetCurrentValue.
        AddOptionRow(number, name, static_cast<FFUInt32>(options.size()), option->GetValue());
        for (std::size_t i = 0; i < options.size(); ++i)
            SetParamElementInfo(number, static_cast<FFUInt32>(i), options[i].name,
                                static_cast<float>(i));
    }
    else if (auto fft = std::dynamic_pointer_cast<ParamFFT>(param))
    {
        // The number is stored on the parameter so AdvanceClock can find the table row the host
        // writes the bins into.
        fftParams.push_back(fft);
        fft->SetParamNumber(number);
        AddBufferRow(number, name, static_cast<FFUInt32>(fft->GetBins().size()), FF_USAGE_FFT);
    }
    else if (type == FF_TYPE_FILE)
    {
        // A parameter made with FF_TYPE_FILE but not as a ParamFile still gets a file row, with no
        // extensions and empty text.
        auto file = std::dynamic_pointer_cast<ParamFile>(param);
        AddFileRow(number, name, file ? file->GetExtensions() : std::vector<std::string>{},
                   file ? file->GetText() : std::string());
    }
    else if (type == FF_TYPE_TEXT)
    {
        auto text = std::dynamic_pointer_cast<ParamText>(param);
        AddTextRow(number, name, type, text ? text->GetText() : std::string());
    }
    else
    {
        AddStandardRow(number, name, type, param->GetValue());
    }

    // Triggers are also kept in a separate list so ProcessOpenGL can reset them without scanning
    // every parameter.
    if (auto trigger = std::dynamic_pointer_cast<ParamTrigger>(param))
        triggers_.push_back(std::move(trigger));
    params.push_back(std::move(param));
}

void Plugin::AddRGBColorParam(const std::string& name)
{
    // UploadPlan merges only a consecutive red, green, blue run into one vec3, so the three are
    // added back to back. The defaults give mid grey.
    AddParam(Param::Create(name, FF_TYPE_RED, 0.5f));
    AddParam(Param::Create(name + "_green", FF_TYPE_GREEN, 0.5f));
    AddParam(Param::Create(name + "_blue", FF_TYPE_BLUE, 0.5f));
}

void Plugin::AddHueColorParam(const std::string& name)
{
    // The order is needed for the same grouping. The defaults (saturation 0, brightness 1, alpha
    // 1) give opaque white.
    AddParam(Param::Create(name, FF_TYPE_HUE, 0.0f));
    AddParam(Param::Create(name + "_saturation", FF_TYPE_SATURATION, 0.0f));
    AddParam(Param::Create(name + "_brightness", FF_TYPE_BRIGHTNESS, 1.0f));
    AddParam(Param::Create(name + "_alpha", FF_TYPE_ALPHA, 1.0f));
}

std::shared_ptr<Param> Plugin::GetParam(const std::string& name) const
{
    for (const auto& param : params)
        if (param->GetName() == name) return param;
    return nullptr;
}

std::shared_ptr<ParamOption> Plugin::GetParamOption(const std::string& name) const
{
    return std::dynamic_pointer_cast<ParamOption>(GetParam(name));
}

std::shared_ptr<ParamText> Plugin::GetParamText(const std::string& name) const
{
    return std::dynamic_pointer_cast<ParamText>(GetParam(name));
}

FFResult Plugin::SetFloatParameter(FFUInt32 number, float value)
{
    if (number >= params.size()) return FF_FAIL;
    // The float is stored whatever the parameter's kind; an option maps it to an entry.
    params[number]->SetValue(value);
    return FF_SUCCESS;
}

float Plugin::GetFloatParameter(FFUInt32 number)
{
    return number < params.size() ? params[number]->GetValue() : 0.0f;
}

FFResult Plugin::SetTextParameter(FFUInt32 number, const char* text)
{
    if (number >= params.size()) return FF_FAIL;
    auto textParam = std::dynamic_pointer_cast<ParamText>(params[number]);
    if (!textParam) return FF_FAIL;
    textParam->SetText(text);
    return FF_SUCCESS;
}

const char* Plugin::GetTextParameter(FFUInt32 number)
{
    if (number >= params.size()) return FailText();
    auto textParam = std::dynamic_pointer_cast<ParamText>(params[number]);
    // The pointer refers to the parameter's own string and stays valid only until that text is
    // next replaced.
    return textParam ? textParam->GetText().c_str() : FailText();
}

const char* Plugin::GetParameterDisplay(FFUInt32 number)
{
    if (number >= params.size()) return FailText();
    const FFUInt32 type = params[number]->GetType();
    if (type == FF_TYPE_TEXT || type == FF_TYPE_FILE) return FailText();
    return DisplayText(number, params[number]->GetValue());
}

// ---- Shader text -----------------------------------------------------------------

void Plugin::SetFragmentShader(std::string code)
{
    fragmentShaderCode = std::move(code);
}

void Plugin::Include(unsigned snippet)
{
    // Unknown numbers are ignored, along with any dependencies they would have. The set orders by
    // number, so the snippet texts appear in ascending snippet number, not in the order they were
    // included.
    if (!SnippetText(snippet)) return;
    includedSnippets.insert(snippet);
    for (unsigned needed : SnippetDependencies(snippet)) Include(needed);
}

void Plugin::Include(std::initializer_list<unsigned> snippets)
{
    for (unsigned snippet : snippets) Include(snippet);
}

std::string Plugin::AssembleFragmentShader() const
{
    return AssembleFragmentShader(UploadPlan(params));
}

std::string Plugin::AssembleFragmentShader(const UploadPlan& plan) const
{
    // The class's code comes last so its main() can use the header, the parameter uniforms and the
    // snippets.
    std::string text = fragmentShaderBase;
    text += plan.Declarations();
    for (unsigned snippet : includedSnippets) text += SnippetText(snippet);
    text += fragmentShaderCode;
    return text;
}

// ---- GL lifecycle ------------------------------------------------------------------

FFResult Plugin::InitGL(const FFGLViewportStruct* viewport)
{
    // A new GL life means new programs, so the plan is remade and all cached locations are
    // dropped.
    plan_ = UploadPlan(params);
    locations_.clear();
    mainFailed_ = false;
    // Stored before Init runs so InitViewport can answer during it.
    initViewport_ = viewport ? *viewport : FFGLViewportStruct{0, 0, 0, 0};
    // A deferred class builds no program here; BuildMainProgram builds it later from the same
    // plan_. Any failure tears down what was made, which is why Clean must cope without a
    // successful Init.
    if ((!deferMain_ && !shader.Build(vertexShaderCode, AssembleFragmentShader(plan_))) ||
        !quad.Initialise(false) || Init() == FF_FAIL)
    {
        DeInitGL();
        return FF_FAIL;
    }
    // Init runs before the viewport of this call is stored.
    if (viewport) currentViewport = *viewport;
    return FF_SUCCESS;
}

FFResult Plugin::DeInitGL()
{
    // GL objects are released first, then the class's own through Clean. Locations are cleared
    // because their programs are gone.
    shader.Release();
    quad.Release();
    Clean();
    locations_.clear();
    mainFailed_ = false;
    return FF_SUCCESS;
}

bool Plugin::BuildMainProgram()
{
    if (shader.IsBuilt()) return true;
    // Without deferral, an unbuilt program means InitGL did not build it, so no build is attempted
    // here.
    if (!deferMain_ || mainFailed_) return false;
    // A failure stays latched until DeInitGL or the next InitGL clears mainFailed_.
    mainFailed_ = !shader.Build(vertexShaderCode, AssembleFragmentShader(plan_));
    return !mainFailed_;
}

FFResult Plugin::Init()
{
    return FF_SUCCESS;
}
void Plugin::Update() {}
void Plugin::Clean() {}

FFResult Plugin::Render(ProcessOpenGLStruct*)
{
    ffglex::ScopedShaderBinding bind(shader.ProgramName());
    quad.Draw();
    return FF_SUCCESS;
}

void Plugin::AdvanceClock()
{
    // frame starts at 0 and is incremented first, so the first frame sends 1.
    ++frame;
    if (diagnostics_.demoClock)
    {
        // The demo clock follows hostTime wrapped at 4096: for example, 4097.5 gives t 1.5. At the
        // wrap dt turns negative and is clamped to 0, and jumps above 0.25 are limited to 0.25.
        const float t = static_cast<float>(std::fmod(hostTime, 4096.0));
        float dt = t - lastTime;
        if (!(dt >= 0.0f)) dt = 0.0f; // also NaN
        if (dt > 0.25f) dt = 0.25f;
        deltaTime = dt;
        time = t;
        lastTime = t;
    }
    else
    {
        const float t =
            static_cast<float>(WallClockNanoseconds() - startTime) / 1000000.0f / 1000.0f;
        deltaTime = t - lastTime;
        time = t;
        lastTime = t;
    }

    // Bins are copied before the uniforms, Update and Render, so those see this frame's spectrum.
    // Only min(bin count, element count) values are copied, and a missing row leaves the bins as
    // they were.
    const CFFGLPluginManager& table = ParamTable();
    for (const std::shared_ptr<ParamFFT>& fft : fftParams)
    {
        const ParamEntry* row = table.FindRow(fft->GetParamNumber());
        if (!row) continue;
        std::vector<float>& bins = fft->Bins();
        const std::size_t count = std::min(bins.size(), row->elements.size());
        for (std::size_t i = 0; i < count; ++i) bins[i] = row->elements[i].value;
    }
}

const UploadPlan::Locations& Plugin::LocationsIn(ffglex::ShaderProgram& program)
{
    // Parameters added after InitGL would leave plan_ short. A differing count rebuilds the plan
    // and drops every cached location, because those were indexed by the old entries.
    if (plan_.ParamCount() != params.size())
    {
        plan_ = UploadPlan(params);
        locations_.clear();
    }
    ProgramLocations* found = nullptr;
    for (ProgramLocations& l : locations_)
        if (l.program == &program) found = &l;
    // The cache is reused only for the same program object with the same BuildId.
    if (found && found->buildId == program.BuildId()) return found->locations;
    // First use, or a rebuilt program: its locations may all have moved.
    if (!found) found = &locations_.emplace_back();
    found->program = &program;
    found->buildId = program.BuildId();
    found->locations = plan_.Locate(program);
    return found->locations;
}

void Plugin::SendUniforms(ffglex::ShaderProgram& program)
{
    const UploadPlan::Locations& locations = LocationsIn(program);
    StandardUniforms standard;
    standard.time = time;
    standard.deltaTime = deltaTime;
    standard.frame = frame;
    standard.width = static_cast<float>(currentViewport.width);
    standard.height = static_cast<float>(currentViewport.height);
    standard.bpm = bpm;
    standard.phase = barPhase;
    plan_.Send(locations, standard);
}

FFResult Plugin::ProcessOpenGL(ProcessOpenGLStruct* record)
{
    AdvanceClock();

    // The optional lets the deferred path skip binding. When engaged, the binding lasts until
    // return, covering Update, Render and the trigger reset.
    std::optional<ffglex::ScopedShaderBinding> bind;
    if (!deferMain_)
    {
        bind.emplace(shader.ProgramName());
        SendUniforms(shader);
    }

    Update();
    const FFResult result = Render(record);

    // Resetting after Render makes a trigger's value visible for exactly one frame.
    for (auto& trigger : triggers_) trigger->Reset();
    return result;
}

} // namespace ffglqs
