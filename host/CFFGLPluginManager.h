#pragma once
// The host-visible parameter table and the plug-in-level answers.
//
// Who calls: the plug-in framework fills the table while parameters are added
// (in constructors, before the host reads it); the dispatcher reads it to answer
// the host; the effect engine changes display names, visibility and groups at
// run time. All on the host's render thread, never concurrently.
//
// Every operation that names a parameter number uses the first row carrying
// that number (rows are added in number order 0, 1, 2, ...). A number without a
// row changes nothing and answers the "missing" value documented per call.
//
// Texts returned as const char* point into the row and stay valid until that
// row's text changes or the table is destroyed. Rows are not added after the
// host has read the table, so name pointers handed to a host stay put.

#include "host/FFGL.h"

#include <cstdint>
#include <string>
#include <vector>

struct ParamElement
{
    std::string name;
    float value = 0.0f;
};

struct ParamEntry
{
    FFUInt32 number = 0;
    std::string name;
    std::string displayName;
    FFUInt32 type = FF_TYPE_STANDARD;
    std::vector<ParamElement> elements;
    std::vector<FFUInt32> separators;
    FFUInt32 usage = FF_USAGE_STANDARD;
    bool visible = true;
    RangeStruct range{0.0f, 1.0f};
    float defaultValue = 0.0f;
    std::string defaultText;
    std::vector<std::string> fileExtensions;
    FFUInt64 pendingEvents = 0;
    std::string group;
};

class CFFGLPluginManager
{
public:
    CFFGLPluginManager();
    virtual ~CFFGLPluginManager();
    CFFGLPluginManager(const CFFGLPluginManager&) = delete;
    CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;

    // ---- Adding rows (each appends one row; unnamed fields keep their defaults)
    // FF_TYPE_STANDARD defaults are clamped to [0, 1]; other types keep theirs.
    void AddStandardRow(FFUInt32 number, const std::string& name, FFUInt32 type,
                        float defaultValue);
    // FF_TYPE_OPTION with elementCount empty elements.
    void AddOptionRow(FFUInt32 number, const std::string& name, FFUInt32 elementCount,
                      float defaultValue);
    // FF_TYPE_BUFFER with elementCount empty elements and the given usage.
    void AddBufferRow(FFUInt32 number, const std::string& name, FFUInt32 elementCount,
                      FFUInt32 usage);
    void AddTextRow(FFUInt32 number, const std::string& name, FFUInt32 type,
                    const std::string& defaultText);
    // FF_TYPE_FILE, no elements; the extension list is taken over.
    void AddFileRow(FFUInt32 number, const std::string& name, std::vector<std::string> extensions,
                    const std::string& defaultText);

    // ---- Changing rows
    // An element index at or beyond the element count changes nothing.
    void SetParamElementInfo(FFUInt32 number, FFUInt32 element, const std::string& name,
                             float value);
    void SetParamRange(FFUInt32 number, float min, float max);
    void SetParamDefault(FFUInt32 number, float value);
    void SetParamGroup(FFUInt32 number, const std::string& group);
    // With notify, a text that differs from the current one raises the display
    // name event.
    void SetParamDisplayName(FFUInt32 number, const std::string& displayName, bool notify);
    // With notify, a changed flag raises the visibility event.
    void SetParamVisibility(FFUInt32 number, bool visible, bool notify);
    void RaiseParamEvents(FFUInt32 number, FFUInt64 flags);
    // False when the row or the element does not exist.
    bool SetParamElementValue(FFUInt32 number, FFUInt32 element, float value);

    // ---- Lookups
    const ParamEntry* FindRow(FFUInt32 number) const;
    ParamEntry* FindRow(FFUInt32 number);
    FFUInt32 GetNumParams() const { return static_cast<FFUInt32>(params_.size()); }
    // Every row in table order, for readers that check the table as a whole.
    const std::vector<ParamEntry>& Rows() const { return params_; }
    // Null for a number without a row.
    const char* GetParamName(FFUInt32 number) const;
    // FF_TYPE_INVALID for a number without a row.
    FFUInt32 GetParamType(FFUInt32 number) const;
    const char* GetParamDisplayName(FFUInt32 number) const;
    const char* GetParamGroup(FFUInt32 number) const;

    // Fills events with at most capacity records of rows whose flags are set,
    // in table order, and clears exactly those rows' flags. Answers how many
    // were written. With events null nothing is cleared and the number of
    // rows with pending flags is answered.
    FFUInt32 CollectParamEvents(ParamEventStruct* events, FFUInt32 capacity);

    // ---- Plug-in level
    void SetMinInputs(int n) { minInputs_ = n; }
    void SetMaxInputs(int n) { maxInputs_ = n; }
    int GetMinInputs() const { return minInputs_; }
    int GetMaxInputs() const { return maxInputs_; }
    bool IsSetTimeSupported() const { return setTimeSupported_; }

private:
    // A row with elementCount unnamed elements of value 0 and every other
    // field at its default.
    ParamEntry& AppendRow(FFUInt32 number, const std::string& name, FFUInt32 type,
                          FFUInt32 elementCount);

    std::vector<ParamEntry> params_;
    int minInputs_ = 0;
    int maxInputs_ = 0;
    bool setTimeSupported_ = true;
};
