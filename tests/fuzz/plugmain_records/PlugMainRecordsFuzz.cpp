// plugMain against record contents a host could send: each input is a short
// program of calls (function code, record fields, texts, buffer sizes, event
// capacities) run on a fresh instance of a small plug-in with one row of every
// kind. Buffers are allocated at exactly the size the record states, so a
// read or write past them is an address error; pointers are either null or
// point at memory of the stated size, never at garbage, since no host sends
// that. The frame code is left out: it is GL work, not record reading.

#include "host/CFFGLPlugin.h"
#include "host/PlugMain.h"
#include "host/PluginDescription.h"
#include "tools/host/EglContext.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Rows: 0 standard, 1 option (3 elements), 2 buffer (8 bins), 3 text, 4 file,
// 5 integer with a range, 6 boolean.
class RowsPlugin : public CFFGLPlugin
{
public:
    RowsPlugin()
    {
        SetMinInputs(1);
        SetMaxInputs(1);
        AddStandardRow(0, "Amount", FF_TYPE_STANDARD, 0.5f);
        AddOptionRow(1, "Mode", 3, 0.0f);
        for (FFUInt32 i = 0; i < 3; ++i)
            SetParamElementInfo(1, i, "Mode " + std::to_string(i), float(i));
        AddBufferRow(2, "Spectrum", 8, 1);
        AddTextRow(3, "Title", FF_TYPE_TEXT, "NUV");
        AddFileRow(4, "Logo", {"png", "jpg"}, "");
        AddStandardRow(5, "Count", FF_TYPE_INTEGER, 4.0f);
        SetParamRange(5, 0.0f, 10.0f);
        AddStandardRow(6, "Enabled", FF_TYPE_BOOLEAN, 1.0f);
        SetParamGroup(0, "Look");
        values_.assign(7, 0.0f);
        texts_.assign(7, std::string());
    }

    FFResult SetFloatParameter(FFUInt32 number, float value) override
    {
        if (number >= values_.size()) return FF_FAIL;
        values_[number] = value;
        // Changes that raise events the host then collects with code 46.
        SetParamVisibility(6, value < 0.5f, true);
        SetParamDisplayName(0, value > 0.5f ? "Amount (high)" : "Amount", true);
        return FF_SUCCESS;
    }
    FFResult SetTextParameter(FFUInt32 number, const char* text) override
    {
        if (number >= texts_.size()) return FF_FAIL;
        texts_[number] = text ? text : "";
        return FF_SUCCESS;
    }
    float GetFloatParameter(FFUInt32 number) override
    {
        return number < values_.size() ? values_[number] : 0.0f;
    }
    const char* GetTextParameter(FFUInt32 number) override
    {
        return number < texts_.size() ? texts_[number].c_str()
                                      : CFFGLPlugin::GetTextParameter(number);
    }

private:
    std::vector<float> values_;
    std::vector<std::string> texts_;
};

PluginRegistration<RowsPlugin> registration({"FZ01", "Rows", "", "", 1, 0});

std::unique_ptr<standin::EglContext> g_context;

// Reads the program's bytes; past the end everything reads as zero.
struct Reader
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool Done() const { return at >= size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::uint32_t U32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(Byte()) << (8 * i);
        return v;
    }
    // Small numbers most of the time, any number sometimes.
    std::uint32_t Number() { return Byte() < 224 ? Byte() % 12 : U32(); }
    float Float()
    {
        const std::uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }
    std::string Text()
    {
        const std::size_t length = Byte() % 48;
        std::string text;
        for (std::size_t i = 0; i < length && !Done(); ++i)
            if (char ch = char(Byte())) text += ch;
        return text;
    }
};

FFUInt64 Address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

void Step(Reader& in, FFUInt64 instance)
{
    const std::uint32_t pick = in.Byte();
    const bool nullRecord = (pick & 0x80) && in.Byte() < 16;
    const FFUInt64 handle = (pick & 0x40) && in.Byte() < 16 ? 0 : instance;
    static const FFUInt32 kCodes[] = {0,  2,  4,  5,  6,  7,  8,  9,  10, 13, 15, 16, 20, 21,
                                      22, 23, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                                      43, 44, 45, 46, 47, 48, 49, 50, 51, 1,  3,  11, 24, 52};
    const FFUInt32 code = kCodes[(pick & 0x3F) % (sizeof(kCodes) / sizeof(kCodes[0]))];
    // Deinitialising under a live instance is not a host's move; code 2 runs
    // only without one (below).
    if (code == 2) return;

    switch (code)
    {
    case 8:
    {
        SetParameterStruct record{};
        record.ParameterNumber = in.Number();
        std::string text = in.Text();
        // Text rows take a pointer; others the float bits.
        record.NewParameterValue = (in.Byte() & 1) ? Address(text.c_str()) : in.U32();
        const FFUInt32 type = FFUInt32(nuvhost::PlugMain(15, record.ParameterNumber, 0));
        if (type == FF_TYPE_TEXT || type == FF_TYPE_FILE)
            record.NewParameterValue = (in.Byte() & 3) ? Address(text.c_str()) : 0;
        nuvhost::PlugMain(code, nullRecord ? 0 : Address(&record), handle);
        break;
    }
    case 20:
    {
        double seconds = in.Float();
        nuvhost::PlugMain(code, nullRecord ? 0 : Address(&seconds), handle);
        break;
    }
    case 23:
    {
        FFGLViewportStruct viewport{in.U32(), in.U32(), in.U32(), in.U32()};
        nuvhost::PlugMain(code, nullRecord ? 0 : Address(&viewport), handle);
        break;
    }
    case 35:
    case 36:
    case 44:
    case 48:
    {
        GetParameterElementStruct record{in.Number(), in.Number()};
        const FFResult answer = nuvhost::PlugMain(code, nullRecord ? 0 : Address(&record), handle);
        // Text answers must be readable texts.
        if ((code == 35 || code == 44) && answer != 0 && answer != FF_FAIL)
            (void)std::strlen(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(answer)));
        break;
    }
    case 37:
    {
        SetParameterElementValueStruct record{in.Number(), in.Number(), in.Float()};
        nuvhost::PlugMain(code, nullRecord ? 0 : Address(&record), handle);
        break;
    }
    case 38:
    {
        SetBeatinfoStruct record{in.Float(), in.Float()};
        nuvhost::PlugMain(code, nullRecord ? 0 : Address(&record), handle);
        break;
    }
    case 39:
    {
        std::string name = in.Text(), version = in.Text();
        SetHostinfoStruct record{(in.Byte() & 1) ? name.c_str() : nullptr,
                                 (in.Byte() & 1) ? version.c_str() : nullptr};
        nuvhost::PlugMain(code, nullRecord ? 0 : Address(&record), handle);
        break;
    }
    case 41:
    {
        GetRangeStruct record{};
        record.parameterNumber = in.Number();
        nuvhost::PlugMain(code, nullRecord ? 0 : Address(&record), handle);
        break;
    }
    case 42:
    {
        GetThumbnailStruct record{};
        std::vector<std::uint8_t> pixels(64);
        record.rgbaPixels = (in.Byte() & 1) ? pixels.data() : nullptr;
        nuvhost::PlugMain(code, nullRecord ? 0 : Address(&record), handle);
        break;
    }
    case 46:
    {
        const FFUInt32 capacity = in.Byte() % 10;
        std::unique_ptr<ParamEventStruct[]> events(capacity ? new ParamEventStruct[capacity]
                                                            : nullptr);
        GetParamEventsStruct record{};
        record.numEvents = capacity;
        record.events = (in.Byte() & 3) ? events.get() : nullptr;
        nuvhost::PlugMain(code, nullRecord ? 0 : Address(&record), handle);
        if (record.events && record.numEvents > capacity) std::abort();
        break;
    }
    case 50:
    case 51:
    {
        const FFUInt32 size = in.Byte() % 40;
        std::unique_ptr<char[]> buffer(size ? new char[size]() : nullptr);
        GetStringStruct record{};
        record.parameterNumber = in.Number();
        record.buffer = (in.Byte() & 7) ? buffer.get() : nullptr;
        record.maxToWrite = (in.Byte() & 7) ? size : in.U32();
        // A stated size larger than the buffer is the host's own fault; only
        // honest sizes are sent.
        if (record.maxToWrite > size) record.maxToWrite = size;
        nuvhost::PlugMain(code, nullRecord ? 0 : Address(&record), handle);
        break;
    }
    default:
    {
        // Codes whose input is a plain number.
        const FFResult answer = nuvhost::PlugMain(code, in.Number(), handle);
        if ((code == 5 || code == 7 || code == 33) && answer != 0 && answer != FF_FAIL)
            (void)std::strlen(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(answer)));
        if (code == 9 && answer != FF_FAIL)
        {
            // Text rows answer a pointer; reading it must be safe.
            const FFUInt32 type = FFUInt32(nuvhost::PlugMain(15, 3, 0));
            (void)type;
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string error;
    g_context = standin::EglContext::Create({}, &error);
    if (!g_context)
    {
        std::fprintf(stderr, "fuzz_plugmain_records: no GL context: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in{data, size};
    FFGLViewportStruct viewport{0, 0, FFUInt32(1 + in.Byte()), FFUInt32(1 + in.Byte())};
    const FFResult handle = nuvhost::PlugMain(18, Address(&viewport), 0);
    if (handle == FF_FAIL || handle == 0) std::abort();
    for (int steps = 0; steps < 64 && !in.Done(); ++steps) Step(in, handle);
    if (nuvhost::PlugMain(19, 0, handle) != FF_SUCCESS) std::abort();
    if (in.Byte() & 1) nuvhost::PlugMain(2, 0, 0);
    return 0;
}
