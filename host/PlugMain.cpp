#include "host/PlugMain.h"

#include "host/CFFGLPlugin.h"
#include "host/PluginDescription.h"
#include "platform/DebugOutput.h"
#include "platform/GLLoader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace
{

// Process-wide dispatcher state. The host never overlaps its calls, so none of
// this is locked.
CFFGLPlugin* g_prototype = nullptr;
FFLogCallback g_logCallback = nullptr;
bool g_loaderAttempted = false;
bool g_loaderSucceeded = false;

template <class T> T* AsRecord(FFUInt64 input)
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(input));
}

FFResult AsResult(const void* pointer)
{
    return static_cast<FFResult>(reinterpret_cast<std::uintptr_t>(pointer));
}

FFResult FloatBits(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float FloatFromBits(std::uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool IsTextType(FFUInt32 type)
{
    return type == FF_TYPE_TEXT || type == FF_TYPE_FILE;
}

// Calls the description's factory; the instance it made, or null. An
// instance that comes with a failure answer is not used.
std::unique_ptr<CFFGLPlugin> MakeInstance(const PluginDescription& description)
{
    PluginFactory factory = description.Factory();
    if (!factory) return nullptr;
    CFFGLPlugin* made = nullptr;
    const FFResult answer = factory(&made);
    std::unique_ptr<CFFGLPlugin> owned(made);
    if (answer == FF_FAIL) return nullptr;
    return owned;
}

FFResult Initialise(FFUInt32 code, FFUInt64 input, FFUInt64 instance)
{
    const PluginDescription* description = PluginDescription::Registered();
    if (!description) return FF_FAIL;
    if (PluginMainHook hook = description->MainHook())
    {
        const FFResult answer = hook(code, input, instance);
        if (answer != FF_SUCCESS) return answer;
    }
    if (g_prototype) return FF_SUCCESS;
    // Kept until deinitialise, and deliberately not destroyed at unload: the
    // caches its destructor might touch may already be gone by then.
    g_prototype = MakeInstance(*description).release();
    return g_prototype ? FF_SUCCESS : FF_FAIL;
}

// The prototype's table, created on first use; null when it cannot be made.
CFFGLPlugin* Prototype()
{
    if (!g_prototype) Initialise(FF_INITIALISE_V2, 0, 0);
    return g_prototype;
}

// The table that answers element and visibility questions: the instance's own
// when the host names one, else the prototype's.
const CFFGLPluginManager* TableFor(CFFGLPlugin* instance)
{
    if (instance) return instance->DescribingTable() ? instance->DescribingTable() : instance;
    return Prototype();
}

FFResult Deinitialise()
{
    const PluginDescription* description = PluginDescription::Registered();
    if (!description) return FF_FAIL;
    delete g_prototype;
    g_prototype = nullptr;
    if (PluginDeinitHook hook = description->DeinitHook()) hook();
    return FF_SUCCESS;
}

bool LoadGLOnce()
{
    // A host that renders its outputs on threads of their own may instantiate
    // from two at once: the second must wait for the first load, not fail.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       g_loaderAttempted = true;
                       g_loaderSucceeded = platform::LoadGLEntryPoints();
                   });
    return g_loaderSucceeded;
}

// Writes the diagnostic line for the exception being handled. Call only from
// inside a catch block. Never throws: without memory for the line the host
// still gets its failure value.
void ReportCaughtException(const char* where, FFUInt32 code) noexcept
{
    try
    {
        std::string what = "unknown exception";
        try
        {
            throw;
        }
        catch (const std::exception& e)
        {
            what = e.what();
        }
        catch (...)
        {
        }
        const std::string line =
            "Nuv plugMain: function code " + std::to_string(code) + " " + where + ": " + what;
        platform::DiagnosticLine(line.c_str());
    }
    catch (...)
    {
    }
}

// Releases an instance's GL objects on every way out of a scope unless Keep
// was called. While another exception unwinds, one from DeInitGL cannot leave
// as well: it is reported and dropped.
class ReleaseGLOnExit
{
public:
    ReleaseGLOnExit(CFFGLPlugin& instance, FFUInt32 code) : instance_(&instance), code_(code) {}
    ~ReleaseGLOnExit()
    {
        if (!instance_) return;
        try
        {
            instance_->DeInitGL();
        }
        catch (...)
        {
            ReportCaughtException("DeInitGL during clean-up", code_);
        }
    }
    ReleaseGLOnExit(const ReleaseGLOnExit&) = delete;
    ReleaseGLOnExit& operator=(const ReleaseGLOnExit&) = delete;

    // Releases now; an exception from DeInitGL leaves normally.
    void Now()
    {
        CFFGLPlugin* instance = std::exchange(instance_, nullptr);
        instance->DeInitGL();
    }
    void Keep() { instance_ = nullptr; }

private:
    CFFGLPlugin* instance_;
    FFUInt32 code_;
};

FFResult Instantiate(const FFGLViewportStruct* viewport)
{
    const PluginDescription* description = PluginDescription::Registered();
    if (!description || !viewport) return FF_FAIL;
    CFFGLPlugin* prototype = Prototype();
    if (!prototype) return FF_FAIL;

    // Owned here until the host gets the handle: every failure, an exception
    // included, destroys it.
    std::unique_ptr<CFFGLPlugin> created = MakeInstance(*description);
    if (!created) return FF_FAIL;
    created->SetDescribingTable(created.get());

    for (FFUInt32 number = 0; number < prototype->GetNumParams(); ++number)
    {
        const ParamEntry* row = prototype->FindRow(number);
        if (!row) continue;
        const FFResult answer = IsTextType(row->type)
                                    ? created->SetTextParameter(number, row->defaultText.c_str())
                                    : created->SetFloatParameter(number, row->defaultValue);
        if (answer == FF_FAIL) return FF_FAIL;
    }

    // Without entry points even DeInitGL could not run safely.
    if (!LoadGLOnce()) return FF_FAIL;

    ReleaseGLOnExit release(*created, FF_INSTANTIATE_GL);
    if (created->InitGL(viewport) != FF_SUCCESS)
    {
        release.Now();
        return FF_FAIL;
    }
    release.Keep();
    return AsResult(created.release());
}

FFResult Deinstantiate(CFFGLPlugin* instance)
{
    // The host gives the handle up whatever happens here: the instance is
    // destroyed on every way out, and its GL objects are released even when
    // Disconnect throws.
    std::unique_ptr<CFFGLPlugin> owned(instance);
    ReleaseGLOnExit release(*owned, FF_DEINSTANTIATE_GL);
    if (owned->IsConnected())
    {
        owned->Disconnect();
        owned->SetConnected(false);
    }
    release.Now();
    return FF_SUCCESS;
}

FFResult CopyText(const char* text, const GetStringStruct* query)
{
    if (!text) return FF_SUCCESS;
    const std::size_t count = std::min<std::size_t>(std::strlen(text), query->maxToWrite);
    std::memcpy(query->buffer, text, count);
    return FF_SUCCESS;
}

// Codes whose failure is a null text or a zero count rather than FF_FAIL.
FFResult FailureValue(FFUInt32 code)
{
    switch (code)
    {
    case FF_GET_PARAMETER_NAME:
    case FF_GET_PLUGIN_SHORT_NAME:
    case FF_GET_PARAMETER_ELEMENT_NAME:
    case FF_GET_FILE_PARAMETER_EXTENSION:
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
    case FF_GET_NUM_ELEMENT_SEPARATORS:
        return 0;
    default:
        return FF_FAIL;
    }
}

FFResult Dispatch(FFUInt32 code, FFUInt64 input, FFUInt64 handle)
{
    CFFGLPlugin* instance = AsRecord<CFFGLPlugin>(handle);
    const FFUInt32 number = static_cast<FFUInt32>(input);

    switch (code)
    {
    case FF_GET_INFO:
    {
        const PluginDescription* description = PluginDescription::Registered();
        return description ? AsResult(description->Info()) : 0;
    }
    case FF_GET_EXTENDED_INFO:
    {
        const PluginDescription* description = PluginDescription::Registered();
        return description ? AsResult(description->ExtendedInfo()) : 0;
    }
    case FF_INITIALISE_V2:
        return Initialise(code, input, handle);
    case FF_DEINITIALISE:
        return Deinitialise();

    case FF_GET_NUM_PARAMETERS:
    {
        const CFFGLPlugin* prototype = Prototype();
        return prototype ? prototype->GetNumParams() : FF_FAIL;
    }
    case FF_GET_PARAMETER_NAME:
    {
        const CFFGLPlugin* prototype = Prototype();
        return prototype ? AsResult(prototype->GetParamName(number)) : 0;
    }
    case FF_GET_PARAMETER_DEFAULT:
    {
        const CFFGLPlugin* prototype = Prototype();
        const ParamEntry* row = prototype ? prototype->FindRow(number) : nullptr;
        if (!row) return FF_FAIL;
        return IsTextType(row->type) ? AsResult(row->defaultText.c_str())
                                     : FloatBits(row->defaultValue);
    }
    case FF_GET_PARAMETER_TYPE:
    {
        const CFFGLPlugin* prototype = Prototype();
        const ParamEntry* row = prototype ? prototype->FindRow(number) : nullptr;
        return row ? row->type : FF_FAIL;
    }
    case FF_GET_PARAMETER_USAGE:
    {
        const CFFGLPlugin* prototype = Prototype();
        const ParamEntry* row = prototype ? prototype->FindRow(number) : nullptr;
        return row ? row->usage : FF_FAIL;
    }
    case FF_GET_PLUGIN_CAPS:
    {
        const CFFGLPlugin* prototype = Prototype();
        if (!prototype) return FF_FAIL;
        switch (number)
        {
        case FF_CAP_SET_TIME:
            return prototype->IsSetTimeSupported() ? 1 : 0;
        case FF_CAP_MINIMUM_INPUT_FRAMES:
            return static_cast<FFUInt32>(std::max(prototype->GetMinInputs(), 0));
        case FF_CAP_MAXIMUM_INPUT_FRAMES:
            return static_cast<FFUInt32>(std::max(prototype->GetMaxInputs(), 0));
        case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION:
            return prototype->IsTopLeftTextureOrientationSupported() ? 1 : 0;
        default:
            return FF_UNSUPPORTED;
        }
    }
    case FF_GET_PLUGIN_SHORT_NAME:
    {
        CFFGLPlugin* prototype = Prototype();
        return prototype ? AsResult(prototype->GetShortName()) : 0;
    }
    case FF_GET_RANGE:
    {
        GetRangeStruct* query = AsRecord<GetRangeStruct>(input);
        if (!query) return FF_FAIL;
        const CFFGLPlugin* prototype = Prototype();
        if (!prototype) return FF_FAIL;
        const ParamEntry* row = prototype->FindRow(query->parameterNumber);
        query->range = row ? row->range : RangeStruct{0.0f, 1.0f};
        return FF_SUCCESS;
    }
    case FF_GET_THUMBNAIL:
    {
        GetThumbnailStruct* query = AsRecord<GetThumbnailStruct>(input);
        if (!query) return FF_FAIL;
        // No thumbnail is registered.
        query->width = 0;
        query->height = 0;
        return FF_FAIL;
    }
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
    {
        const CFFGLPlugin* prototype = Prototype();
        const ParamEntry* row = prototype ? prototype->FindRow(number) : nullptr;
        return row ? static_cast<FFUInt32>(row->fileExtensions.size()) : 0;
    }
    case FF_GET_FILE_PARAMETER_EXTENSION:
    {
        const GetParameterElementStruct* query = AsRecord<GetParameterElementStruct>(input);
        const CFFGLPlugin* prototype = Prototype();
        const ParamEntry* row =
            query && prototype ? prototype->FindRow(query->ParameterNumber) : nullptr;
        if (!row || query->ElementNumber >= row->fileExtensions.size()) return 0;
        return AsResult(row->fileExtensions[query->ElementNumber].c_str());
    }
    case FF_GET_NUM_ELEMENT_SEPARATORS:
    {
        const CFFGLPlugin* prototype = Prototype();
        const ParamEntry* row = prototype ? prototype->FindRow(number) : nullptr;
        return row ? static_cast<FFUInt32>(row->separators.size()) : 0;
    }
    case FF_GET_SEPARATOR_ELEMENT_INDEX:
    {
        const GetParameterElementStruct* query = AsRecord<GetParameterElementStruct>(input);
        const CFFGLPlugin* prototype = Prototype();
        const ParamEntry* row =
            query && prototype ? prototype->FindRow(query->ParameterNumber) : nullptr;
        if (!row || query->ElementNumber >= row->separators.size()) return FF_FAIL;
        return row->separators[query->ElementNumber];
    }
    case FF_GET_PARAM_GROUP:
    {
        const GetStringStruct* query = AsRecord<GetStringStruct>(input);
        if (!query || query->maxToWrite == 0 || !query->buffer) return FF_FAIL;
        const CFFGLPlugin* prototype = Prototype();
        if (!prototype) return FF_FAIL;
        return CopyText(prototype->GetParamGroup(query->parameterNumber), query);
    }

    // Element and visibility questions: the instance's table when given.
    case FF_GET_NUM_PARAMETER_ELEMENTS:
    {
        const CFFGLPluginManager* table = TableFor(instance);
        const ParamEntry* row = table ? table->FindRow(number) : nullptr;
        return row ? static_cast<FFUInt32>(row->elements.size()) : FF_FAIL;
    }
    case FF_GET_PARAMETER_ELEMENT_NAME:
    {
        const GetParameterElementStruct* query = AsRecord<GetParameterElementStruct>(input);
        const CFFGLPluginManager* table = query ? TableFor(instance) : nullptr;
        const ParamEntry* row = table ? table->FindRow(query->ParameterNumber) : nullptr;
        if (!row || query->ElementNumber >= row->elements.size()) return 0;
        return AsResult(row->elements[query->ElementNumber].name.c_str());
    }
    case FF_GET_PARAMETER_ELEMENT_VALUE:
    {
        const GetParameterElementStruct* query = AsRecord<GetParameterElementStruct>(input);
        const CFFGLPluginManager* table = query ? TableFor(instance) : nullptr;
        const ParamEntry* row = table ? table->FindRow(query->ParameterNumber) : nullptr;
        if (!row || query->ElementNumber >= row->elements.size()) return FF_FAIL;
        return FloatBits(row->elements[query->ElementNumber].value);
    }
    case FF_GET_PARAM_VISIBILITY:
    {
        const CFFGLPluginManager* table = TableFor(instance);
        const ParamEntry* row = table ? table->FindRow(number) : nullptr;
        return row ? (row->visible ? 1 : 0) : FF_FAIL;
    }

    case FF_INSTANTIATE_GL:
        return Instantiate(AsRecord<const FFGLViewportStruct>(input));
    default:
        break;
    }

    // Everything below needs an instance.
    switch (code)
    {
    case FF_GET_PARAMETER_DISPLAY:
    case FF_SET_PARAMETER:
    case FF_GET_PARAMETER:
    case FF_GET_INPUT_STATUS:
    case FF_PROCESS_OPENGL:
    case FF_DEINSTANTIATE_GL:
    case FF_SET_TIME:
    case FF_CONNECT:
    case FF_DISCONNECT:
    case FF_RESIZE:
    case FF_SET_PARAMETER_ELEMENT_VALUE:
    case FF_SET_BEATINFO:
    case FF_SET_HOSTINFO:
    case FF_SET_SAMPLERATE:
    case FF_GET_PARAMETER_EVENTS:
    case FF_ENABLE_PLUGIN_CAP:
    case FF_GET_PARAM_DISPLAY_NAME:
        if (!instance) return FF_FAIL;
        break;
    default:
        return FF_FAIL;
    }

    switch (code)
    {
    case FF_GET_PARAMETER_DISPLAY:
        return AsResult(instance->GetParameterDisplay(number));
    case FF_SET_PARAMETER:
    {
        const SetParameterStruct* record = AsRecord<const SetParameterStruct>(input);
        if (!record) return FF_FAIL;
        const CFFGLPlugin* prototype = Prototype();
        const FFUInt32 type =
            prototype ? prototype->GetParamType(record->ParameterNumber) : FF_TYPE_INVALID;
        if (IsTextType(type))
        {
            const char* text = reinterpret_cast<const char*>(
                static_cast<std::uintptr_t>(record->NewParameterValue));
            return instance->SetTextParameter(record->ParameterNumber, text);
        }
        return instance->SetFloatParameter(
            record->ParameterNumber,
            FloatFromBits(static_cast<std::uint32_t>(record->NewParameterValue)));
    }
    case FF_GET_PARAMETER:
    {
        const CFFGLPlugin* prototype = Prototype();
        const FFUInt32 type = prototype ? prototype->GetParamType(number) : FF_TYPE_INVALID;
        if (IsTextType(type)) return AsResult(instance->GetTextParameter(number));
        return FloatBits(instance->GetFloatParameter(number));
    }
    case FF_GET_INPUT_STATUS:
        return instance->GetInputStatus(number);
    case FF_PROCESS_OPENGL:
    {
        ProcessOpenGLStruct* record = AsRecord<ProcessOpenGLStruct>(input);
        if (!record) return FF_FAIL;
        if (!instance->IsConnected())
        {
            instance->Connect();
            instance->SetConnected(true);
        }
        return instance->ProcessOpenGL(record);
    }
    case FF_DEINSTANTIATE_GL:
        return Deinstantiate(instance);
    case FF_SET_TIME:
    {
        const double* seconds = AsRecord<const double>(input);
        return seconds ? instance->SetTime(*seconds) : FF_FAIL;
    }
    case FF_CONNECT:
    {
        const FFResult answer = instance->Connect();
        if (answer != FF_SUCCESS) return answer;
        instance->SetConnected(true);
        return FF_SUCCESS;
    }
    case FF_DISCONNECT:
    {
        const FFResult answer = instance->Disconnect();
        if (answer != FF_SUCCESS) return answer;
        instance->SetConnected(false);
        return FF_SUCCESS;
    }
    case FF_RESIZE:
    {
        const FFGLViewportStruct* viewport = AsRecord<const FFGLViewportStruct>(input);
        return viewport ? instance->Resize(viewport) : FF_FAIL;
    }
    case FF_SET_PARAMETER_ELEMENT_VALUE:
    {
        const SetParameterElementValueStruct* record =
            AsRecord<const SetParameterElementValueStruct>(input);
        if (!record) return FF_FAIL;
        CFFGLPluginManager* table =
            instance->DescribingTable() ? instance->DescribingTable() : instance;
        return table->SetParamElementValue(record->ParameterNumber, record->ElementNumber,
                                           record->NewParameterValue)
                   ? FF_SUCCESS
                   : FF_FAIL;
    }
    case FF_SET_BEATINFO:
    {
        const SetBeatinfoStruct* record = AsRecord<const SetBeatinfoStruct>(input);
        if (!record) return FF_FAIL;
        instance->SetBeatInfo(record->bpm, record->barPhase);
        return FF_SUCCESS;
    }
    case FF_SET_HOSTINFO:
    {
        const SetHostinfoStruct* record = AsRecord<const SetHostinfoStruct>(input);
        if (!record) return FF_FAIL;
        instance->SetHostInfo(record->name, record->version);
        return FF_SUCCESS;
    }
    case FF_SET_SAMPLERATE:
        instance->SetSampleRate(number);
        return FF_SUCCESS;
    case FF_GET_PARAMETER_EVENTS:
    {
        GetParamEventsStruct* query = AsRecord<GetParamEventsStruct>(input);
        if (!query) return FF_FAIL;
        instance->PrepareParamEvents();
        CFFGLPluginManager* table =
            instance->DescribingTable() ? instance->DescribingTable() : instance;
        query->numEvents = table->CollectParamEvents(query->events, query->numEvents);
        return FF_SUCCESS;
    }
    case FF_ENABLE_PLUGIN_CAP:
        if (number == FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION &&
            instance->IsTopLeftTextureOrientationSupported())
        {
            instance->EnableTopLeftTextureOrientation(true);
            return FF_SUCCESS;
        }
        return FF_FAIL;
    case FF_GET_PARAM_DISPLAY_NAME:
    {
        const GetStringStruct* query = AsRecord<const GetStringStruct>(input);
        if (!query || query->maxToWrite == 0 || !query->buffer) return FF_FAIL;
        const CFFGLPluginManager* table =
            instance->DescribingTable() ? instance->DescribingTable() : instance;
        return CopyText(table->GetParamDisplayName(query->parameterNumber), query);
    }
    default:
        return FF_FAIL;
    }
}

} // namespace

void nuvhost::StoreLogCallback(FFLogCallback callback)
{
    g_logCallback = callback;
}

FFResult nuvhost::PlugMain(FFUInt32 functionCode, FFUInt64 input, FFUInt64 instance)
{
    // An exception must never unwind into the host's C frames: that would take
    // the host down. Whatever escapes is reported in one diagnostic line and
    // answers the code's failure value.
    try
    {
        return Dispatch(functionCode, input, instance);
    }
    catch (...)
    {
        ReportCaughtException("stopped by an exception", functionCode);
        return FailureValue(functionCode);
    }
}
