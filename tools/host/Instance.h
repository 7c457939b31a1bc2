#pragma once
// standin::Instance — one GL instance of a plug-in, owned like a host owns it.
//
// Create sends code 18 with the host's viewport (a GL context must be
// current); the destructor sends code 19 unless Deinstantiate already did.
// Every per-instance function code has a typed wrapper; raw answers are
// returned where the exact value matters to tests (FF_SUCCESS / FF_FAIL).
//
// To draw a frame with the host's GL state handled like a real host, use
// standin::ProcessFrame (tools/host/HostGL.h); Process() sends code 17 as is.
//
// The Module must outlive its Instances. One thread, like a host.

#include "tools/host/FFGLRecords.h"
#include "tools/host/Module.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standin
{

class Instance
{
public:
    // Answers null when code 18 fails; *result (when given) gets its raw answer.
    static std::unique_ptr<Instance> Create(const Module& module, const ViewportRecord& viewport,
                                            std::uint64_t* result = nullptr);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    std::uint64_t Handle() const { return handle_; }
    const Module& GetModule() const { return module_; }

    // Code 19 now (the destructor then does nothing). Raw answer.
    std::uint64_t Deinstantiate();

    // ---- Parameters
    std::uint64_t SetParam(std::uint32_t number, float value) const;          // 8
    std::uint64_t SetParamText(std::uint32_t number, const char* text) const; // 8
    std::uint64_t GetParamRaw(std::uint32_t number) const;                    // 9
    std::optional<float> GetParam(std::uint32_t number) const;                // 9 numeric
    const char* GetParamText(std::uint32_t number) const; // 9 text, null on FF_FAIL
    const char* Display(std::uint32_t number) const;      // 7, null on FF_FAIL
    std::uint64_t DisplayRaw(std::uint32_t number) const; // 7
    std::uint64_t SetElementValue(std::uint32_t number, std::uint32_t index,
                                  float value) const; // 37
    // Code 51 into a zeroed buffer of bufferSize bytes; empty on failure.
    std::optional<std::string> DisplayName(std::uint32_t number,
                                           std::uint32_t bufferSize = 256) const;
    // Code 46. With events null the pending count is asked; otherwise up to
    // capacity records are collected into *events (resized to the number written).
    std::uint64_t ParamEvents(std::vector<ParamEventRecord>* events, std::uint32_t capacity,
                              std::uint32_t* count = nullptr) const;

    // ---- Host state
    std::uint64_t SetTime(double seconds) const;                            // 20
    std::uint64_t SetBeatInfo(float bpm, float barPhase) const;             // 38
    std::uint64_t SetHostInfo(const char* name, const char* version) const; // 39
    std::uint64_t SetSampleRate(std::uint32_t rate) const;                  // 40
    std::uint64_t Resize(const ViewportRecord& viewport) const;             // 23
    std::uint64_t InputStatus(std::uint32_t index) const;                   // 16
    std::uint64_t EnableCapability(std::uint32_t capability) const;         // 49

    // ---- Lifecycle
    std::uint64_t Connect() const;    // 21
    std::uint64_t Disconnect() const; // 22
    // Code 17 with the record as given; the caller has bound record.hostFBO.
    std::uint64_t Process(ProcessRecord& record) const;

    const ViewportRecord& Viewport() const { return viewport_; }

private:
    Instance(const Module& module, std::uint64_t handle, const ViewportRecord& viewport)
        : module_(module), handle_(handle), viewport_(viewport)
    {
    }
    const Module& module_;
    std::uint64_t handle_ = 0;
    ViewportRecord viewport_{};
};

} // namespace standin
