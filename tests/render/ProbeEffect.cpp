// A tiny FFGL 2 effect for the render tool's tests, written straight against
// the plugMain interface so it needs nothing of the product. It copies its
// input and paints what it was told into two bands at the top of the frame,
// so a test can read parameters and the host clock back out of a PNG:
//
//   top 4 rows:  r = Cursor_Size / 100, g = Background / 2,
//                b = length of Title / 255
//   next 4 rows: r = fract(host time), g = tempo / 240, b = bar phase
//   next 4 rows: r = 1 when FX_DEMO_CLOCK is set in the environment
//
// "Mirror" flips the input left to right. With PROBE_FAIL_INSTANTIATE set in
// the environment, instantiation prints a compile error and fails, as a
// module with a broken shader would; with PROBE_FAIL_AT_FRAME=N, drawing
// frame N (from 0) fails, as a module that loses its GL state mid-render
// would. Built with PROBE_COPY_ONLY it is a plain
// copy effect with no parameters: the bench baseline.

#include "platform/GLLoader.h"
#include "tools/glprobe/GLProbe.h"

#include <GL/glew.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

constexpr uint64_t kSuccess = 0;
// The value plugMain and Process return for every refused or unknown call.
constexpr uint64_t kFail = 0xFFFFFFFFull;

// plugMain code 0 returns this record's address, so its field layout is what the caller reads.
// Names shorter than 16 characters leave the rest of name zero-filled.
struct PluginInfoStruct
{
    uint32_t apiMajor, apiMinor;
    char id[4];
    char name[16];
    uint32_t type;
};

#ifdef PROBE_COPY_ONLY
const PluginInfoStruct kInfo = {2, 1, {'C', 'P', 'Y', '1'}, "Plain Copy", 0};
constexpr uint32_t kParamCount = 0;
#else
const PluginInfoStruct kInfo = {2, 1, {'P', 'R', 'B', '1'}, "Probe Effect", 0};
constexpr uint32_t kParamCount = 4;
#endif

// type selects behaviour in plugMain. Type 100 is treated as text by codes 6 and 8, and type 11
// reports three elements for code 31.
struct Param
{
    const char* name;
    uint32_t type;
    float def, min, max;
    const char* group;
};
// The defaults here match the initial Instance::values. Index 3, Mirror, drives the shader's
// mirror uniform.
const Param kParams[4] = {
    {"Cursor_Size", 10, 20.0f, 0.0f, 100.0f, "Cursors"},
    {"Background", 11, 0.0f, 0.0f, 1.0f, "Look"},
    {"Title", 100, 0.0f, 0.0f, 1.0f, "Text"},
    {"Mirror", 0, 0.0f, 0.0f, 1.0f, ""},
};
// Element names of parameter 1 only. Codes 35 and 36 return these names and their values 0, 1 and
// 2.
const char* const kOptions[3] = {"Transparent", "Green", "Source"};
const char* const kDefaultTitle = "NUV";

// gl_FragCoord.y grows upward, so fromTop counts rows from the top edge. With height 720,
// fragments above y 716 get bandA, 712 to 716 get bandB, and 708 to 712 get bandC. copyOnly skips
// all three bands, and maxUV confines sampling to the used part of the texture.
const char* const kFragment = R"(#version 410 core
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform float mirror;
uniform float height;
uniform vec4 bandA;
uniform vec4 bandB;
uniform vec4 bandC;
uniform float copyOnly;
in vec2 uv;
out vec4 fragColor;
void main()
{
    vec2 st = uv;
    if (mirror > 0.5) st.x = 1.0 - st.x;
    vec4 c = texture(inputTexture, st * maxUV);
    float fromTop = height - gl_FragCoord.y;
    if (copyOnly < 0.5 && fromTop < 4.0) c = bandA;
    else if (copyOnly < 0.5 && fromTop < 8.0) c = bandB;
    else if (copyOnly < 0.5 && fromTop < 12.0) c = bandC;
    fragColor = c;
}
)";

// One is created per instantiate call. The pointer itself is handed back as the instance handle
// and is deleted by code 19.
struct Instance
{
    float values[4] = {20.0f, 0.0f, 0.0f, 0.0f};
    std::string title = kDefaultTitle;
    double time = 0.0;
    float tempo = 120.0f, barPhase = 0.0f;
    uint32_t width = 0, height = 0;
    GLuint program = 0, vao = 0;
    long frames = 0; // drawn so far
};

// GL entry points are loaded once per process, on the first instantiation that gets past the
// failure switch.
bool g_glLoaded = false;

// viewport[2] and viewport[3] are taken as the width and height. A shader that fails to link is
// only logged, and the instance is still returned with program 0.
uint64_t Instantiate(const uint32_t* viewport)
{
    if (!viewport) return kFail;
    if (std::getenv("PROBE_FAIL_INSTANTIATE"))
    {
        std::printf("probe: shader 'main' failed to compile: ERROR: 0:12: 'vec5' : undeclared "
                    "identifier\n");
        std::fflush(stdout);
        return kFail;
    }
    if (!g_glLoaded)
    {
        if (!platform::LoadGLEntryPoints()) return kFail;
        g_glLoaded = true;
    }
    auto* inst = new Instance;
    inst->width = viewport[2];
    inst->height = viewport[3];
    std::string log;
    inst->program = glprobe::LinkProgram(glprobe::kViewportTriangleVertex, kFragment, &log);
    if (!inst->program) std::printf("probe: shader failed to compile: %s\n", log.c_str());
    glGenVertexArrays(1, &inst->vao);
    return reinterpret_cast<uint64_t>(inst);
}

struct TextureStruct
{
    uint32_t width, height, hwWidth, hwHeight, handle;
};
struct ProcessStruct
{
    uint32_t count;
    TextureStruct** textures;
    uint32_t fbo;
};

// Refuses a call that brings no first input texture. With PROBE_FAIL_AT_FRAME=2, frames 0 and 1
// draw, and the third call and every later one fail, because frames stops counting once a call
// fails.
uint64_t Process(Instance* inst, const ProcessStruct* p)
{
    if (!p || p->count < 1 || !p->textures || !p->textures[0]) return kFail;
    if (const char* failAt = std::getenv("PROBE_FAIL_AT_FRAME");
        failAt && inst->frames >= std::atol(failAt))
        return kFail;
    ++inst->frames;
    const TextureStruct& t = *p->textures[0];
    GLint viewport[4];
    // The height uniform comes from the viewport current at draw time, not the size stored at
    // instantiation, so the bands follow the area the caller set.
    glGetIntegerv(GL_VIEWPORT, viewport);
    glBindFramebuffer(GL_FRAMEBUFFER, p->fbo);
    glUseProgram(inst->program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.handle);
    auto loc = [&](const char* n) { return glGetUniformLocation(inst->program, n); };
    glUniform1i(loc("inputTexture"), 0);
    // maxUV maps 0..1 onto the used part of a padded texture. A 1280-wide image in a 2048-wide
    // texture gives 0.625.
    glUniform2f(loc("maxUV"), float(t.width) / float(t.hwWidth),
                float(t.height) / float(t.hwHeight));
    glUniform1f(loc("mirror"), inst->values[3]);
    glUniform1f(loc("height"), float(viewport[3]));
#ifdef PROBE_COPY_ONLY
    glUniform1f(loc("copyOnly"), 1.0f);
#else
    glUniform1f(loc("copyOnly"), 0.0f);
#endif
    // bandA's blue channel is the title length over 255. The default title NUV gives 3/255, and a
    // 51-character title gives 0.2.
    glUniform4f(loc("bandA"), inst->values[0] / 100.0f, inst->values[1] / 2.0f,
                float(inst->title.size()) / 255.0f, 1.0f);
    // The fractional part by truncation toward zero: 3.25 s gives 0.25, while -3.25 gives -0.25.
    const double frac = inst->time - static_cast<double>(static_cast<long long>(inst->time));
    glUniform4f(loc("bandB"), float(frac), inst->tempo / 240.0f, inst->barPhase, 1.0f);
    // Reads the environment on every frame, so setting or clearing FX_DEMO_CLOCK takes effect from
    // the next draw.
    glUniform4f(loc("bandC"), std::getenv("FX_DEMO_CLOCK") ? 1.0f : 0.0f, 0.0f, 0.0f, 1.0f);
    glBindVertexArray(inst->vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    return kSuccess;
}

// Puts the float's 32 bits in the low half of the result. Codes 6 and 36 return floats this way,
// and code 8 reads them back the same way.
uint64_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Copies the shorter of the text's length and the buffer size.
void CopyText(const char* text, const uint64_t* query)
{
    // { number u32, pad, buffer ptr, size u32 }
    char* buffer = reinterpret_cast<char*>(query[1]);
    const uint32_t size = uint32_t(query[2]);
    const size_t n = std::min<size_t>(std::strlen(text), size);
    std::memcpy(buffer, text, n);
}

} // namespace

// Accepts a log callback and ignores it.
extern "C" __attribute__((visibility("default"))) void SetLogCallback(void (*)(const char*)) {}

extern "C" __attribute__((visibility("default"))) uint64_t plugMain(uint32_t code, uint64_t input,
                                                                    uint64_t instance)
{
    // The instance handle is the Instance pointer from code 18, or zero before one exists. input
    // is a number for some codes and a pointer for others.
    auto* inst = reinterpret_cast<Instance*>(instance);
    const uint32_t n = uint32_t(input);
    switch (code)
    {
    case 0:
        return reinterpret_cast<uint64_t>(&kInfo);
    case 2:
        return kSuccess;
    case 34:
        return kSuccess;
    case 4:
        return kParamCount;
    case 5:
        // An out-of-range index gives 0, a null name, rather than kFail.
        return n < kParamCount ? reinterpret_cast<uint64_t>(kParams[n].name) : 0;
    case 6:
        if (n >= kParamCount) return kFail;
        // The text parameter's default is the address of kDefaultTitle. The others return their
        // default float bits.
        if (kParams[n].type == 100) return reinterpret_cast<uint64_t>(kDefaultTitle);
        return Bits(kParams[n].def);
    case 15:
        return n < kParamCount ? kParams[n].type : kFail;
    case 41:
    {
        // input points to the parameter index followed by room for two floats. An unknown index
        // gets 0 and 1.
        auto* q = reinterpret_cast<uint32_t*>(input);
        float range[2] = {0.0f, 1.0f};
        if (q[0] < kParamCount) range[0] = kParams[q[0]].min, range[1] = kParams[q[0]].max;
        std::memcpy(q + 1, range, 8);
        return kSuccess;
    }
    case 31:
        // Background reports three elements and every other parameter one.
        return n < kParamCount ? (kParams[n].type == 11 ? 3 : 1) : kFail;
    case 35:
    {
        auto* a = reinterpret_cast<uint32_t*>(input);
        // a[0] is the parameter index and a[1] the element. Only parameter 1 answers, and element
        // e's value is e.
        return a[0] == 1 && a[1] < 3 ? reinterpret_cast<uint64_t>(kOptions[a[1]]) : 0;
    }
    case 36:
    {
        auto* a = reinterpret_cast<uint32_t*>(input);
        return a[0] == 1 && a[1] < 3 ? Bits(float(a[1])) : kFail;
    }
    case 45:
        return n < kParamCount ? 1 : kFail;
    case 50:
    {
        auto* q = reinterpret_cast<uint64_t*>(input);
        // q has the layout CopyText reads. A zero buffer size is refused, while an unknown index
        // succeeds with nothing written.
        if (!q || uint32_t(q[2]) == 0) return kFail;
        if (uint32_t(q[0]) < kParamCount) CopyText(kParams[uint32_t(q[0])].group, q);
        return kSuccess;
    }
    case 51:
    {
        auto* q = reinterpret_cast<uint64_t*>(input);
        // Unlike code 50, this answer needs an instance.
        if (!inst || !q || uint32_t(q[2]) == 0) return kFail;
        if (uint32_t(q[0]) < kParamCount)
        {
            // Underscores become spaces, so Cursor_Size is shown as Cursor Size.
            std::string display = kParams[uint32_t(q[0])].name;
            for (char& c : display)
                if (c == '_') c = ' ';
            CopyText(display.c_str(), q);
        }
        return kSuccess;
    }
    case 18:
        return Instantiate(reinterpret_cast<const uint32_t*>(input));
    case 19:
        if (!inst) return kFail;
        glDeleteProgram(inst->program);
        glDeleteVertexArrays(1, &inst->vao);
        delete inst;
        return kSuccess;
    case 8:
    {
        if (!inst) return kFail;
        auto* s = reinterpret_cast<const uint64_t*>(input);
        // s[0] holds the parameter index. For the text parameter, s[1] is a string pointer, with
        // null taken as empty; for any other, the low 32 bits of s[1] are the float's bits.
        const uint32_t num = uint32_t(s[0]);
        if (num >= kParamCount) return kFail;
        if (kParams[num].type == 100)
        {
            const char* text = reinterpret_cast<const char*>(s[1]);
            inst->title = text ? text : "";
        }
        else
        {
            const uint32_t low = uint32_t(s[1]);
            std::memcpy(&inst->values[num], &low, 4);
        }
        return kSuccess;
    }
    case 17:
        return inst ? Process(inst, reinterpret_cast<const ProcessStruct*>(input)) : kFail;
    case 20:
        if (!inst || !input) return kFail;
        // input points to an 8-byte double holding the host time.
        std::memcpy(&inst->time, reinterpret_cast<const void*>(input), 8);
        return kSuccess;
    case 38:
    {
        if (!inst) return kFail;
        // input points to two floats: tempo, then bar phase.
        auto* b = reinterpret_cast<const float*>(input);
        inst->tempo = b[0];
        inst->barPhase = b[1];
        return kSuccess;
    }
    case 21:
    case 22:
        // Accepted and ignored whenever an instance exists.
        return inst ? kSuccess : kFail;
    default:
        return kFail;
    }
}
