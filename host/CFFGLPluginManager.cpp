/*
 * Keeps the parameter rows in the order they were added and finds them by number with a linear
 * scan that answers the first match. The Add* calls append rows; the setters change a found row
 * and ignore unknown numbers or element indexes. Display-name, visibility and raised changes
 * collect flags in each row's pendingEvents until CollectParamEvents hands them to the host and
 * clears them.
 */
#include "host/CFFGLPluginManager.h"

#include <algorithm>
#include <utility>

CFFGLPluginManager::CFFGLPluginManager() = default;

CFFGLPluginManager::~CFFGLPluginManager() = default;

ParamEntry& CFFGLPluginManager::AppendRow(FFUInt32 number, const std::string& name, FFUInt32 type,
                                          FFUInt32 elementCount)
{
    // No duplicate check: a second row with an existing number is stored but FindRow never reaches
    // it.
    ParamEntry& row = params_.emplace_back();
    row.number = number;
    row.name = name;
    row.type = type;
    row.elements.resize(elementCount);
    return row;
}

void CFFGLPluginManager::AddStandardRow(FFUInt32 number, const std::string& name, FFUInt32 type,
                                        float defaultValue)
{
    // Only standard rows clamp their default into 0..1: 1.5 becomes 1.0, while other types keep it
    // as given.
    if (type == FF_TYPE_STANDARD) defaultValue = std::clamp(defaultValue, 0.0f, 1.0f);
    AppendRow(number, name, type, 1).defaultValue = defaultValue;
}

void CFFGLPluginManager::AddOptionRow(FFUInt32 number, const std::string& name,
                                      FFUInt32 elementCount, float defaultValue)
{
    AppendRow(number, name, FF_TYPE_OPTION, elementCount).defaultValue = defaultValue;
}

void CFFGLPluginManager::AddBufferRow(FFUInt32 number, const std::string& name,
                                      FFUInt32 elementCount, FFUInt32 usage)
{
    AppendRow(number, name, FF_TYPE_BUFFER, elementCount).usage = usage;
}

void CFFGLPluginManager::AddTextRow(FFUInt32 number, const std::string& name, FFUInt32 type,
                                    const std::string& defaultText)
{
    AppendRow(number, name, type, 1).defaultText = defaultText;
}

void CFFGLPluginManager::AddFileRow(FFUInt32 number, const std::string& name,
                                    std::vector<std::string> extensions,
                                    const std::string& defaultText)
{
    // File rows get no elements, so SetParamElementInfo and SetParamElementValue ignore every
    // element index for them.
    ParamEntry& row = AppendRow(number, name, FF_TYPE_FILE, 0);
    row.fileExtensions = std::move(extensions);
    row.defaultText = defaultText;
}

void CFFGLPluginManager::SetParamElementInfo(FFUInt32 number, FFUInt32 element,
                                             const std::string& name, float value)
{
    ParamEntry* row = FindRow(number);
    if (!row || element >= row->elements.size()) return;
    row->elements[element].name = name;
    row->elements[element].value = value;
}

void CFFGLPluginManager::SetParamRange(FFUInt32 number, float min, float max)
{
    if (ParamEntry* row = FindRow(number)) row->range = {min, max};
}

void CFFGLPluginManager::SetParamDefault(FFUInt32 number, float value)
{
    if (ParamEntry* row = FindRow(number)) row->defaultValue = value;
}

void CFFGLPluginManager::SetParamGroup(FFUInt32 number, const std::string& group)
{
    if (ParamEntry* row = FindRow(number)) row->group = group;
}

void CFFGLPluginManager::SetParamDisplayName(FFUInt32 number, const std::string& displayName,
                                             bool notify)
{
    ParamEntry* row = FindRow(number);
    if (!row) return;
    // Flags are raised only when notify is set and the name really changes, so setting the same
    // name twice raises nothing.
    const bool changed = row->displayName != displayName;
    row->displayName = displayName;
    if (notify && changed) row->pendingEvents |= FF_EVENT_FLAG_DISPLAY_NAME;
}

void CFFGLPluginManager::SetParamVisibility(FFUInt32 number, bool visible, bool notify)
{
    ParamEntry* row = FindRow(number);
    if (!row) return;
    const bool changed = row->visible != visible;
    row->visible = visible;
    if (notify && changed) row->pendingEvents |= FF_EVENT_FLAG_VISIBILITY;
}

void CFFGLPluginManager::RaiseParamEvents(FFUInt32 number, FFUInt64 flags)
{
    if (ParamEntry* row = FindRow(number)) row->pendingEvents |= flags;
}

bool CFFGLPluginManager::SetParamElementValue(FFUInt32 number, FFUInt32 element, float value)
{
    ParamEntry* row = FindRow(number);
    if (!row || element >= row->elements.size()) return false;
    row->elements[element].value = value;
    return true;
}

const ParamEntry* CFFGLPluginManager::FindRow(FFUInt32 number) const
{
    for (const ParamEntry& row : params_)
        if (row.number == number) return &row;
    return nullptr;
}

ParamEntry* CFFGLPluginManager::FindRow(FFUInt32 number)
{
    // Reuses the const search and casts the constness back off, the object itself being non-const.
    return const_cast<ParamEntry*>(std::as_const(*this).FindRow(number));
}

const char* CFFGLPluginManager::GetParamName(FFUInt32 number) const
{
    const ParamEntry* row = FindRow(number);
    return row ? row->name.c_str() : nullptr;
}

FFUInt32 CFFGLPluginManager::GetParamType(FFUInt32 number) const
{
    const ParamEntry* row = FindRow(number);
    // Unknown numbers answer FF_TYPE_INVALID, which GetParameterDisplay treats like a missing row.
    return row ? row->type : FF_TYPE_INVALID;
}

const char* CFFGLPluginManager::GetParamDisplayName(FFUInt32 number) const
{
    const ParamEntry* row = FindRow(number);
    return row ? row->displayName.c_str() : nullptr;
}

const char* CFFGLPluginManager::GetParamGroup(FFUInt32 number) const
{
    const ParamEntry* row = FindRow(number);
    return row ? row->group.c_str() : nullptr;
}

FFUInt32 CFFGLPluginManager::CollectParamEvents(ParamEventStruct* events, FFUInt32 capacity)
{
    // Without a buffer the answer is how many rows have flags pending, so the host can size one
    // before the second call; nothing is cleared.
    if (!events)
    {
        return static_cast<FFUInt32>(std::count_if(
            params_.begin(), params_.end(), [](const ParamEntry& r) { return r.pendingEvents; }));
    }
    FFUInt32 written = 0;
    for (ParamEntry& row : params_)
    {
        // Rows past capacity keep their flags for the next call: three pending rows and capacity 2
        // write two events and leave the third pending; capacity 0 writes nothing.
        if (written >= capacity) break;
        if (!row.pendingEvents) continue;
        events[written].ParameterNumber = row.number;
        events[written].eventFlags = row.pendingEvents;
        // Flags are cleared only once written, so each change reaches the host once.
        row.pendingEvents = 0;
        ++written;
    }
    return written;
}
