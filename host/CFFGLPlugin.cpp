/*
 * Base behaviour of a plug-in instance: the GL operations and parameter accessors answer success
 * or failure without doing work, the host-state setters store what the host pushes, and parameter
 * display text is formatted into per-parameter buffers under a lock.
 */
#include "host/CFFGLPlugin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CFFGLPlugin::CFFGLPlugin() = default;

CFFGLPlugin::~CFFGLPlugin() = default;

FFResult CFFGLPlugin::InitGL(const FFGLViewportStruct* viewport)
{
    // A null viewport keeps the one stored before; Resize does the same.
    if (viewport) currentViewport = *viewport;
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::DeInitGL()
{
    return FF_SUCCESS;
}

const char* CFFGLPlugin::DisplayText(FFUInt32 number, float value)
{
    std::lock_guard<std::mutex> hold(displayLock_);
    // Asking for parameter 5 first grows the deque to 6 buffers; a deque grows without moving
    // existing buffers, so texts handed out earlier stay where they were.
    if (displayTexts_.size() <= number) displayTexts_.resize(std::size_t(number) + 1);
    return FormatDisplay(value, displayTexts_[number].text);
}

const char* CFFGLPlugin::FormatDisplay(float value, char (&buffer)[17])
{
    // "%f" of a large float runs to ~47 characters; the host sees the first 16.
    char text[64];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    std::memset(buffer, 0, sizeof(buffer));
    // The buffer is zeroed first and at most 16 characters are copied, so byte 17 always ends the
    // text: 1e9 prints "1000000000.000000" and the host gets "1000000000.00000".
    std::memcpy(buffer, text, std::min<std::size_t>(std::strlen(text), 16));
    return buffer;
}

const char* CFFGLPlugin::GetParameterDisplay(FFUInt32 number)
{
    // Rows come from the describing table when one is set, values from this instance.
    const CFFGLPluginManager* table = describingTable_ ? describingTable_ : this;
    const ParamEntry* row = table->FindRow(number);
    if (!row || row->type == FF_TYPE_INVALID) return nullptr;
    if (row->type == FF_TYPE_TEXT || row->type == FF_TYPE_FILE) return GetTextParameter(number);
    return DisplayText(number, GetFloatParameter(number));
}

FFResult CFFGLPlugin::SetFloatParameter(FFUInt32, float)
{
    return FF_FAIL;
}
FFResult CFFGLPlugin::SetTextParameter(FFUInt32, const char*)
{
    return FF_FAIL;
}
float CFFGLPlugin::GetFloatParameter(FFUInt32)
{
    return 0.0f;
}
const char* CFFGLPlugin::GetTextParameter(FFUInt32)
{
    return FailText();
}
FFResult CFFGLPlugin::ProcessOpenGL(ProcessOpenGLStruct*)
{
    return FF_FAIL;
}

FFResult CFFGLPlugin::SetTime(double seconds)
{
    hostTime = seconds;
    return FF_SUCCESS;
}

void CFFGLPlugin::SetBeatInfo(float newBpm, float newBarPhase)
{
    bpm = newBpm;
    barPhase = newBarPhase;
}

void CFFGLPlugin::SetHostInfo(const char* name, const char* version)
{
    hostName = name ? name : "";
    hostVersion = version ? version : "";
}

void CFFGLPlugin::SetSampleRate(FFUInt32 rate)
{
    sampleRate = rate;
}
void CFFGLPlugin::PrepareParamEvents() {}

FFResult CFFGLPlugin::GetInputStatus(FFUInt32 index)
{
    const int maxInputs = GetMaxInputs();
    // The maxInputs > 0 test keeps a negative count from turning into a huge unsigned bound.
    return maxInputs > 0 && index < static_cast<FFUInt32>(maxInputs) ? 1 : FF_FAIL;
}

const char* CFFGLPlugin::GetShortName()
{
    return nullptr;
}
FFResult CFFGLPlugin::Connect()
{
    return FF_SUCCESS;
}
FFResult CFFGLPlugin::Disconnect()
{
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::Resize(const FFGLViewportStruct* viewport)
{
    if (viewport) currentViewport = *viewport;
    return FF_SUCCESS;
}
