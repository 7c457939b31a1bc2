#pragma once
// One plug-in instance as the host sees it: the parameter table (inherited),
// the host state the host pushes in (viewport, time, tempo, host identity,
// sample rate) and the FFGL operations with their base behaviour.
//
// Who calls: the dispatcher (host/PlugMain.cpp), on the host's render thread
// with the host's GL context current for the GL operations (InitGL, DeInitGL,
// ProcessOpenGL, Resize). Calls never overlap.
//
// Ownership: the prototype instance belongs to the dispatcher; every GL
// instance belongs to the host's handle from code 18 until code 19. The
// destructor releases memory only, never GL objects (DeInitGL does that).
// Each GL instance holds the record of the context it was initialised in
// (gl/ContextRecord.h); the dispatcher sets it before InitGL and runs frames
// and a deleting DeInitGL only while that record is current.

#include "gl/ContextRecord.h"
#include "host/CFFGLPluginManager.h"
#include "host/FFGL.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

class CFFGLPlugin : public CFFGLPluginManager
{
public:
    CFFGLPlugin();
    ~CFFGLPlugin() override;

    // ---- FFGL operations, in this order (derived classes override them)
    // Called once after instantiation with the host's context current; the
    // viewport is the host's output area. Base: copies it.
    virtual FFResult InitGL(const FFGLViewportStruct* viewport);
    // Releases every GL object of the instance. Context current.
    virtual FFResult DeInitGL();
    // Text for the host's value display. Base: "%f" of the float value in a
    // 16-character buffer of this instance and parameter (DisplayText);
    // text and file rows answer GetTextParameter. Null without a row.
    virtual const char* GetParameterDisplay(FFUInt32 number);
    virtual FFResult SetFloatParameter(FFUInt32 number, float value);
    // text may be null.
    virtual FFResult SetTextParameter(FFUInt32 number, const char* text);
    virtual float GetFloatParameter(FFUInt32 number);
    // Base: the FF_FAIL value as a pointer (the host must not read it).
    virtual const char* GetTextParameter(FFUInt32 number);
    // One frame. The host has bound record->HostFBO and set the viewport.
    virtual FFResult ProcessOpenGL(ProcessOpenGLStruct* record);
    virtual FFResult SetTime(double seconds);
    virtual void SetBeatInfo(float bpm, float barPhase);
    // Either text may be null (taken as empty).
    virtual void SetHostInfo(const char* name, const char* version);
    virtual void SetSampleRate(FFUInt32 rate);
    // Called before the host collects parameter events (code 46).
    virtual void PrepareParamEvents();
    virtual FFResult GetInputStatus(FFUInt32 index);
    virtual const char* GetShortName();
    virtual FFResult Connect();
    virtual FFResult Disconnect();
    virtual FFResult Resize(const FFGLViewportStruct* viewport);

    // ---- Dispatcher bookkeeping
    // The table that describes this instance's parameters (the instance itself
    // for GL instances). Never owned.
    CFFGLPluginManager* DescribingTable() const { return describingTable_; }
    void SetDescribingTable(CFFGLPluginManager* table) { describingTable_ = table; }
    // The table to read and change this instance's rows in: the describing
    // table when one is set, else the instance's own.
    CFFGLPluginManager& ParamTable()
    {
        if (describingTable_) return *describingTable_;
        return *this;
    }
    const CFFGLPluginManager& ParamTable() const
    {
        if (describingTable_) return *describingTable_;
        return *this;
    }
    // Whether the host has been told that this instance's frames are refused
    // outside its context: it is told once.
    bool ForeignContextReported() const { return foreignContextReported_; }
    void SetForeignContextReported() { foreignContextReported_ = true; }
    bool IsConnected() const { return connected_; }
    void SetConnected(bool connected) { connected_ = connected; }
    // The record of the context this instance was initialised in; null
    // before code 18.
    const std::shared_ptr<ffglex::ContextRecord>& GLContext() const { return glContext_; }
    void SetGLContext(std::shared_ptr<ffglex::ContextRecord> record)
    {
        glContext_ = std::move(record);
    }

    // ---- Host state, as last pushed by the host
    const FFGLViewportStruct& GetViewport() const { return currentViewport; }
    float GetBpm() const { return bpm; }
    float GetBarPhase() const { return barPhase; }
    double GetHostTime() const { return hostTime; }
    const std::string& GetHostName() const { return hostName; }
    const std::string& GetHostVersion() const { return hostVersion; }
    FFUInt32 GetSampleRate() const { return sampleRate; }

protected:
    // Formats value with "%f" into a 16-character buffer the caller owns
    // (17 bytes with the terminator) and answers it.
    static const char* FormatDisplay(float value, char (&buffer)[17]);
    // Formats value as FormatDisplay does into this instance's buffer for
    // parameter `number` and answers it. Each parameter of each instance has
    // a buffer of its own (made on its first display), so that a host's
    // interface and render threads asking for two parameters' texts at once,
    // or two instances' texts, never get each other's; an answer stays valid
    // until the next display call for the same parameter of the instance.
    // Any thread.
    const char* DisplayText(FFUInt32 number, float value);

    FFGLViewportStruct currentViewport{0, 0, 0, 0};
    float bpm = 120.0f;
    float barPhase = 0.0f;
    std::string hostName;
    std::string hostVersion;
    double hostTime = 0.0;
    FFUInt32 sampleRate = 0;

private:
    std::mutex displayLock_;
    struct DisplayBuffer
    {
        char text[17] = {};
    };
    std::deque<DisplayBuffer> displayTexts_; // by parameter number; growing keeps addresses
    CFFGLPluginManager* describingTable_ = nullptr;
    bool connected_ = false;
    bool foreignContextReported_ = false;
    std::shared_ptr<ffglex::ContextRecord> glContext_;
};

// The FF_FAIL value as a text pointer: what text operations answer when they
// have no text. Hosts compare, never read, it.
inline const char* FailText()
{
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(FF_FAIL));
}
