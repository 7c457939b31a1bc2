#pragma once
// The FFGL 2.x wire contract as this plug-in speaks it: result values, function
// codes, capability and type codes, and the records a host passes through
// plugMain. Every record is laid out for a 64-bit host (little-endian x86-64 /
// ARM64 / Windows x64 agree on these layouts); the static_asserts below pin each
// offset and size so a compiler or a careless edit can never move a byte the
// host reads.
//
// Nothing here owns memory. Text and record pointers handed to or returned by
// plugMain belong to whoever the entry-point contract in host/PlugMain.h says.

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void*) == 8, "FFGL 2 records are laid out for 64-bit hosts");

using FFUInt32 = std::uint32_t;
using FFUInt64 = std::uint64_t;
// plugMain's result: a result code, a count, a float's bit pattern in the low
// half, or a pointer, depending on the function code.
using FFResult = std::uint64_t;

// ---- Results ---------------------------------------------------------------
inline constexpr FFResult FF_SUCCESS = 0;
inline constexpr FFResult FF_FAIL = 0xFFFFFFFFu;
// Answer of code 10 for a capability the plug-in does not know.
inline constexpr FFResult FF_UNSUPPORTED = 0;

// ---- Function codes --------------------------------------------------------
enum FFFunctionCode : FFUInt32
{
    FF_GET_INFO = 0,
    FF_DEINITIALISE = 2,
    FF_GET_NUM_PARAMETERS = 4,
    FF_GET_PARAMETER_NAME = 5,
    FF_GET_PARAMETER_DEFAULT = 6,
    FF_GET_PARAMETER_DISPLAY = 7,
    FF_SET_PARAMETER = 8,
    FF_GET_PARAMETER = 9,
    FF_GET_PLUGIN_CAPS = 10,
    FF_GET_EXTENDED_INFO = 13,
    FF_GET_PARAMETER_TYPE = 15,
    FF_GET_INPUT_STATUS = 16,
    FF_PROCESS_OPENGL = 17,
    FF_INSTANTIATE_GL = 18,
    FF_DEINSTANTIATE_GL = 19,
    FF_SET_TIME = 20,
    FF_CONNECT = 21,
    FF_DISCONNECT = 22,
    FF_RESIZE = 23,
    FF_GET_NUM_PARAMETER_ELEMENTS = 31,
    FF_GET_PARAMETER_USAGE = 32,
    FF_GET_PLUGIN_SHORT_NAME = 33,
    FF_INITIALISE_V2 = 34,
    FF_GET_PARAMETER_ELEMENT_NAME = 35,
    FF_GET_PARAMETER_ELEMENT_VALUE = 36,
    FF_SET_PARAMETER_ELEMENT_VALUE = 37,
    FF_SET_BEATINFO = 38,
    FF_SET_HOSTINFO = 39,
    FF_SET_SAMPLERATE = 40,
    FF_GET_RANGE = 41,
    FF_GET_THUMBNAIL = 42,
    FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
    FF_GET_FILE_PARAMETER_EXTENSION = 44,
    FF_GET_PARAM_VISIBILITY = 45,
    FF_GET_PARAMETER_EVENTS = 46,
    FF_GET_NUM_ELEMENT_SEPARATORS = 47,
    FF_GET_SEPARATOR_ELEMENT_INDEX = 48,
    FF_ENABLE_PLUGIN_CAP = 49,
    FF_GET_PARAM_GROUP = 50,
    FF_GET_PARAM_DISPLAY_NAME = 51,
};

// ---- Capabilities (code 10 and 49) -------------------------------------------
inline constexpr FFUInt32 FF_CAP_SET_TIME = 5;
inline constexpr FFUInt32 FF_CAP_MINIMUM_INPUT_FRAMES = 10;
inline constexpr FFUInt32 FF_CAP_MAXIMUM_INPUT_FRAMES = 11;
inline constexpr FFUInt32 FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16;

// ---- Plug-in types, API version -----------------------------------------------
inline constexpr FFUInt32 FF_EFFECT = 0;
inline constexpr FFUInt32 FF_API_MAJOR = 2;
inline constexpr FFUInt32 FF_API_MINOR = 1;

// ---- Parameter types ---------------------------------------------------------
inline constexpr FFUInt32 FF_TYPE_BOOLEAN = 0;
inline constexpr FFUInt32 FF_TYPE_EVENT = 1;
inline constexpr FFUInt32 FF_TYPE_RED = 2;
inline constexpr FFUInt32 FF_TYPE_GREEN = 3;
inline constexpr FFUInt32 FF_TYPE_BLUE = 4;
inline constexpr FFUInt32 FF_TYPE_STANDARD = 10;
inline constexpr FFUInt32 FF_TYPE_OPTION = 11;
inline constexpr FFUInt32 FF_TYPE_BUFFER = 12;
inline constexpr FFUInt32 FF_TYPE_INTEGER = 13;
inline constexpr FFUInt32 FF_TYPE_FILE = 14;
inline constexpr FFUInt32 FF_TYPE_TEXT = 100;
inline constexpr FFUInt32 FF_TYPE_HUE = 200;
inline constexpr FFUInt32 FF_TYPE_SATURATION = 201;
inline constexpr FFUInt32 FF_TYPE_BRIGHTNESS = 202;
inline constexpr FFUInt32 FF_TYPE_ALPHA = 203;
// A row whose type is unknown; GetParameterDisplay answers null for it.
inline constexpr FFUInt32 FF_TYPE_INVALID = 0xFFFFFFFFu;

// ---- Parameter usage, event flags --------------------------------------------
inline constexpr FFUInt32 FF_USAGE_STANDARD = 0;
inline constexpr FFUInt32 FF_USAGE_FFT = 1;
inline constexpr FFUInt64 FF_EVENT_FLAG_VISIBILITY = 1;
inline constexpr FFUInt64 FF_EVENT_FLAG_DISPLAY_NAME = 2;
inline constexpr FFUInt64 FF_EVENT_FLAG_ELEMENTS = 8;

// ---- Records -------------------------------------------------------------------

// Code 0. Id and name are fixed character fields without a guaranteed terminator.
struct PluginInfoStruct
{
    FFUInt32 APIMajorVersion;
    FFUInt32 APIMinorVersion;
    char PluginUniqueID[4];
    char PluginName[16];
    FFUInt32 PluginType;
};
static_assert(offsetof(PluginInfoStruct, APIMajorVersion) == 0);
static_assert(offsetof(PluginInfoStruct, APIMinorVersion) == 4);
static_assert(offsetof(PluginInfoStruct, PluginUniqueID) == 8);
static_assert(offsetof(PluginInfoStruct, PluginName) == 12);
static_assert(offsetof(PluginInfoStruct, PluginType) == 28);
static_assert(sizeof(PluginInfoStruct) == 32);

// Code 13.
struct PluginExtendedInfoStruct
{
    FFUInt32 PluginMajorVersion;
    FFUInt32 PluginMinorVersion;
    const char* Description;
    const char* About;
    FFUInt32 FreeFrameExtendedDataSize;
    const void* FreeFrameExtendedDataBlock;
};
static_assert(offsetof(PluginExtendedInfoStruct, PluginMajorVersion) == 0);
static_assert(offsetof(PluginExtendedInfoStruct, PluginMinorVersion) == 4);
static_assert(offsetof(PluginExtendedInfoStruct, Description) == 8);
static_assert(offsetof(PluginExtendedInfoStruct, About) == 16);
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataSize) == 24);
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock) == 32);
static_assert(sizeof(PluginExtendedInfoStruct) == 40);

// Code 8. The value is a float in the low 32 bits for numeric parameters and a
// pointer to a zero-terminated text for text and file parameters.
struct SetParameterStruct
{
    FFUInt32 ParameterNumber;
    FFUInt64 NewParameterValue;
};
static_assert(offsetof(SetParameterStruct, ParameterNumber) == 0);
static_assert(offsetof(SetParameterStruct, NewParameterValue) == 8);
static_assert(sizeof(SetParameterStruct) == 16);

// Codes 35, 36 (element) and 44, 48 (extension / separator index).
struct GetParameterElementStruct
{
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
};
static_assert(offsetof(GetParameterElementStruct, ParameterNumber) == 0);
static_assert(offsetof(GetParameterElementStruct, ElementNumber) == 4);
static_assert(sizeof(GetParameterElementStruct) == 8);

// Code 37.
struct SetParameterElementValueStruct
{
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
    float NewParameterValue;
};
static_assert(offsetof(SetParameterElementValueStruct, ElementNumber) == 4);
static_assert(offsetof(SetParameterElementValueStruct, NewParameterValue) == 8);
static_assert(sizeof(SetParameterElementValueStruct) == 12);

// Code 38.
struct SetBeatinfoStruct
{
    float bpm;
    float barPhase;
};
static_assert(offsetof(SetBeatinfoStruct, barPhase) == 4);
static_assert(sizeof(SetBeatinfoStruct) == 8);

// Code 39. Either text may be null; it is then taken as empty.
struct SetHostinfoStruct
{
    const char* name;
    const char* version;
};
static_assert(offsetof(SetHostinfoStruct, version) == 8);
static_assert(sizeof(SetHostinfoStruct) == 16);

// Code 41. The plug-in writes min and max.
struct RangeStruct
{
    float min;
    float max;
};
struct GetRangeStruct
{
    FFUInt32 parameterNumber;
    RangeStruct range;
};
static_assert(offsetof(GetRangeStruct, range) == 4);
static_assert(offsetof(GetRangeStruct, range) + offsetof(RangeStruct, max) == 8);
static_assert(sizeof(GetRangeStruct) == 12);

// Code 42. The plug-in writes width and height; rgbaPixels (4 bytes a pixel)
// is the host's buffer.
struct GetThumbnailStruct
{
    FFUInt32 width;
    FFUInt32 height;
    void* rgbaPixels;
};
static_assert(offsetof(GetThumbnailStruct, height) == 4);
static_assert(offsetof(GetThumbnailStruct, rgbaPixels) == 8);
static_assert(sizeof(GetThumbnailStruct) == 16);

// Code 46: one pending-event record, and the query that carries the array.
struct ParamEventStruct
{
    FFUInt32 ParameterNumber;
    FFUInt64 eventFlags;
};
static_assert(offsetof(ParamEventStruct, eventFlags) == 8);
static_assert(sizeof(ParamEventStruct) == 16);

struct GetParamEventsStruct
{
    FFUInt32 numEvents; // capacity in, records written out
    ParamEventStruct* events;
};
static_assert(offsetof(GetParamEventsStruct, events) == 8);
static_assert(sizeof(GetParamEventsStruct) == 16);

// Codes 50 and 51: the plug-in copies at most maxToWrite bytes into buffer and
// adds no terminator; the host hands in a zeroed buffer.
struct GetStringStruct
{
    FFUInt32 parameterNumber;
    char* buffer;
    FFUInt32 maxToWrite;
};
static_assert(offsetof(GetStringStruct, buffer) == 8);
static_assert(offsetof(GetStringStruct, maxToWrite) == 16);
static_assert(sizeof(GetStringStruct) == 24);

// Codes 18 and 23.
struct FFGLViewportStruct
{
    FFUInt32 x;
    FFUInt32 y;
    FFUInt32 width;
    FFUInt32 height;
};
static_assert(offsetof(FFGLViewportStruct, y) == 4);
static_assert(offsetof(FFGLViewportStruct, width) == 8);
static_assert(offsetof(FFGLViewportStruct, height) == 12);
static_assert(sizeof(FFGLViewportStruct) == 16);

// One host texture. The picture covers Width x Height texels of a
// HardwareWidth x HardwareHeight allocation.
struct FFGLTextureStruct
{
    FFUInt32 Width;
    FFUInt32 Height;
    FFUInt32 HardwareWidth;
    FFUInt32 HardwareHeight;
    FFUInt32 Handle;
};
static_assert(offsetof(FFGLTextureStruct, Height) == 4);
static_assert(offsetof(FFGLTextureStruct, HardwareWidth) == 8);
static_assert(offsetof(FFGLTextureStruct, HardwareHeight) == 12);
static_assert(offsetof(FFGLTextureStruct, Handle) == 16);
static_assert(sizeof(FFGLTextureStruct) == 20);

// Code 17. HostFBO is the framebuffer the host has bound for the plug-in to
// draw into; a plug-in that binds its own targets binds this one back.
struct ProcessOpenGLStruct
{
    FFUInt32 numInputTextures;
    FFGLTextureStruct** inputTextures;
    FFUInt32 HostFBO;
};
static_assert(offsetof(ProcessOpenGLStruct, numInputTextures) == 0);
static_assert(offsetof(ProcessOpenGLStruct, inputTextures) == 8);
static_assert(offsetof(ProcessOpenGLStruct, HostFBO) == 16);
static_assert(sizeof(ProcessOpenGLStruct) == 24);
