#pragma once
// The one plug-in this library describes to the host, and how a plug-in class
// gets registered.
//
// A PluginDescription is built during static initialisation, before the host's
// first call, and building it makes it the registered description (building a
// second one replaces the first). The dispatcher answers codes 0 and 13 with
// pointers into it and calls its factory for the prototype and every GL
// instance. It is never changed after construction and lives until the library
// is unloaded; the instances its factory makes are never owned by it.
//
//     // in the effect's .cpp, at namespace scope:
//     static PluginRegistration<MyEffect> registration({"AB12", "My Effect", "", "", 1, 0});

#include "host/CFFGLPlugin.h"
#include "host/FFGL.h"

#include <string>

// Stores a newly made instance into *slot; FF_SUCCESS or FF_FAIL.
using PluginFactory = FFResult (*)(CFFGLPlugin** slot);
// Optional hook with plugMain's signature, called first by initialise.
using PluginMainHook = FFResult (*)(FFUInt32 code, FFUInt64 input, FFUInt64 instance);
// Optional hook called by deinitialise.
using PluginDeinitHook = void (*)();

struct PluginInfo
{
    std::string id;   // 4 characters
    std::string name; // at most 16 characters are shown
    std::string description;
    std::string about;
    FFUInt32 majorVersion = 1;
    FFUInt32 minorVersion = 0;
};

class PluginDescription
{
public:
    // Builds the description and registers it. Id and name are copied
    // character by character into the fixed record fields, stopping after a
    // copied zero; a name of 16 or more characters has no terminator.
    PluginDescription(PluginFactory factory, const char* id, const char* name, FFUInt32 apiMajor,
                      FFUInt32 apiMinor, FFUInt32 pluginMajor, FFUInt32 pluginMinor,
                      FFUInt32 pluginType, const char* description, const char* about,
                      FFUInt32 extendedDataSize = 0, const void* extendedDataBlock = nullptr,
                      PluginMainHook mainHook = nullptr, PluginDeinitHook deinitHook = nullptr);
    // Unregisters the description if it is still the registered one.
    ~PluginDescription();
    PluginDescription(const PluginDescription&) = delete;
    PluginDescription& operator=(const PluginDescription&) = delete;

    const PluginInfoStruct* Info() const { return &records_.info; }
    const PluginExtendedInfoStruct* ExtendedInfo() const { return &records_.extended; }
    PluginFactory Factory() const { return factory_; }
    PluginMainHook MainHook() const { return mainHook_; }
    PluginDeinitHook DeinitHook() const { return deinitHook_; }

    // The registered description, or null before static initialisation has
    // registered one (and after it is unloaded).
    static const PluginDescription* Registered();

private:
    // The extended record sits directly after the basic one.
    struct Records
    {
        PluginInfoStruct info;
        PluginExtendedInfoStruct extended;
    } records_{};
    std::string description_;
    std::string about_;
    PluginFactory factory_ = nullptr;
    PluginMainHook mainHook_ = nullptr;
    PluginDeinitHook deinitHook_ = nullptr;
};
static_assert(sizeof(PluginInfoStruct) % alignof(PluginExtendedInfoStruct) == 0,
              "the extended record must follow the basic one without a gap");

template <class T> FFResult CreatePluginInstance(CFFGLPlugin** slot)
{
    if (!slot) return FF_FAIL;
    *slot = new T();
    return FF_SUCCESS;
}

// Registers plug-in class T: API 2.1, type effect, no extended data, no hooks.
template <class T> class PluginRegistration
{
public:
    explicit PluginRegistration(const PluginInfo& info)
        : description_(&CreatePluginInstance<T>, info.id.c_str(), info.name.c_str(), FF_API_MAJOR,
                       FF_API_MINOR, info.majorVersion, info.minorVersion, FF_EFFECT,
                       info.description.c_str(), info.about.c_str())
    {
    }
    const PluginDescription& Description() const { return description_; }

private:
    PluginDescription description_;
};
