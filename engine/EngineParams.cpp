/*
 * Reads engine parameters from the frame host, falling back to each spec's default when the host
 * has no value.
 */
#include "engine/EngineParams.h"

#include "engine/FrameHost.h"

#include <algorithm>

namespace nuvfx
{

float EngineParamOr(const FrameHost& host, EngineParam id)
{
    return host.EngineParamValue(id).value_or(SpecOf(id).defaultValue);
}

float EngineParamBounded(const FrameHost& host, EngineParam id)
{
    const EngineParamSpec& spec = SpecOf(id);
    const float v = EngineParamOr(host, id);
    // v == v is false only for NaN, so a NaN gives the default; other values are clamped to
    // min..max.
    return v == v ? std::clamp(v, spec.min, spec.max) : spec.defaultValue;
}

} // namespace nuvfx
