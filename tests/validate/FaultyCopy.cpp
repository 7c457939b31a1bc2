// A small FFGL 2 copy effect written straight against the function codes, with
// no help from the product's framework. Built once; the environment variable
// NUV_FAULTY_COPY names one deliberate fault from the table below (unset or
// empty: none). ffglvalidate must pass the well-behaved module and flag each
// fault with the check that looks for it.
//
// Parameters: "Amount" (standard, default 0.5), "Caption" (text) and "Look"
// (option: Plain, Warm, Bright; default Plain). Some faults show only under
// one "Look", as faults in an option's own set-up do.

#include "gl/ScopedPixelStore.h"
#include "platform/GLContext.h"
#include "platform/GLLoader.h"
#include "tools/glprobe/GLProbe.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

enum class Fault
{
    None,
    Blend,           // turns blending on and leaves it on
    Nan,             // writes NaN colour
    Leak,            // a texture made every frame and never deleted
    Overrun,         // text queries copy past the buffer given
    InfoFails,       // code 0 answers FF_FAIL
    NoInputs,        // claims a maximum of 0 inputs
    DuplicateName,   // both parameters are called "Amount"
    BadUniformName,  // a parameter name that is no GLSL identifier
    NullViewport,    // code 18 with a null viewport makes an instance anyway
    SmallInput,      // a 1 x 1 picture fails the frame
    ResizeFails,     // code 23 answers FF_FAIL
    SharedProgram,   // one program for the process, used in every context
    AmountRange,     // an "Amount" outside 0..1 fails every frame
    DisconnectFails, // code 22 answers FF_FAIL
    ErrorAfterSet,   // code 8 leaves a GL error pending
    UnguardedUpload, // uploads through whatever pixel buffer the host left bound
    DeleteByName,    // code 19 deletes its names in whatever context is current
    FirstThread,     // frames work only on the thread that made the first instance
    Crash,           // code 0 writes through a null pointer
    OptionBinding,   // "Look" = Bright: its set-up leaves the generic uniform-buffer binding moved
    OptionUpload,    // "Look" = Bright: uploads through whatever pixel buffer the host left bound
    UnpackSkips,     // clears the host's pixel buffer away but not its row length and skips
    WallClock,       // frames follow the wall clock (not a fault a host can see)
    Chatty,          // logs and prints (bytes that are not UTF-8) at every instance and frame
    Churn,           // makes and deletes a texture in every frame
};

struct FaultName
{
    const char* name;
    Fault fault;
};

const FaultName kFaults[] = {
    {"blend", Fault::Blend},
    {"nan", Fault::Nan},
    {"leak", Fault::Leak},
    {"overrun", Fault::Overrun},
    {"info-fails", Fault::InfoFails},
    {"no-inputs", Fault::NoInputs},
    {"duplicate-name", Fault::DuplicateName},
    {"bad-uniform-name", Fault::BadUniformName},
    {"null-viewport", Fault::NullViewport},
    {"small-input", Fault::SmallInput},
    {"resize-fails", Fault::ResizeFails},
    {"shared-program", Fault::SharedProgram},
    {"amount-range", Fault::AmountRange},
    {"disconnect-fails", Fault::DisconnectFails},
    {"error-after-set", Fault::ErrorAfterSet},
    {"unguarded-upload", Fault::UnguardedUpload},
    {"delete-by-name", Fault::DeleteByName},
    {"first-thread", Fault::FirstThread},
    {"crash", Fault::Crash},
    {"option-binding", Fault::OptionBinding},
    {"option-upload", Fault::OptionUpload},
    {"unpack-skips", Fault::UnpackSkips},
    {"wall-clock", Fault::WallClock},
    {"chatty", Fault::Chatty},
    {"churn", Fault::Churn},
};

// An unknown name is a mistake in a test, so it aborts rather than run clean.
Fault TheFault()
{
    static const Fault fault = []
    {
        const char* name = std::getenv("NUV_FAULTY_COPY");
        if (!name || !*name) return Fault::None;
        for (const FaultName& entry : kFaults)
            if (std::strcmp(entry.name, name) == 0) return entry.fault;
        std::abort();
    }();
    return fault;
}

bool Has(Fault fault)
{
    return TheFault() == fault;
}

constexpr std::uint64_t kSuccess = 0;
constexpr std::uint64_t kFail = 0xFFFFFFFFu;

struct Info
{
    std::uint32_t apiMajor = 2, apiMinor = 1;
    char id[4] = {'T', 'F', 'C', '0'};
    char name[16] = "Faulty Copy";
    std::uint32_t type = 0;
} g_info;

struct ExtendedInfo
{
    std::uint32_t major = 1, minor = 0;
    const char* description = "";
    const char* about = "";
    std::uint32_t dataSize = 0;
    const void* data = nullptr;
} g_extended;

struct Viewport
{
    std::uint32_t x, y, width, height;
};
struct Texture
{
    std::uint32_t width, height, hardwareWidth, hardwareHeight, handle;
};
struct Process
{
    std::uint32_t count;
    Texture** inputs;
    std::uint32_t hostFBO;
};
struct SetParam
{
    std::uint32_t number;
    std::uint64_t value;
};
struct TextQuery
{
    std::uint32_t number;
    char* buffer;
    std::uint32_t size;
};
struct ElementQuery
{
    std::uint32_t number, index;
};
struct RangeQuery
{
    std::uint32_t number;
    float min, max;
};

const char* kGroup = "Copy settings";

const char* kVertex = R"GLSL(#version 410 core
out vec2 uv;
void main()
{
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    uv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)GLSL";

const char* kFragment = R"GLSL(#version 410 core
in vec2 uv;
out vec4 colour;
uniform sampler2D picture;
uniform sampler2D tint;
uniform vec2 maxUV;
uniform float poison;
uniform float look;
void main()
{
    colour = texture(picture, uv * maxUV) * texture(tint, vec2(0.5)) * poison * look;
}
)GLSL";

// The vertex array doubles as the proof that the current context is the one
// the instance was made in: vertex arrays are never shared between contexts,
// and a host's array of the same name in a new context with the same handle
// does not carry this divisor.
constexpr GLuint kProofAttribute = 15;
constexpr GLint kProofDivisor = 0x5EED;

struct Instance
{
    Viewport viewport{};
    float amount = 0.5f;
    std::string caption;
    float look = 0.0f;     // option value 0, 1 or 2
    GLuint lookBuffer = 0; // "Look" = Bright's uniform block, made on its first frame
    void* context = nullptr;
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint tint = 0;
};

GLuint g_sharedProgram = 0; // Fault::SharedProgram only

bool InOwnContext(const Instance& instance)
{
    if (platform::CurrentGLContext() != instance.context) return false;
    if (!glIsVertexArray(instance.vertexArray)) return false;
    GLint previous = 0, divisor = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    glBindVertexArray(instance.vertexArray);
    glGetVertexAttribiv(kProofAttribute, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
    glBindVertexArray(GLuint(previous));
    return divisor == kProofDivisor;
}

// A white texel the frame multiplies by: an upload the host's pixel buffers
// or pixel store could spoil.
GLuint MakeTint()
{
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // White first, then grey: an upload that skips rows or pixels reads grey.
    std::uint8_t white[256];
    std::memset(white, 64, sizeof(white));
    std::memset(white, 255, 4);
    if (Has(Fault::UnguardedUpload))
    {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    }
    else if (Has(Fault::UnpackSkips))
    {
        GLint unpack = 0;
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpack));
    }
    else
    {
        ffglex::ScopedPixelStore pixelStore;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return texture;
}

// Fault::FirstThread: a module that keeps its GL state for the thread that
// loaded it, as one with thread-local entry points would. Unlike a program
// shared between contexts, this fails whatever the timing of the threads and
// whatever names the other context happens to hold.
std::atomic<std::thread::id> g_firstThread{}; // set once, at the first code 18

bool WrongThread()
{
    return Has(Fault::FirstThread) && g_firstThread.load() != std::this_thread::get_id();
}

Instance* Create(const Viewport& viewport)
{
    std::thread::id none;
    if (Has(Fault::FirstThread))
        g_firstThread.compare_exchange_strong(none, std::this_thread::get_id());
    Instance* created = new Instance();
    created->viewport = viewport;
    created->context = platform::CurrentGLContext();
    if (Has(Fault::SharedProgram))
    {
        if (!g_sharedProgram) g_sharedProgram = glprobe::LinkProgram(kVertex, kFragment);
        created->program = g_sharedProgram;
    }
    else
    {
        created->program = glprobe::LinkProgram(kVertex, kFragment);
    }
    GLint previous = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    glGenVertexArrays(1, &created->vertexArray);
    glBindVertexArray(created->vertexArray);
    glVertexAttribDivisor(kProofAttribute, kProofDivisor);
    glBindVertexArray(GLuint(previous));
    created->tint = MakeTint();
    return created;
}

// Deletes only in the context the instance was made in; anywhere else the
// driver frees (or has freed) the objects with their context, and the names
// may be the host's.
void Destroy(Instance* instance)
{
    if (Has(Fault::DeleteByName) || InOwnContext(*instance))
    {
        if (!Has(Fault::SharedProgram)) glDeleteProgram(instance->program);
        glDeleteVertexArrays(1, &instance->vertexArray);
        glDeleteTextures(1, &instance->tint);
        if (instance->lookBuffer) glDeleteBuffers(1, &instance->lookBuffer);
    }
    delete instance;
}

// "Look" = Bright's own set-up on its first frame: a uniform block, bound to
// point 1 and the point put back. Putting the point back moves the generic
// binding too, which a sound set-up restores as well.
void SetUpBright(Instance& instance)
{
    if (instance.lookBuffer) return;
    GLint generic = 0, point = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &generic);
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 1, &point);
    glGenBuffers(1, &instance.lookBuffer);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, instance.lookBuffer);
    glBufferData(GL_UNIFORM_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, GLuint(point));
    if (!Has(Fault::OptionBinding)) glBindBuffer(GL_UNIFORM_BUFFER, GLuint(generic));

    // And its tint again, through the host's pixel buffer when it has one.
    if (Has(Fault::OptionUpload))
    {
        GLint texture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glBindTexture(GL_TEXTURE_2D, instance.tint);
        const std::uint8_t white[4] = {255, 255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    }
}

float WallClockShade()
{
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return float(0.5 + 0.5 * std::sin(seconds * 40.0));
}

std::uint64_t Draw(Instance& instance, const Process* record)
{
    if (!record || record->count < 1 || !record->inputs || !record->inputs[0]) return kFail;
    const Texture& input = *record->inputs[0];
    if (!input.handle || !input.hardwareWidth || !input.hardwareHeight) return kFail;
    if (Has(Fault::SmallInput) && (input.width < 2 || input.height < 2)) return kFail;
    if (Has(Fault::AmountRange) && !(instance.amount >= 0.0f && instance.amount <= 1.0f))
        return kFail;
    if (!Has(Fault::DeleteByName) && !InOwnContext(instance)) return kFail;
    if (instance.look == 2.0f) SetUpBright(instance);

    GLint program = 0, vertexArray = 0, activeTexture = 0, texture = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    GLint tintUnit = 0;
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &tintUnit);
    glBindTexture(GL_TEXTURE_2D, instance.tint);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);

    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(instance.program);
    glBindVertexArray(instance.vertexArray);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glBindTexture(GL_TEXTURE_2D, input.handle);
    glUniform1i(glGetUniformLocation(instance.program, "picture"), 0);
    glUniform1i(glGetUniformLocation(instance.program, "tint"), 1);
    glUniform2f(glGetUniformLocation(instance.program, "maxUV"),
                float(input.width) / float(input.hardwareWidth),
                float(input.height) / float(input.hardwareHeight));
    const float poison = Has(Fault::Nan)         ? std::numeric_limits<float>::quiet_NaN()
                         : Has(Fault::WallClock) ? WallClockShade()
                                                 : 1.0f;
    glUniform1f(glGetUniformLocation(instance.program, "poison"), poison);
    glUniform1f(glGetUniformLocation(instance.program, "look"), 1.0f - 0.1f * instance.look);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    if (Has(Fault::Churn))
    {
        GLuint scratch = 0;
        glGenTextures(1, &scratch);
        glDeleteTextures(1, &scratch);
    }
    if (Has(Fault::Leak))
    {
        GLuint scratch = 0;
        glGenTextures(1, &scratch);
        glBindTexture(GL_TEXTURE_2D, scratch);
        ffglex::ScopedPixelStore pixelStore;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }

    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, GLuint(tintUnit));
    glActiveTexture(GLenum(activeTexture));
    glBindVertexArray(GLuint(vertexArray));
    glUseProgram(GLuint(program));
    if (blend || Has(Fault::Blend)) glEnable(GL_BLEND);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    return kSuccess;
}

std::uint64_t CopyText(const char* text, const TextQuery* query)
{
    if (!query || !query->buffer || query->size == 0) return kFail;
    if (Has(Fault::Overrun))
        std::memcpy(query->buffer, text, std::strlen(text));
    else
        std::memcpy(query->buffer, text, std::min<std::size_t>(std::strlen(text), query->size));
    return kSuccess;
}

template <class T> T* As(std::uint64_t input)
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(input));
}

std::uint64_t Pointer(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

std::uint64_t Bits(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

} // namespace

namespace
{
std::atomic<void (*)(const char*)> g_log{nullptr};

void Chatter(const char* what)
{
    if (!Has(Fault::Chatty)) return;
    if (void (*log)(const char*) = g_log.load()) log(what);
    std::printf("faulty copy prints \xFF\xFE %s\n", what);
    std::fflush(stdout);
}
} // namespace

EXPORT void SetLogCallback(void (*log)(const char*))
{
    g_log = log;
}

EXPORT std::uint64_t plugMain(std::uint32_t code, std::uint64_t input, std::uint64_t handle)
{
    Instance* instance = As<Instance>(handle);
    const std::uint32_t number = static_cast<std::uint32_t>(input);
    switch (code)
    {
    case 0:
        if (Has(Fault::Crash))
        {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        }
        return Has(Fault::InfoFails) ? kFail : Pointer(&g_info);
    case 13:
        return Pointer(&g_extended);
    case 2:
    case 34:
        return kSuccess;
    case 4:
        return 3;
    case 5:
        return number == 0   ? Pointer("Amount")
               : number == 1 ? Pointer(Has(Fault::DuplicateName)    ? "Amount"
                                       : Has(Fault::BadUniformName) ? "Caption Text"
                                                                    : "Caption")
               : number == 2 ? Pointer("Look")
                             : 0;
    case 6:
        return number == 0 ? Bits(0.5f) : number == 1 ? Pointer("") : number == 2 ? 0 : kFail;
    case 15:
        return number == 0 ? 10 : number == 1 ? 100 : number == 2 ? 11 : kFail;
    case 10:
        switch (number)
        {
        case 5:
            return 1;
        case 10:
            return 1;
        case 11:
            return Has(Fault::NoInputs) ? 0 : 1;
        default:
            return 0;
        }
    case 31:
        return number < 2 ? 1 : number == 2 ? 3 : kFail;
    case 32:
        return number < 3 ? 0 : kFail;
    case 45:
        return number < 3 ? 1 : kFail;
    case 35:
    case 36:
    {
        const ElementQuery* query = As<const ElementQuery>(input);
        static const char* const kLooks[3] = {"Plain", "Warm", "Bright"};
        if (!query || query->number != 2 || query->index > 2) return code == 35 ? 0 : kFail;
        return code == 35 ? Pointer(kLooks[query->index]) : Bits(float(query->index));
    }
    case 41:
    {
        RangeQuery* query = As<RangeQuery>(input);
        if (!query) return kFail;
        query->min = 0.0f;
        query->max = query->number == 2 ? 2.0f : 1.0f;
        return kSuccess;
    }
    case 43:
    case 47:
        return 0;
    case 50:
    {
        const TextQuery* query = As<const TextQuery>(input);
        if (!query) return kFail;
        return CopyText(query->number < 3 ? kGroup : "", query);
    }
    case 18:
    {
        const Viewport* viewport = As<const Viewport>(input);
        const Viewport fallback{0, 0, 16, 16};
        if (!viewport && Has(Fault::NullViewport)) viewport = &fallback;
        if (!viewport || !platform::LoadGLEntryPoints()) return kFail;
        Chatter("an instance");
        return Pointer(Create(*viewport));
    }
    default:
        break;
    }

    if (!instance) return kFail;
    switch (code)
    {
    case 19:
        Destroy(instance);
        return kSuccess;
    case 17:
        if (WrongThread()) return kFail;
        Chatter("a frame");
        return Draw(*instance, As<const Process>(input));
    case 8:
    {
        const SetParam* record = As<const SetParam>(input);
        if (!record) return kFail;
        if (Has(Fault::ErrorAfterSet)) glBindTexture(GL_TEXTURE_2D, 0x7FFFFFFF);
        if (record->number == 0)
        {
            const std::uint32_t bits = static_cast<std::uint32_t>(record->value);
            std::memcpy(&instance->amount, &bits, sizeof(float));
            return kSuccess;
        }
        if (record->number == 1)
        {
            const char* text = As<const char>(record->value);
            instance->caption = text ? text : "";
            return kSuccess;
        }
        if (record->number == 2)
        {
            float value = 0.0f;
            const std::uint32_t bits = static_cast<std::uint32_t>(record->value);
            std::memcpy(&value, &bits, sizeof(float));
            // An option outside the list is the first option.
            instance->look = value == 1.0f || value == 2.0f ? value : 0.0f;
            return kSuccess;
        }
        return kFail;
    }
    case 9:
        return input == 0   ? Bits(instance->amount)
               : input == 1 ? Pointer(instance->caption.c_str())
               : input == 2 ? Bits(instance->look)
                            : kFail;
    case 51:
    {
        const TextQuery* query = As<const TextQuery>(input);
        if (!query) return kFail;
        return CopyText(query->number == 0   ? "Copy Amount"
                        : query->number == 1 ? "Caption Text"
                        : query->number == 2 ? "Look"
                                             : "",
                        query);
    }
    case 23:
    {
        const Viewport* viewport = As<const Viewport>(input);
        if (!viewport) return kFail;
        if (Has(Fault::ResizeFails)) return kFail;
        instance->viewport = *viewport;
        return kSuccess;
    }
    case 20:
        return input ? kSuccess : kFail;
    case 22:
        return Has(Fault::DisconnectFails) ? kFail : kSuccess;
    case 21:
    case 40:
        return kSuccess;
    case 38:
    case 39:
        return input ? kSuccess : kFail;
    case 16:
        return input == 0 ? 1 : kFail;
    default:
        return kFail;
    }
}
