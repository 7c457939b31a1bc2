/*
 * Declares the host's own copy of the FFGL 2.x function codes, capability numbers and parameter
 * type codes, plus the argument records those functions take. Each record is followed by
 * static_asserts on its offsets and size, so a layout that drifts breaks the build instead of
 * passing silently. The layouts assume 8-byte pointers, so the first assertion stops compilation
 * on any other target.
 */
#pragma once
// The FFGL 2.x records and codes as a host writes and reads them, written from
// the host's side of the contract and independent of the plug-in's own
// definitions, so that a layout mistake on either side shows up in the tests.
// 64-bit layouts; every offset and size is pinned below.

#include <cstddef>
#include <cstdint>

namespace standin
{

static_assert(sizeof(void*) == 8, "the stand-in host speaks the 64-bit FFGL layouts");

inline constexpr std::uint64_t kSuccess = 0;
// Failure is the 32-bit all-ones value widened into the 64-bit answer, so an answer is compared
// against 0xFFFFFFFF and not against a 64-bit all-ones value.
inline constexpr std::uint64_t kFail = 0xFFFFFFFFu;

// Function codes.
enum Code : std::uint32_t
{
    // The values are the FFGL numbers and are not contiguous, so this enum cannot serve as an
    // array index.
    kGetInfo = 0,
    kDeinitialise = 2,
    kGetNumParameters = 4,
    kGetParameterName = 5,
    kGetParameterDefault = 6,
    kGetParameterDisplay = 7,
    kSetParameter = 8,
    kGetParameter = 9,
    kGetPluginCaps = 10,
    kGetExtendedInfo = 13,
    kGetParameterType = 15,
    kGetInputStatus = 16,
    kProcessOpenGL = 17,
    kInstantiateGL = 18,
    kDeinstantiateGL = 19,
    kSetTime = 20,
    kConnect = 21,
    kDisconnect = 22,
    kResize = 23,
    kGetNumParameterElements = 31,
    kGetParameterUsage = 32,
    kGetShortName = 33,
    kInitialise = 34,
    kGetParameterElementName = 35,
    kGetParameterElementValue = 36,
    kSetParameterElementValue = 37,
    kSetBeatInfo = 38,
    kSetHostInfo = 39,
    kSetSampleRate = 40,
    kGetRange = 41,
    kGetThumbnail = 42,
    kGetNumFileExtensions = 43,
    kGetFileExtension = 44,
    kGetParamVisibility = 45,
    kGetParamEvents = 46,
    kGetNumElementSeparators = 47,
    kGetSeparatorElementIndex = 48,
    kEnablePluginCap = 49,
    kGetParamGroup = 50,
    kGetParamDisplayName = 51,
};

// Capabilities for codes 10 and 49.
inline constexpr std::uint32_t kCapSetTime = 5;
// Asked through code 10, these two give the least and the greatest number of input textures, which
// DescribePlugin prints as a range.
inline constexpr std::uint32_t kCapMinInputs = 10;
inline constexpr std::uint32_t kCapMaxInputs = 11;
inline constexpr std::uint32_t kCapTopLeftOrientation = 16;

// Parameter types, in a namespace of their own so tools can pull in just these.
inline namespace types
{
inline constexpr std::uint32_t kTypeBoolean = 0;
inline constexpr std::uint32_t kTypeEvent = 1;
inline constexpr std::uint32_t kTypeRed = 2;
inline constexpr std::uint32_t kTypeGreen = 3;
inline constexpr std::uint32_t kTypeBlue = 4;
inline constexpr std::uint32_t kTypeStandard = 10;
inline constexpr std::uint32_t kTypeOption = 11;
inline constexpr std::uint32_t kTypeBuffer = 12;
inline constexpr std::uint32_t kTypeInteger = 13;
inline constexpr std::uint32_t kTypeFile = 14;
inline constexpr std::uint32_t kTypeText = 100;
inline constexpr std::uint32_t kTypeHue = 200;
inline constexpr std::uint32_t kTypeSaturation = 201;
inline constexpr std::uint32_t kTypeBrightness = 202;
inline constexpr std::uint32_t kTypeAlpha = 203;
} // namespace types

// id and name are fixed-size char arrays with no room for a terminator when full, so readers bound
// them with strnlen.
struct PluginInfoRecord // code 0
{
    std::uint32_t apiMajor;
    std::uint32_t apiMinor;
    char id[4];
    char name[16];
    std::uint32_t type;
};
// No padding in this record: 4 + 4 + 4 + 16 + 4 = 32 bytes.
static_assert(offsetof(PluginInfoRecord, id) == 8 && offsetof(PluginInfoRecord, name) == 12 &&
              offsetof(PluginInfoRecord, type) == 28 && sizeof(PluginInfoRecord) == 32);

struct PluginExtendedInfoRecord // code 13
{
    std::uint32_t major;
    std::uint32_t minor;
    const char* description;
    const char* about;
    std::uint32_t extendedDataSize;
    const void* extendedData;
};
// Four bytes of padding follow extendedDataSize so that the extendedData pointer lands on 32.
static_assert(offsetof(PluginExtendedInfoRecord, description) == 8 &&
              offsetof(PluginExtendedInfoRecord, about) == 16 &&
              offsetof(PluginExtendedInfoRecord, extendedDataSize) == 24 &&
              offsetof(PluginExtendedInfoRecord, extendedData) == 32 &&
              sizeof(PluginExtendedInfoRecord) == 40);

struct SetParameterRecord // code 8
{
    // Four bytes of padding sit between number and value, which starts at 8.
    std::uint32_t number;
    std::uint64_t value; // float bits in the low half, or a text pointer
};
static_assert(offsetof(SetParameterRecord, value) == 8 && sizeof(SetParameterRecord) == 16);

struct ElementRecord // codes 35, 36, 44, 48
{
    // One record serves all four codes: a parameter number and an element index within that
    // parameter.
    std::uint32_t number;
    std::uint32_t index;
};
static_assert(sizeof(ElementRecord) == 8);

struct ElementValueRecord // code 37
{
    std::uint32_t number;
    std::uint32_t index;
    float value;
};
// Only 4-byte fields, so there is no padding and the record is 12 bytes.
static_assert(offsetof(ElementValueRecord, value) == 8 && sizeof(ElementValueRecord) == 12);

struct BeatRecord // code 38
{
    float bpm;
    float barPhase;
};
static_assert(sizeof(BeatRecord) == 8);

struct HostInfoRecord // code 39
{
    const char* name;
    const char* version;
};
static_assert(offsetof(HostInfoRecord, version) == 8 && sizeof(HostInfoRecord) == 16);

struct RangeRecord // code 41
{
    std::uint32_t number;
    float min;
    float max;
};
static_assert(offsetof(RangeRecord, min) == 4 && offsetof(RangeRecord, max) == 8 &&
              sizeof(RangeRecord) == 12);

struct ThumbnailRecord // code 42
{
    std::uint32_t width;
    std::uint32_t height;
    void* pixels;
};
static_assert(offsetof(ThumbnailRecord, pixels) == 8 && sizeof(ThumbnailRecord) == 16);

struct ParamEventRecord // code 46, one per parameter
{
    std::uint32_t number;
    // flags is 64-bit, so number is padded to 8 bytes and each record takes 16.
    std::uint64_t flags;
};
static_assert(offsetof(ParamEventRecord, flags) == 8 && sizeof(ParamEventRecord) == 16);

struct ParamEventsQuery // code 46
{
    std::uint32_t count;
    // events points at count ParamEventRecords.
    ParamEventRecord* events;
};
static_assert(offsetof(ParamEventsQuery, events) == 8 && sizeof(ParamEventsQuery) == 16);

struct TextQuery // codes 50, 51
{
    std::uint32_t number;
    char* buffer;
    std::uint32_t size;
};
// buffer at 8 and size at 16 leave 4 bytes of padding after size, making the record 24 bytes.
static_assert(offsetof(TextQuery, buffer) == 8 && offsetof(TextQuery, size) == 16 &&
              sizeof(TextQuery) == 24);

// A viewport in pixels, used both when an instance is made (18) and when it is resized (23).
struct ViewportRecord // codes 18, 23
{
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t width;
    std::uint32_t height;
};
static_assert(sizeof(ViewportRecord) == 16);

// width and height are the image size and hardwareWidth/hardwareHeight the allocated size, which
// HostTexture keeps at least as large; handle is the GL texture name.
struct TextureRecord // code 17
{
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t hardwareWidth;
    std::uint32_t hardwareHeight;
    std::uint32_t handle;
};
static_assert(offsetof(TextureRecord, handle) == 16 && sizeof(TextureRecord) == 20);

// inputs is an array of inputCount pointers, any of which may be null (ProcessFrame passes null
// for a missing input); hostFBO is the framebuffer the plug-in draws into.
struct ProcessRecord // code 17
{
    std::uint32_t inputCount;
    TextureRecord** inputs;
    std::uint32_t hostFBO;
};
// Padding after inputCount and after hostFBO brings the record to 24 bytes.
static_assert(offsetof(ProcessRecord, inputs) == 8 && offsetof(ProcessRecord, hostFBO) == 16 &&
              sizeof(ProcessRecord) == 24);

} // namespace standin
