/*
 * Fills the host-facing info records from the constructor's arguments and keeps one process-wide
 * pointer to the most recently built description, which Registered hands to the dispatcher.
 * Description and about are copied into the object's own strings, so the record's text pointers
 * stay valid while the object lives. Destroying the registered object clears the pointer.
 */
#include "host/PluginDescription.h"

namespace
{

// Constant-initialised, so it is valid before any dynamic initialiser runs.
const PluginDescription* g_registered = nullptr;

// Copies at most capacity characters, including the terminator when it fits; a null text leaves
// the zero-initialised field as it was.
void CopyField(char* field, std::size_t capacity, const char* text)
{
    if (!text) return;
    for (std::size_t i = 0; i < capacity; ++i)
    {
        field[i] = text[i];
        if (text[i] == '\0') break;
    }
}

} // namespace

PluginDescription::PluginDescription(PluginFactory factory, const char* id, const char* name,
                                     FFUInt32 apiMajor, FFUInt32 apiMinor, FFUInt32 pluginMajor,
                                     FFUInt32 pluginMinor, FFUInt32 pluginType,
                                     const char* description, const char* about,
                                     FFUInt32 extendedDataSize, const void* extendedDataBlock,
                                     PluginMainHook mainHook, PluginDeinitHook deinitHook)
    : description_(description ? description : ""), about_(about ? about : ""), factory_(factory),
      mainHook_(mainHook), deinitHook_(deinitHook)
{
    records_.info.APIMajorVersion = apiMajor;
    records_.info.APIMinorVersion = apiMinor;
    CopyField(records_.info.PluginUniqueID, sizeof(records_.info.PluginUniqueID), id);
    CopyField(records_.info.PluginName, sizeof(records_.info.PluginName), name);
    records_.info.PluginType = pluginType;

    records_.extended.PluginMajorVersion = pluginMajor;
    records_.extended.PluginMinorVersion = pluginMinor;
    // These point into description_ and about_, which are never changed afterwards, so the
    // pointers do not move.
    records_.extended.Description = description_.c_str();
    records_.extended.About = about_.c_str();
    // The block is the caller's; registrations pass static data or none.
    records_.extended.FreeFrameExtendedDataSize = extendedDataBlock ? extendedDataSize : 0;
    records_.extended.FreeFrameExtendedDataBlock = extendedDataBlock;

    // The last description constructed wins.
    g_registered = this;
}

PluginDescription::~PluginDescription()
{
    // A replaced description leaves its successor registered when it is destroyed.
    if (g_registered == this) g_registered = nullptr;
}

const PluginDescription* PluginDescription::Registered()
{
    return g_registered;
}
