// A small FFGL 2 copy effect written straight against the function codes, with
// no help from the product's framework, built once as a well-behaved module
// and once per deliberate fault (FAULT_*, one defined per build). ffglvalidate
// must pass the first and flag each of the others.
//
// Parameters: "Amount" (standard, default 0.5) and "Caption" (text).

#include "platform/GLLoader.h"
#include "tools/glprobe/GLProbe.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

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
uniform vec2 maxUV;
uniform float poison;
void main()
{
    colour = texture(picture, uv * maxUV) * poison;
}
)GLSL";

struct Instance
{
    Viewport viewport{};
    float amount = 0.5f;
    std::string caption;
    GLuint program = 0;
    GLuint vertexArray = 0;
};

std::uint64_t Draw(Instance& instance, const Process* record)
{
    if (!record || record->count < 1 || !record->inputs || !record->inputs[0]) return kFail;
    const Texture& input = *record->inputs[0];
    if (!input.handle || !input.hardwareWidth || !input.hardwareHeight) return kFail;

    GLint program = 0, vertexArray = 0, activeTexture = 0, texture = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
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
    glUniform2f(glGetUniformLocation(instance.program, "maxUV"),
                float(input.width) / float(input.hardwareWidth),
                float(input.height) / float(input.hardwareHeight));
#if defined(FAULT_NAN)
    const float poison = std::numeric_limits<float>::quiet_NaN();
#else
    const float poison = 1.0f;
#endif
    glUniform1f(glGetUniformLocation(instance.program, "poison"), poison);
    glDrawArrays(GL_TRIANGLES, 0, 3);

#if defined(FAULT_LEAK)
    // A scratch texture made every frame and never deleted.
    GLuint scratch = 0;
    glGenTextures(1, &scratch);
    glBindTexture(GL_TEXTURE_2D, scratch);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
#endif

    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glActiveTexture(GLenum(activeTexture));
    glBindVertexArray(GLuint(vertexArray));
    glUseProgram(GLuint(program));
#if !defined(FAULT_BLEND)
    if (blend) glEnable(GL_BLEND);
#else
    // Turns blending on for its own reasons and forgets it.
    (void)blend;
    glEnable(GL_BLEND);
#endif
    if (scissor) glEnable(GL_SCISSOR_TEST);
    return kSuccess;
}

std::uint64_t CopyText(const char* text, const TextQuery* query)
{
    if (!query || !query->buffer || query->size == 0) return kFail;
#if defined(FAULT_OVERRUN)
    // Copies the whole text whatever the buffer's size.
    std::memcpy(query->buffer, text, std::strlen(text));
#else
    std::memcpy(query->buffer, text, std::min<std::size_t>(std::strlen(text), query->size));
#endif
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

EXPORT void SetLogCallback(void (*)(const char*)) {}

EXPORT std::uint64_t plugMain(std::uint32_t code, std::uint64_t input, std::uint64_t handle)
{
    Instance* instance = As<Instance>(handle);
    const std::uint32_t number = static_cast<std::uint32_t>(input);
    switch (code)
    {
    case 0:
        return Pointer(&g_info);
    case 13:
        return Pointer(&g_extended);
    case 2:
    case 34:
        return kSuccess;
    case 4:
        return 2;
    case 5:
        return number == 0 ? Pointer("Amount") : number == 1 ? Pointer("Caption") : 0;
    case 6:
        return number == 0 ? Bits(0.5f) : number == 1 ? Pointer("") : kFail;
    case 15:
        return number == 0 ? 10 : number == 1 ? 100 : kFail;
    case 10:
        switch (number)
        {
        case 5:
            return 1;
        case 10:
        case 11:
            return 1;
        default:
            return 0;
        }
    case 31:
        return number < 2 ? 1 : kFail;
    case 32:
        return number < 2 ? 0 : kFail;
    case 45:
        return number < 2 ? 1 : kFail;
    case 41:
    {
        RangeQuery* query = As<RangeQuery>(input);
        if (!query) return kFail;
        query->min = 0.0f;
        query->max = 1.0f;
        return kSuccess;
    }
    case 43:
    case 47:
        return 0;
    case 50:
    {
        const TextQuery* query = As<const TextQuery>(input);
        if (!query) return kFail;
        return CopyText(query->number < 2 ? kGroup : "", query);
    }
    case 18:
    {
        const Viewport* viewport = As<const Viewport>(input);
        if (!viewport || !platform::LoadGLEntryPoints()) return kFail;
        Instance* created = new Instance();
        created->viewport = *viewport;
        created->program = glprobe::LinkProgram(kVertex, kFragment);
        glGenVertexArrays(1, &created->vertexArray);
        return Pointer(created);
    }
    default:
        break;
    }

    if (!instance) return kFail;
    switch (code)
    {
    case 19:
        glDeleteProgram(instance->program);
        glDeleteVertexArrays(1, &instance->vertexArray);
        delete instance;
        return kSuccess;
    case 17:
        return Draw(*instance, As<const Process>(input));
    case 8:
    {
        const SetParam* record = As<const SetParam>(input);
        if (!record) return kFail;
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
        return kFail;
    }
    case 9:
        return input == 0   ? Bits(instance->amount)
               : input == 1 ? Pointer(instance->caption.c_str())
                            : kFail;
    case 51:
    {
        const TextQuery* query = As<const TextQuery>(input);
        if (!query) return kFail;
        return CopyText(query->number == 0   ? "Copy Amount"
                        : query->number == 1 ? "Caption Text"
                                             : "",
                        query);
    }
    case 23:
    {
        const Viewport* viewport = As<const Viewport>(input);
        if (!viewport) return kFail;
        instance->viewport = *viewport;
        return kSuccess;
    }
    case 20:
        return input ? kSuccess : kFail;
    case 21:
    case 22:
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
