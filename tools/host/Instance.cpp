/*
 * Wraps each per-instance plug-in function code in a typed call that goes through the owning
 * Module's Call or CallWith with this instance's handle. Create sends the instantiate code with a
 * copy of the viewport and keeps the plug-in's answer as the handle. Deinstantiate then zeroes the
 * handle, so the destructor's call does not reach the plug-in a second time. Numeric getters
 * decode the raw answer as float bits and text getters as a pointer, and both read kFail as no
 * value.
 */
#include "tools/host/Instance.h"

namespace standin
{

std::unique_ptr<Instance> Instance::Create(const Module& module, const ViewportRecord& viewport,
                                           std::uint64_t* result)
{
    // CallWith is handed a local copy because viewport is const; the Instance keeps the caller's
    // value, not whatever the plug-in leaves in the copy.
    ViewportRecord record = viewport;
    const std::uint64_t answer = module.CallWith(kInstantiateGL, &record);
    if (result) *result = answer;
    // Both kFail and 0 are refused, because a zero handle is what Deinstantiate uses to mean the
    // instance is already gone.
    if (answer == kFail || answer == 0) return nullptr;
    return std::unique_ptr<Instance>(new Instance(module, answer, viewport));
}

Instance::~Instance()
{
    Deinstantiate();
}

std::uint64_t Instance::Deinstantiate()
{
    // A zero handle means code 19 has already been sent, so a second call answers kFail without
    // reaching the plug-in.
    if (!handle_) return kFail;
    const std::uint64_t answer = module_.Call(kDeinstantiateGL, 0, handle_);
    handle_ = 0;
    return answer;
}

std::uint64_t Instance::SetParam(std::uint32_t number, float value) const
{
    // The float travels as its bit pattern in the low 32 bits of the record's value; for example,
    // 1.0f goes as 0x3F800000.
    SetParameterRecord record{number, ResultFromFloat(value)};
    return module_.CallWith(kSetParameter, &record, handle_);
}

std::uint64_t Instance::SetParamText(std::uint32_t number, const char* text) const
{
    // Text parameters use the same code 8 but carry the pointer itself, so the string must stay
    // alive for the whole call.
    SetParameterRecord record{number, reinterpret_cast<std::uintptr_t>(text)};
    return module_.CallWith(kSetParameter, &record, handle_);
}

std::uint64_t Instance::GetParamRaw(std::uint32_t number) const
{
    return module_.Call(kGetParameter, number, handle_);
}

std::optional<float> Instance::GetParam(std::uint32_t number) const
{
    const std::uint64_t result = GetParamRaw(number);
    // A float whose encoding equals kFail cannot be told apart from a failure and reads as no
    // value.
    if (result == kFail) return std::nullopt;
    return FloatFromResult(result);
}

const char* Instance::GetParamText(std::uint32_t number) const
{
    const std::uint64_t result = GetParamRaw(number);
    return result == kFail ? nullptr : TextFromResult(result);
}

std::uint64_t Instance::DisplayRaw(std::uint32_t number) const
{
    return module_.Call(kGetParameterDisplay, number, handle_);
}

const char* Instance::Display(std::uint32_t number) const
{
    const std::uint64_t result = DisplayRaw(number);
    return result == kFail ? nullptr : TextFromResult(result);
}

std::uint64_t Instance::SetElementValue(std::uint32_t number, std::uint32_t index,
                                        float value) const
{
    ElementValueRecord record{number, index, value};
    return module_.CallWith(kSetParameterElementValue, &record, handle_);
}

std::optional<std::string> Instance::DisplayName(std::uint32_t number,
                                                 std::uint32_t bufferSize) const
{
    // The extra byte beyond bufferSize stays zero, so the string built below is terminated even
    // when the plug-in fills all bufferSize bytes.
    std::vector<char> buffer(bufferSize + 1, '\0');
    TextQuery query{number, buffer.data(), bufferSize};
    if (module_.CallWith(kGetParamDisplayName, &query, handle_) != kSuccess) return std::nullopt;
    return std::string(buffer.data());
}

std::uint64_t Instance::ParamEvents(std::vector<ParamEventRecord>* events, std::uint32_t capacity,
                                    std::uint32_t* count) const
{
    ParamEventsQuery query{capacity, nullptr};
    if (events)
    {
        // Slots start with parameter number 0xFFFFFFFF, so entries the plug-in did not write can
        // be told apart from real ones.
        events->assign(capacity, ParamEventRecord{0xFFFFFFFFu, 0});
        query.events = events->data();
        // A zero-capacity query still hands over an array.
        static ParamEventRecord none{};
        // An empty vector's data() may be null, so a shared static record is passed instead and
        // the plug-in still receives a non-null array.
        if (capacity == 0) query.events = &none;
    }
    const std::uint64_t answer = module_.CallWith(kGetParamEvents, &query, handle_);
    // The vector is trimmed only on success and only when the reported count fits. For example,
    // capacity 4 and count 2 gives size 2, while a count of 6 leaves all 4 slots and *count shows
    // 6.
    if (events && answer == kSuccess && query.count <= capacity) events->resize(query.count);
    if (count) *count = query.count;
    return answer;
}

std::uint64_t Instance::SetTime(double seconds) const
{
    // A mutable local is needed so that a pointer to the double can be passed.
    double value = seconds;
    return module_.CallWith(kSetTime, &value, handle_);
}

std::uint64_t Instance::SetBeatInfo(float bpm, float barPhase) const
{
    BeatRecord record{bpm, barPhase};
    return module_.CallWith(kSetBeatInfo, &record, handle_);
}

std::uint64_t Instance::SetHostInfo(const char* name, const char* version) const
{
    HostInfoRecord record{name, version};
    return module_.CallWith(kSetHostInfo, &record, handle_);
}

std::uint64_t Instance::SetSampleRate(std::uint32_t rate) const
{
    return module_.Call(kSetSampleRate, rate, handle_);
}

std::uint64_t Instance::Resize(const ViewportRecord& viewport) const
{
    ViewportRecord record = viewport;
    return module_.CallWith(kResize, &record, handle_);
}

std::uint64_t Instance::InputStatus(std::uint32_t index) const
{
    return module_.Call(kGetInputStatus, index, handle_);
}

std::uint64_t Instance::EnableCapability(std::uint32_t capability) const
{
    return module_.Call(kEnablePluginCap, capability, handle_);
}

std::uint64_t Instance::Connect() const
{
    return module_.Call(kConnect, 0, handle_);
}
std::uint64_t Instance::Disconnect() const
{
    return module_.Call(kDisconnect, 0, handle_);
}

// The record is sent exactly as given; nothing is bound or restored here, unlike ProcessFrame.
std::uint64_t Instance::Process(ProcessRecord& record) const
{
    return module_.CallWith(kProcessOpenGL, &record, handle_);
}

} // namespace standin
