/*
 * A self-contained rig for probing shader snippets: it owns its context, caches one linked program
 * per body text, lays each list of input cases out as texture rows 64 texels wide, draws once per
 * case and returns one float result per case. Run is the usual entry: it builds or reuses a
 * program with ProgramFor, uploads a and b with MakeTexture, then calls Render with a setup step
 * that binds those inputs. Every texture made through MakeTexture is tracked in textures_ until it
 * is deleted here or in the destructor. Run does not make the context current itself; it uses
 * whichever context is current when it is called.
 */
#include "tests/support/ProbeRig.h"

#include "engine/ShaderAssembly.h"
#include "tests/support/EngineText.h"

#include <algorithm>

namespace probe
{
namespace
{

// Cases per texture row; for example, 100 cases give w = 64 and h = 2, which is 128 texels, 28 of
// them padding.
constexpr int kRowWidth = 64;

// Assigns a fixed texture unit to each library sampler the program declares; names the program
// lacks, or that the linker dropped, give a negative location and are skipped.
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
    const GLint maxUV = glGetUniformLocation(program, "maxUV");
    // Setting maxUV to (1, 1) makes the vertex text's i_uv equal the quad's uv.
    if (maxUV >= 0) glUniform2f(maxUV, 1.0f, 1.0f);
}

} // namespace

std::unique_ptr<ProbeRig> ProbeRig::Create(std::string* error)
{
    std::unique_ptr<ProbeRig> rig(new ProbeRig());
    rig->context_ = glprobe::OpenContext(error);
    // Answers null, with the message OpenContext wrote into error, when no context can be opened.
    if (!rig->context_) return nullptr;
    return rig;
}

ProbeRig::~ProbeRig()
{
    // A rig without a context owns no GL objects.
    if (!context_) return;
    // Made current first so the deletions act on this rig's context and not on whichever is
    // current.
    context_->MakeCurrent();
    for (auto& [body, program] : programs_) glDeleteProgram(program);
    if (!textures_.empty()) glDeleteTextures(GLsizei(textures_.size()), textures_.data());
    quad_.Release();
}

GLuint ProbeRig::ProgramFor(const std::string& body, std::string* error)
{
    // The cache key is the exact body text, so the same snippet links only once; a body that fails
    // is not cached and is recompiled on every call.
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
    // The body goes through MakeSafeMath as effect code does, so it calls the same rewritten
    // functions the library uses.
    const std::string fragment = EngineDeclarations() + nuvfx::MakeSafeMath(probeMain);
    std::string log;
    GLuint p = Link(EffectVertex(), fragment, &log);
    if (!p)
    {
        if (error) *error = log;
        return 0;
    }
    // Only programs that linked are cached.
    programs_[body] = p;
    return p;
}

GLuint ProbeRig::MakeTexture(int w, int h, const std::vector<V4>& texels, GLenum filter)
{
    // Every texture is recorded so the destructor can free whatever is still alive.
    const GLuint t =
        glprobe::MakeTexture(w, h, GL_RGBA32F, texels.empty() ? nullptr : &texels[0].x, filter);
    textures_.push_back(t);
    return t;
}

std::vector<V4> ProbeRig::Render(GLuint program, int w, int h,
                                 const std::function<void(GLuint)>& setup)
{
    // An empty float texture that serves as the render target, w x h texels.
    GLuint target = MakeTexture(w, h, {});
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, w, h);

    glUseProgram(program);
    // Runs before setup, so setup may override any unit or uniform set here.
    BindLibrarySamplers(program);
    const GLint res = glGetUniformLocation(program, "resolution");
    // The program's resolution uniform, when present, gets the target size in texels.
    if (res >= 0) glUniform2f(res, float(w), float(h));
    if (setup) setup(program);
    quad_.Draw();

    std::vector<V4> out(size_t(w) * size_t(h));
    // Reads from the framebuffer still bound above, one float vector per texel, bottom row first.
    glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, out.data());

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glUseProgram(0);
    // Clears the bindings on units 0 to 15 so a later render cannot sample this run's textures.
    for (int unit = 0; unit < 16; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &target);
    // Removed from the tracked list because it was deleted here, so the destructor will not delete
    // it a second time.
    textures_.erase(std::find(textures_.begin(), textures_.end(), target));
    return out;
}

std::vector<V4> ProbeRig::Run(const std::string& body, const std::vector<V4>& a,
                              const std::vector<V4>& b, const std::function<void(GLuint)>& setup,
                              std::string* error)
{
    const GLuint program = ProgramFor(body, error);
    // An empty case list, or a program that failed (with error set), gives an empty result.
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
    // When b is empty, a.size() default values are used, so probeB still has a texture of the
    // right size.
    GLuint texB = MakeTexture(w, h, padded(b.empty() ? std::vector<V4>(a.size()) : b));
    std::vector<V4> out = Render(program, w, h,
                                 [&](GLuint p)
                                 {
                                     // Binds the inputs to units 0 and 1 to match probeA and
                                     // probeB, then leaves unit 0 active; the caller's setup runs
                                     // after, so it can bind more.
                                     glActiveTexture(GL_TEXTURE0);
                                     glBindTexture(GL_TEXTURE_2D, texA);
                                     glActiveTexture(GL_TEXTURE1);
                                     glBindTexture(GL_TEXTURE_2D, texB);
                                     glActiveTexture(GL_TEXTURE0);
                                     if (setup) setup(p);
                                 });
    // Trims the padding texels so the result has one entry per case in a.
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
