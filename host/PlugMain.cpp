#include "host/PlugMain.h"

#include "gl/ContextRecord.h"
#include "gl/KnownState.h"
#include "host/CFFGLPlugin.h"
#include "host/HostLog.h"
#include "host/PluginDescription.h"
#include "platform/DebugOutput.h"
#include "platform/GLLoader.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace
{

// Process-wide dispatcher state. Instances in different contexts may be
// driven from different host threads, so the prototype is made and dropped
// under its lock and the GL load under its own; the log callback lives in
// host/HostLog, behind an atomic.
// Every call that reads the prototype holds a share of it for as long as it
// reads, so a de-initialise on another thread only drops the dispatcher's
// share: the prototype goes when the last reader is done.
using PrototypeHold = std::shared_ptr<CFFGLPlugin>;
std::mutex g_prototypeLock;

// The dispatcher's share. Made on first use and deliberately never destroyed,
// not even at unload: the caches the prototype's destructor might touch may
// already be gone by then.
PrototypeHold& PrototypeSlot()
{
    static PrototypeHold* slot = new PrototypeHold();
    return *slot;
}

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

// `share`, when given, receives a share of the prototype taken under the same
// lock that made or found it, so a de-initialise on another thread right
// after cannot leave the caller empty-handed.
FFResult Initialise(FFUInt32 code, FFUInt64 input, FFUInt64 instance,
                    PrototypeHold* share = nullptr)
{
    const PluginDescription* description = PluginDescription::Registered();
    if (!description) return FF_FAIL;
    if (PluginMainHook hook = description->MainHook())
    {
        const FFResult answer = hook(code, input, instance);
        if (answer != FF_SUCCESS) return answer;
    }
    std::lock_guard<std::mutex> hold(g_prototypeLock);
    // Kept until deinitialise (see PrototypeSlot).
    if (!PrototypeSlot()) PrototypeSlot() = MakeInstance(*description);
    if (share) *share = PrototypeSlot();
    return PrototypeSlot() ? FF_SUCCESS : FF_FAIL;
}

// A share of the prototype, created on first use; null when it cannot be
// made. The caller reads the prototype only through a share it holds.
PrototypeHold Prototype()
{
    {
        std::lock_guard<std::mutex> hold(g_prototypeLock);
        if (PrototypeSlot()) return PrototypeSlot();
    }
    PrototypeHold share;
    Initialise(FF_INITIALISE_V2, 0, 0, &share);
    return share;
}

FFResult Deinitialise()
{
    const PluginDescription* description = PluginDescription::Registered();
    if (!description) return FF_FAIL;
    PrototypeHold dropped;
    {
        std::lock_guard<std::mutex> hold(g_prototypeLock);
        dropped = std::move(PrototypeSlot());
    }
    // Destroyed here, outside the lock, unless a call on another thread still
    // reads it: then that call destroys it when it is done.
    dropped.reset();
    // Records of contexts no instance uses any more must not outlive the
    // session: their handles may be the next host's.
    ffglex::ContextRecord::DropUnused();
    if (PluginDeinitHook hook = description->DeinitHook()) hook();
    return FF_SUCCESS;
}

bool LoadGL()
{
    // A host that renders its outputs on threads of their own may instantiate
    // from two at once: the second waits for the first load. A load that
    // failed (no context current, a driver not ready yet) is tried again at
    // the next instantiation instead of failing every one after it.
    static std::mutex lock;
    static bool loaded = false;
    std::lock_guard<std::mutex> hold(lock);
    if (!loaded) loaded = platform::LoadGLEntryPoints();
    return loaded;
}

// Gives an instance's hold on its context record back on every way out of a
// scope unless Keep was called. Declared before ReleaseGLOnExit, so that
// DeInitGL runs while the record is still held.
class DetachOnExit
{
public:
    explicit DetachOnExit(std::shared_ptr<ffglex::ContextRecord> record)
        : record_(std::move(record))
    {
    }
    ~DetachOnExit()
    {
        if (record_) record_->DetachInstance();
    }
    DetachOnExit(const DetachOnExit&) = delete;
    DetachOnExit& operator=(const DetachOnExit&) = delete;
    void Keep() { record_.reset(); }

private:
    std::shared_ptr<ffglex::ContextRecord> record_;
};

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
    const PrototypeHold prototype = Prototype();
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
    if (!LoadGL()) return FF_FAIL;
    std::shared_ptr<ffglex::ContextRecord> record = ffglex::ContextRecord::Current();
    if (!record) return FF_FAIL;
    record->AttachInstance();
    DetachOnExit detach(record);
    created->SetGLContext(std::move(record));

    ReleaseGLOnExit release(*created, FF_INSTANTIATE_GL);
    if (created->InitGL(viewport) != FF_SUCCESS)
    {
        release.Now();
        return FF_FAIL;
    }
    release.Keep();
    detach.Keep();
    return AsResult(created.release());
}

// Whether GL may be touched for this instance now: its context record is
// alive and current on this thread.
bool InItsContext(const CFFGLPlugin& instance)
{
    const std::shared_ptr<ffglex::ContextRecord>& record = instance.GLContext();
    return record && record->IsCurrent();
}

FFResult Deinstantiate(CFFGLPlugin* instance)
{
    // The host gives the handle up whatever happens here: the instance is
    // destroyed on every way out, and its GL objects are released even when
    // Disconnect throws. Outside its context (a host that destroyed it first,
    // or tears down from another one) nothing is deleted: names there may be
    // the host's, and the driver frees a dead context's objects itself.
    std::unique_ptr<CFFGLPlugin> owned(instance);
    const ffglex::ForgetGLScope forget(!InItsContext(*owned));
    DetachOnExit detach(owned->GLContext());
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

// ---- Shared lookups ----------------------------------------------------------

// A row of a table with the share of the prototype that keeps it alive while
// a handler reads it (no share for an instance's own table: the host owns it).
struct HeldRow
{
    PrototypeHold owner;
    const ParamEntry* row = nullptr;

    explicit operator bool() const { return row != nullptr; }
    const ParamEntry* operator->() const { return row; }
};

// The prototype's row for a parameter number; null when the prototype cannot
// be made or has no such row.
HeldRow PrototypeRow(FFUInt32 number)
{
    HeldRow held{Prototype()};
    if (held.owner) held.row = held.owner->FindRow(number);
    return held;
}

// Whether values of a parameter travel as text pointers. Decided by the
// prototype's table, never the instance: a number without a row is numeric.
bool IsTextParameter(FFUInt32 number)
{
    const HeldRow row = PrototypeRow(number);
    return row && IsTextType(row->type);
}

// A row of the table that answers element and visibility questions: the
// instance's when the host names one, else the prototype's.
HeldRow TableRow(CFFGLPlugin* instance, FFUInt32 number)
{
    if (instance) return HeldRow{nullptr, instance->ParamTable().FindRow(number)};
    return PrototypeRow(number);
}

// ---- One handler per function code ---------------------------------------------
//
// A handler answers the code's result, or nullopt for "the code's failure
// value", which its row in kCodes holds. Handlers of codes marked as needing
// an instance are only called with one.

struct Call
{
    FFUInt32 code;
    FFUInt64 input;
    FFUInt64 handle;
    CFFGLPlugin* instance; // the handle as an instance; null for handle 0

    FFUInt32 Number() const { return static_cast<FFUInt32>(input); }
    template <class T> T* Record() const { return AsRecord<T>(input); }
};

using Answer = std::optional<FFResult>;
constexpr std::nullopt_t kFailure = std::nullopt;

// ---- Plug-in level: the description and the prototype

Answer OnGetInfo(const Call&)
{
    const PluginDescription* description = PluginDescription::Registered();
    if (!description) return kFailure;
    return AsResult(description->Info());
}

Answer OnGetExtendedInfo(const Call&)
{
    const PluginDescription* description = PluginDescription::Registered();
    if (!description) return kFailure;
    return AsResult(description->ExtendedInfo());
}

Answer OnInitialise(const Call& call)
{
    return Initialise(call.code, call.input, call.handle);
}

Answer OnDeinitialise(const Call&)
{
    return Deinitialise();
}

Answer OnGetNumParameters(const Call&)
{
    const PrototypeHold prototype = Prototype();
    if (!prototype) return kFailure;
    return prototype->GetNumParams();
}

Answer OnGetParameterName(const Call& call)
{
    const HeldRow row = PrototypeRow(call.Number());
    if (!row) return kFailure;
    return AsResult(row->name.c_str());
}

Answer OnGetParameterDefault(const Call& call)
{
    const HeldRow row = PrototypeRow(call.Number());
    if (!row) return kFailure;
    return IsTextType(row->type) ? AsResult(row->defaultText.c_str())
                                 : FloatBits(row->defaultValue);
}

Answer OnGetParameterType(const Call& call)
{
    const HeldRow row = PrototypeRow(call.Number());
    if (!row) return kFailure;
    return row->type;
}

Answer OnGetParameterUsage(const Call& call)
{
    const HeldRow row = PrototypeRow(call.Number());
    if (!row) return kFailure;
    return row->usage;
}

Answer OnGetPluginCaps(const Call& call)
{
    const PrototypeHold prototype = Prototype();
    if (!prototype) return kFailure;
    switch (call.Number())
    {
    case FF_CAP_SET_TIME:
        return prototype->IsSetTimeSupported() ? 1 : 0;
    case FF_CAP_MINIMUM_INPUT_FRAMES:
        return static_cast<FFUInt32>(std::max(prototype->GetMinInputs(), 0));
    case FF_CAP_MAXIMUM_INPUT_FRAMES:
        return static_cast<FFUInt32>(std::max(prototype->GetMaxInputs(), 0));
    default:
        // Top-left texture orientation included: no class of this plug-in
        // takes textures with their origin at the top left.
        return FF_UNSUPPORTED;
    }
}

Answer OnGetPluginShortName(const Call&)
{
    const PrototypeHold prototype = Prototype();
    if (!prototype) return kFailure;
    return AsResult(prototype->GetShortName());
}

Answer OnGetRange(const Call& call)
{
    GetRangeStruct* query = call.Record<GetRangeStruct>();
    if (!query) return kFailure;
    const HeldRow row = PrototypeRow(query->parameterNumber);
    if (!row.owner) return kFailure;
    query->range = row ? row->range : RangeStruct{0.0f, 1.0f};
    return FF_SUCCESS;
}

Answer OnGetThumbnail(const Call& call)
{
    GetThumbnailStruct* query = call.Record<GetThumbnailStruct>();
    if (!query) return kFailure;
    // No thumbnail is registered.
    query->width = 0;
    query->height = 0;
    return FF_FAIL;
}

Answer OnGetNumFileExtensions(const Call& call)
{
    const HeldRow row = PrototypeRow(call.Number());
    if (!row) return kFailure;
    return static_cast<FFUInt32>(row->fileExtensions.size());
}

Answer OnGetFileExtension(const Call& call)
{
    const GetParameterElementStruct* query = call.Record<const GetParameterElementStruct>();
    const HeldRow row = query ? PrototypeRow(query->ParameterNumber) : HeldRow{};
    if (!row || query->ElementNumber >= row->fileExtensions.size()) return kFailure;
    return AsResult(row->fileExtensions[query->ElementNumber].c_str());
}

Answer OnGetNumElementSeparators(const Call& call)
{
    const HeldRow row = PrototypeRow(call.Number());
    if (!row) return kFailure;
    return static_cast<FFUInt32>(row->separators.size());
}

Answer OnGetSeparatorElementIndex(const Call& call)
{
    const GetParameterElementStruct* query = call.Record<const GetParameterElementStruct>();
    const HeldRow row = query ? PrototypeRow(query->ParameterNumber) : HeldRow{};
    if (!row || query->ElementNumber >= row->separators.size()) return kFailure;
    return row->separators[query->ElementNumber];
}

// The text query of codes 50 and 51; null when the host handed no room.
const GetStringStruct* TextQuery(const Call& call)
{
    const GetStringStruct* query = call.Record<const GetStringStruct>();
    if (!query || query->maxToWrite == 0 || !query->buffer) return nullptr;
    return query;
}

Answer OnGetParamGroup(const Call& call)
{
    const GetStringStruct* query = TextQuery(call);
    const PrototypeHold prototype = query ? Prototype() : nullptr;
    if (!prototype) return kFailure;
    return CopyText(prototype->GetParamGroup(query->parameterNumber), query);
}

// ---- Element and visibility questions: the instance's table when given

Answer OnGetNumParameterElements(const Call& call)
{
    const HeldRow row = TableRow(call.instance, call.Number());
    if (!row) return kFailure;
    return static_cast<FFUInt32>(row->elements.size());
}

// The element a query addresses in the instance's table (else the
// prototype's), `row` holding its row; null when the record, the row or the
// element is missing.
const ParamElement* QueriedElement(const Call& call, HeldRow& row)
{
    const GetParameterElementStruct* query = call.Record<const GetParameterElementStruct>();
    if (query) row = TableRow(call.instance, query->ParameterNumber);
    if (!row || query->ElementNumber >= row->elements.size()) return nullptr;
    return &row->elements[query->ElementNumber];
}

Answer OnGetParameterElementName(const Call& call)
{
    HeldRow row;
    const ParamElement* element = QueriedElement(call, row);
    if (!element) return kFailure;
    return AsResult(element->name.c_str());
}

Answer OnGetParameterElementValue(const Call& call)
{
    HeldRow row;
    const ParamElement* element = QueriedElement(call, row);
    if (!element) return kFailure;
    return FloatBits(element->value);
}

Answer OnGetParamVisibility(const Call& call)
{
    const HeldRow row = TableRow(call.instance, call.Number());
    if (!row) return kFailure;
    return row->visible ? 1 : 0;
}

// ---- Instance lifecycle

Answer OnInstantiate(const Call& call)
{
    return Instantiate(call.Record<const FFGLViewportStruct>());
}

Answer OnDeinstantiate(const Call& call)
{
    return Deinstantiate(call.instance);
}

Answer OnConnect(const Call& call)
{
    const FFResult answer = call.instance->Connect();
    if (answer != FF_SUCCESS) return answer;
    call.instance->SetConnected(true);
    return FF_SUCCESS;
}

Answer OnDisconnect(const Call& call)
{
    const FFResult answer = call.instance->Disconnect();
    if (answer != FF_SUCCESS) return answer;
    call.instance->SetConnected(false);
    return FF_SUCCESS;
}

Answer OnProcessOpenGL(const Call& call)
{
    ProcessOpenGLStruct* record = call.Record<ProcessOpenGLStruct>();
    if (!record) return kFailure;
    // Every guard of the frame reads a host value at most once.
    ffglex::FrameStateScope knownState;
    // A frame outside the instance's own context would draw with names that
    // mean nothing there, or the host's: even a context that shares objects
    // with it has framebuffers and vertex arrays of its own. The frame is
    // refused, and the host's log says why, once per instance.
    if (!InItsContext(*call.instance))
    {
        if (!call.instance->ForeignContextReported())
        {
            call.instance->SetForeignContextReported();
            nuvhost::LogToHost("frames are refused: the host renders an instance in another GL "
                               "context than the one it created it in (or that context is gone); "
                               "create the instance in the context that renders it");
        }
        return kFailure;
    }
    // A host may skip code 21: the first frame connects.
    if (!call.instance->IsConnected())
    {
        call.instance->Connect();
        call.instance->SetConnected(true);
    }
    return call.instance->ProcessOpenGL(record);
}

Answer OnResize(const Call& call)
{
    const FFGLViewportStruct* viewport = call.Record<const FFGLViewportStruct>();
    if (!viewport) return kFailure;
    return call.instance->Resize(viewport);
}

// ---- Instance parameters

Answer OnGetParameterDisplay(const Call& call)
{
    return AsResult(call.instance->GetParameterDisplay(call.Number()));
}

Answer OnSetParameter(const Call& call)
{
    const SetParameterStruct* record = call.Record<const SetParameterStruct>();
    if (!record) return kFailure;
    if (IsTextParameter(record->ParameterNumber))
    {
        const char* text =
            reinterpret_cast<const char*>(static_cast<std::uintptr_t>(record->NewParameterValue));
        return call.instance->SetTextParameter(record->ParameterNumber, text);
    }
    return call.instance->SetFloatParameter(
        record->ParameterNumber,
        FloatFromBits(static_cast<std::uint32_t>(record->NewParameterValue)));
}

Answer OnGetParameter(const Call& call)
{
    const FFUInt32 number = call.Number();
    if (IsTextParameter(number)) return AsResult(call.instance->GetTextParameter(number));
    return FloatBits(call.instance->GetFloatParameter(number));
}

Answer OnSetParameterElementValue(const Call& call)
{
    const SetParameterElementValueStruct* record =
        call.Record<const SetParameterElementValueStruct>();
    if (!record || !call.instance->ParamTable().SetParamElementValue(
                       record->ParameterNumber, record->ElementNumber, record->NewParameterValue))
        return kFailure;
    return FF_SUCCESS;
}

Answer OnGetParameterEvents(const Call& call)
{
    GetParamEventsStruct* query = call.Record<GetParamEventsStruct>();
    if (!query) return kFailure;
    call.instance->PrepareParamEvents();
    query->numEvents =
        call.instance->ParamTable().CollectParamEvents(query->events, query->numEvents);
    return FF_SUCCESS;
}

Answer OnGetParamDisplayName(const Call& call)
{
    const GetStringStruct* query = TextQuery(call);
    if (!query) return kFailure;
    return CopyText(call.instance->ParamTable().GetParamDisplayName(query->parameterNumber), query);
}

Answer OnGetInputStatus(const Call& call)
{
    return call.instance->GetInputStatus(call.Number());
}

// ---- Host state pushed into an instance

Answer OnSetTime(const Call& call)
{
    const double* seconds = call.Record<const double>();
    if (!seconds) return kFailure;
    return call.instance->SetTime(*seconds);
}

Answer OnSetBeatInfo(const Call& call)
{
    const SetBeatinfoStruct* record = call.Record<const SetBeatinfoStruct>();
    if (!record) return kFailure;
    call.instance->SetBeatInfo(record->bpm, record->barPhase);
    return FF_SUCCESS;
}

Answer OnSetHostInfo(const Call& call)
{
    const SetHostinfoStruct* record = call.Record<const SetHostinfoStruct>();
    if (!record) return kFailure;
    call.instance->SetHostInfo(record->name, record->version);
    return FF_SUCCESS;
}

Answer OnSetSampleRate(const Call& call)
{
    call.instance->SetSampleRate(call.Number());
    return FF_SUCCESS;
}

Answer OnEnablePluginCap(const Call&)
{
    // The only capability a host can enable is top-left texture orientation,
    // which no class of this plug-in takes.
    return kFailure;
}

// ---- The function-code table ---------------------------------------------------

enum class Needs : bool
{
    Nothing,
    Instance, // without an instance handle the code answers its failure value
};

struct CodeRow
{
    FFUInt32 code;
    Needs needs;
    // Answered when the handler answers nullopt, when a needed instance is
    // missing, and when an exception stops the call: 0 for codes whose result
    // is a text pointer or a count, FF_FAIL for the rest.
    FFResult failure;
    Answer (*handler)(const Call&);
};

using N = Needs;

// Every code the plug-in answers, in code order; any other code answers FF_FAIL.
constexpr CodeRow kCodes[] = {
    {FF_GET_INFO, N::Nothing, 0, OnGetInfo},
    {FF_DEINITIALISE, N::Nothing, FF_FAIL, OnDeinitialise},
    {FF_GET_NUM_PARAMETERS, N::Nothing, FF_FAIL, OnGetNumParameters},
    {FF_GET_PARAMETER_NAME, N::Nothing, 0, OnGetParameterName},
    {FF_GET_PARAMETER_DEFAULT, N::Nothing, FF_FAIL, OnGetParameterDefault},
    {FF_GET_PARAMETER_DISPLAY, N::Instance, FF_FAIL, OnGetParameterDisplay},
    {FF_SET_PARAMETER, N::Instance, FF_FAIL, OnSetParameter},
    {FF_GET_PARAMETER, N::Instance, FF_FAIL, OnGetParameter},
    {FF_GET_PLUGIN_CAPS, N::Nothing, FF_FAIL, OnGetPluginCaps},
    {FF_GET_EXTENDED_INFO, N::Nothing, 0, OnGetExtendedInfo},
    {FF_GET_PARAMETER_TYPE, N::Nothing, FF_FAIL, OnGetParameterType},
    {FF_GET_INPUT_STATUS, N::Instance, FF_FAIL, OnGetInputStatus},
    {FF_PROCESS_OPENGL, N::Instance, FF_FAIL, OnProcessOpenGL},
    {FF_INSTANTIATE_GL, N::Nothing, FF_FAIL, OnInstantiate},
    {FF_DEINSTANTIATE_GL, N::Instance, FF_FAIL, OnDeinstantiate},
    {FF_SET_TIME, N::Instance, FF_FAIL, OnSetTime},
    {FF_CONNECT, N::Instance, FF_FAIL, OnConnect},
    {FF_DISCONNECT, N::Instance, FF_FAIL, OnDisconnect},
    {FF_RESIZE, N::Instance, FF_FAIL, OnResize},
    {FF_GET_NUM_PARAMETER_ELEMENTS, N::Nothing, FF_FAIL, OnGetNumParameterElements},
    {FF_GET_PARAMETER_USAGE, N::Nothing, FF_FAIL, OnGetParameterUsage},
    {FF_GET_PLUGIN_SHORT_NAME, N::Nothing, 0, OnGetPluginShortName},
    {FF_INITIALISE_V2, N::Nothing, FF_FAIL, OnInitialise},
    {FF_GET_PARAMETER_ELEMENT_NAME, N::Nothing, 0, OnGetParameterElementName},
    {FF_GET_PARAMETER_ELEMENT_VALUE, N::Nothing, FF_FAIL, OnGetParameterElementValue},
    {FF_SET_PARAMETER_ELEMENT_VALUE, N::Instance, FF_FAIL, OnSetParameterElementValue},
    {FF_SET_BEATINFO, N::Instance, FF_FAIL, OnSetBeatInfo},
    {FF_SET_HOSTINFO, N::Instance, FF_FAIL, OnSetHostInfo},
    {FF_SET_SAMPLERATE, N::Instance, FF_FAIL, OnSetSampleRate},
    {FF_GET_RANGE, N::Nothing, FF_FAIL, OnGetRange},
    {FF_GET_THUMBNAIL, N::Nothing, FF_FAIL, OnGetThumbnail},
    {FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, N::Nothing, 0, OnGetNumFileExtensions},
    {FF_GET_FILE_PARAMETER_EXTENSION, N::Nothing, 0, OnGetFileExtension},
    {FF_GET_PARAM_VISIBILITY, N::Nothing, FF_FAIL, OnGetParamVisibility},
    {FF_GET_PARAMETER_EVENTS, N::Instance, FF_FAIL, OnGetParameterEvents},
    {FF_GET_NUM_ELEMENT_SEPARATORS, N::Nothing, 0, OnGetNumElementSeparators},
    {FF_GET_SEPARATOR_ELEMENT_INDEX, N::Nothing, FF_FAIL, OnGetSeparatorElementIndex},
    {FF_ENABLE_PLUGIN_CAP, N::Instance, FF_FAIL, OnEnablePluginCap},
    {FF_GET_PARAM_GROUP, N::Nothing, FF_FAIL, OnGetParamGroup},
    {FF_GET_PARAM_DISPLAY_NAME, N::Instance, FF_FAIL, OnGetParamDisplayName},
};

// One row per code, each with a handler, in code order.
constexpr bool WellFormed()
{
    for (std::size_t i = 0; i < std::size(kCodes); ++i)
    {
        if (!kCodes[i].handler) return false;
        if (i > 0 && kCodes[i - 1].code >= kCodes[i].code) return false;
    }
    return true;
}
static_assert(WellFormed(), "kCodes: one row per code, in code order, each with a handler");

const CodeRow* FindCode(FFUInt32 code)
{
    const auto end = std::end(kCodes);
    const auto it = std::lower_bound(std::begin(kCodes), end, code,
                                     [](const CodeRow& row, FFUInt32 c) { return row.code < c; });
    return it != end && it->code == code ? it : nullptr;
}

FFResult FailureValue(FFUInt32 code)
{
    const CodeRow* row = FindCode(code);
    return row ? row->failure : FF_FAIL;
}

FFResult Dispatch(FFUInt32 code, FFUInt64 input, FFUInt64 handle)
{
    const CodeRow* row = FindCode(code);
    if (!row) return FF_FAIL;
    const Call call{code, input, handle, AsRecord<CFFGLPlugin>(handle)};
    if (row->needs == Needs::Instance && !call.instance) return row->failure;
    return row->handler(call).value_or(row->failure);
}

} // namespace

void nuvhost::StoreLogCallback(FFLogCallback callback)
{
    nuvhost::SetHostLog(callback);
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
