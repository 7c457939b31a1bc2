/*
 * Runs GLSL snippets on the GPU and reads the results back as floats. Create sets up an EGL
 * context, loads GL and builds a six-vertex quad, and that context must be current for every later
 * call. Run packs the input cases into 64-wide RGBA32F textures. It then gets a cached program
 * from ProgramFor, and Render draws that program once into a float target and reads it back. Every
 * texture made by MakeTexture is recorded in textures_, and the destructor frees whatever is still
 * listed there along with the cached programs.
 */
#include "tests/shaders/ProbeRig.h"

#include "engine/ShaderAssembly.h"
#include "platform/GLLoader.h"
#include "shaders/CommonLibrary.h"
#include "shaders/SafeMath.h"
#include "tests/shaders/HostHeaders.h"
#include "tools/host/EglContext.h"

#include <algorithm>

namespace probe
{

// Uniform names passed to FloatUniforms when building each probe program; the template tests reuse
// the same list.
const std::vector<std::string> kEngineParams = {"Scope",     "Mask_Source", "Luma_Key", "Inertia",
                                                "Studio_3D", "Motion_Mode", "Motion"};

namespace
{

// Run lays the cases out in rows of this many texels: 100 cases give a 64x2 target with 28 padding
// texels.
constexpr int kRowWidth = 64;

// Returns 0 on failure, after appending the info log to *log when log is non-null and deleting the
// shader. The buffer is sized max(len, 1), so a zero-length log still gives glGetShaderInfoLog a
// valid pointer.
GLuint CompileStage(GLenum stage, const std::string& text, std::string* log)
{
    GLuint s = glCreateShader(stage);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        std::string info(static_cast<size_t>(std::max(len, 1)), '\0');
        glGetShaderInfoLog(s, len, nullptr, info.data());
        if (log) *log += info;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Gives each sampler the program declares its fixed unit; names the program lacks return -1 and
// are skipped, so one table serves every program. probeA and probeB take units 0 and 1, which is
// where Run binds its case textures.
void BindLibrarySamplers(GLuint program)
{
    const std::pair<const char*, int> samplers[] = {
        {"inputTexture", kUnitInput},
        {"maskField", kUnitMask},
        {"motionField", kUnitMotion},
        {"physField", kUnitPhys},
        {"stateTex", kUnitState},
        {"preTex", kUnitPre},
        {"echoTex0", kUnitEcho0},
        {"echoTex1", kUnitEcho0 + 1},
        {"echoTex2", kUnitEcho0 + 2},
        {"echoTex3", kUnitEcho0 + 3},
        {"revealField", kUnitReveal},
        {"brandLogo", kUnitBrandLogo},
        {"brandTex", kUnitBrandTex},
        {"inertiaField", kUnitInertia},
        {"probeA", 0},
        {"probeB", 1},
    };
    for (const auto& [name, unit] : samplers)
    {
        const GLint loc = glGetUniformLocation(program, name);
        if (loc >= 0) glUniform1i(loc, unit);
    }
    // maxUV is set to (1, 1) only when the program declares it.
    const GLint maxUV = glGetUniformLocation(program, "maxUV");
    if (maxUV >= 0) glUniform2f(maxUV, 1.0f, 1.0f);
}

} // namespace

// Returns null on any failure, with *error filled either by the context creation or here. GL entry
// points are loaded only after the context exists. The VAO is left bound.
std::unique_ptr<ProbeRig> ProbeRig::Create(std::string* error)
{
    std::unique_ptr<ProbeRig> rig(new ProbeRig());
    rig->context_ = standin::EglContext::Create({}, error);
    if (!rig->context_) return nullptr;
    if (!platform::LoadGLEntryPoints())
    {
        if (error) *error = "GL entry points did not load";
        return nullptr;
    }
    // Two triangles covering the target: position xy, uv.
    const float quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, 1,  1, 1, 1,
                          -1, -1, 0, 0, 1, 1,  1, 1, -1, 1, 0, 1};
    // Each vertex is four floats (16-byte stride): attribute 0 is the clip-space position and
    // attribute 1 is the uv, at an offset of two floats.
    glGenVertexArrays(1, &rig->vao_);
    glGenBuffers(1, &rig->vbo_);
    glBindVertexArray(rig->vao_);
    glBindBuffer(GL_ARRAY_BUFFER, rig->vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<void*>(2 * sizeof(float)));
    return rig;
}

ProbeRig::~ProbeRig()
{
    // A rig whose context failed to create holds no GL names. Otherwise the context is made
    // current first, so the deletes act on the names this rig created.
    if (!context_) return;
    context_->MakeCurrent();
    for (auto& [body, program] : programs_) glDeleteProgram(program);
    if (!textures_.empty()) glDeleteTextures(GLsizei(textures_.size()), textures_.data());
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
}

// The fragment stage is compiled only if the vertex stage succeeded, so a failing vertex shader
// leaves only its own errors in *log. The shaders are flagged for deletion right after linking,
// and the program keeps them alive until it is deleted. Returns 0 on failure.
GLuint ProbeRig::Link(const std::string& vertex, const std::string& fragment, std::string* log)
{
    GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex, log);
    GLuint fs = vs ? CompileStage(GL_FRAGMENT_SHADER, fragment, log) : 0;
    if (!vs || !fs)
    {
        if (vs) glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::string info(static_cast<size_t>(std::max(len, 1)), '\0');
        glGetProgramInfoLog(p, len, nullptr, info.data());
        if (log) *log += info;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

GLuint ProbeRig::ProgramFor(const std::string& body, std::string* error)
{
    // The cache is keyed by the exact body text, so two bodies that differ only in whitespace get
    // separate programs.
    auto it = programs_.find(body);
    if (it != programs_.end()) return it->second;
    // As the engine joins a program: safe maths first, then the rewritten
    // library and code. The probe body is rewritten too, like effect code.
    const std::string probeMain = "\nuniform sampler2D probeA;\nuniform sampler2D probeB;\n"
                                  "void main()\n{\n"
                                  "    ivec2 ij = ivec2(gl_FragCoord.xy);\n"
                                  "    vec4 a = texelFetch(probeA, ij, 0);\n"
                                  "    vec4 b = texelFetch(probeB, ij, 0);\n"
                                  "    vec4 r = vec4(0.0);\n" +
                                  body + "\n    fragColor = r;\n}\n";
    const std::string fragment = FragmentHeader() + FloatUniforms(kEngineParams) +
                                 shaders::kSafeMath +
                                 nuvfx::MakeSafeMath(shaders::CommonLibraryText() + probeMain);
    std::string log;
    GLuint p = Link(EffectVertex(), fragment, &log);
    if (!p)
    {
        if (error) *error = log;
        return 0;
    }
    // Only successful links are cached, so a failing body is recompiled on every call.
    programs_[body] = p;
    return p;
}

// Makes a single-level RGBA32F texture with clamp-to-edge wrapping. Non-empty texels must hold at
// least w*h values. Empty texels leave the storage undefined, which is how Render makes its
// target. The texture stays listed in textures_ until a caller deletes it and removes it, or the
// rig is destroyed.
GLuint ProbeRig::MakeTexture(int w, int h, const std::vector<V4>& texels, GLenum filter)
{
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT,
                 texels.empty() ? nullptr : texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    textures_.push_back(t);
    return t;
}

// Draws program once over a w x h float target. setup runs after the library samplers and
// resolution are set, so it can override them and bind its own textures. The result is row-major
// from the bottom row, so out[y*w + x] is the fragment at gl_FragCoord (x+0.5, y+0.5).
std::vector<V4> ProbeRig::Render(GLuint program, int w, int h,
                                 const std::function<void(GLuint)>& setup)
{
    GLuint target = MakeTexture(w, h, {});
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, w, h);

    glUseProgram(program);
    BindLibrarySamplers(program);
    const GLint res = glGetUniformLocation(program, "resolution");
    if (res >= 0) glUniform2f(res, float(w), float(h));
    if (setup) setup(program);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 6);

    std::vector<V4> out(size_t(w) * size_t(h));
    glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, out.data());

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glUseProgram(0);
    // Units 0 to 15 are unbound so that textures bound by setup do not carry into the next draw.
    for (int unit = 0; unit < 16; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &target);
    // The target is removed from textures_ so the destructor does not delete it a second time.
    textures_.erase(std::find(textures_.begin(), textures_.end(), target));
    return out;
}

// Returns one output per element of a, or an empty vector when the program fails (with *error set)
// or a is empty. For example, 130 cases give w = 64 and h = 3, and the 62 padding texels are zero.
std::vector<V4> ProbeRig::Run(const std::string& body, const std::vector<V4>& a,
                              const std::vector<V4>& b, const std::function<void(GLuint)>& setup,
                              std::string* error)
{
    const GLuint program = ProgramFor(body, error);
    if (!program || a.empty()) return {};
    const int n = int(a.size());
    const int w = std::min(n, kRowWidth);
    const int h = (n + kRowWidth - 1) / kRowWidth;
    auto padded = [&](std::vector<V4> v)
    {
        v.resize(size_t(w) * size_t(h));
        return v;
    };
    GLuint texA = MakeTexture(w, h, padded(a));
    // An empty b is replaced by zeros, so bodies that read only a still get a defined b.
    GLuint texB = MakeTexture(w, h, padded(b.empty() ? std::vector<V4>(a.size()) : b));
    std::vector<V4> out = Render(program, w, h,
                                 [&](GLuint p)
                                 {
                                     // Units 0 and 1 match the probeA and probeB sampler values
                                     // that Render sets before calling this. The caller's setup
                                     // runs last, so it can bind further units.
                                     glActiveTexture(GL_TEXTURE0);
                                     glBindTexture(GL_TEXTURE_2D, texA);
                                     glActiveTexture(GL_TEXTURE1);
                                     glBindTexture(GL_TEXTURE_2D, texB);
                                     glActiveTexture(GL_TEXTURE0);
                                     if (setup) setup(p);
                                 });
    // Drops the padding texels of the last row.
    out.resize(a.size());
    // The case textures are only needed for this run.
    for (GLuint t : {texA, texB})
    {
        glDeleteTextures(1, &t);
        textures_.erase(std::find(textures_.begin(), textures_.end(), t));
    }
    return out;
}

} // namespace probe
