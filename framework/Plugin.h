#pragma once
// The base of every plug-in class: a one-program renderer.
//
// A derived class adds its parameters and sets its fragment code in its
// constructor. Each parameter becomes a GLSL uniform of the same name,
// declared in the fragment text automatically and uploaded before every frame;
// the class writes only the body of its fragment shader (including main()).
//
// Who calls: the dispatcher, on the host's render thread. InitGL, DeInitGL and
// ProcessOpenGL run with the host's GL context current; parameter access may
// come at any time between instantiation and tear-down.
//
// Lifecycle: construction (parameters added, fragment code set) -> InitGL
// (program, quad, Init) -> frames -> DeInitGL (program and quad released,
// Clean) -> destruction. InitGL may follow DeInitGL again; the fragment text
// is assembled anew each time. Parameters are never added after the host has
// read the table.
//
// Per frame, in this order: the clock advances, the program is bound, the
// standard uniforms (resolution, time, deltaTime, frame, bpm, phase) and one
// uniform per parameter or colour group are set, Update and Render run,
// triggers fall back to 0, the previous program is bound again. A class that
// called DeferMainProgram skips the binding and the uniforms: its Render binds
// the program it draws with and sends them there itself.

#include "framework/Diagnostics.h"
#include "framework/Param.h"
#include "framework/ParamFFT.h"
#include "framework/ParamOption.h"
#include "framework/ParamText.h"
#include "framework/ParamTrigger.h"
#include "framework/UploadPlan.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"
#include "host/CFFGLPlugin.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ffglqs
{

// Library snippets a class can include in its fragment text.
enum Snippet : unsigned
{
    kSnippetRandom = 0,  // random(uvec2), random3(uvec3), random()
    kSnippetMap = 1,     // map(t, a, b), map(value, low, high, newLow, newHigh)
    kSnippetSimplex = 2, // random3(vec3), simplex3d(vec3), fractal_noise(vec3, vec4)
};

class Plugin : public CFFGLPlugin
{
public:
    Plugin();
    ~Plugin() override;

    // ---- CFFGLPlugin overrides
    FFResult InitGL(const FFGLViewportStruct* viewport) override;
    FFResult DeInitGL() override;
    const char* GetParameterDisplay(FFUInt32 number) override;
    FFResult SetFloatParameter(FFUInt32 number, float value) override;
    FFResult SetTextParameter(FFUInt32 number, const char* text) override;
    float GetFloatParameter(FFUInt32 number) override;
    const char* GetTextParameter(FFUInt32 number) override;
    FFResult ProcessOpenGL(ProcessOpenGLStruct* record) override;

    // ---- Hooks for derived classes
    // After the program and quad are made, before the viewport of InitGL is
    // stored (InitViewport answers it meanwhile). FF_FAIL makes InitGL fail
    // (DeInitGL runs).
    virtual FFResult Init();
    // Every frame after the uniforms are set (if not deferred), before Render.
    virtual void Update();
    // Draws the frame. The program is bound and its uniforms set, unless the
    // class deferred its main program. Base: draws the screen quad.
    virtual FFResult Render(ProcessOpenGLStruct* record);
    // In DeInitGL, after the program and quad are released: release the
    // class's own GL objects here. Must be safe to call twice in a row and
    // without a successful Init before it: a failed InitGL runs DeInitGL
    // itself, and the dispatcher then runs it once more.
    virtual void Clean();

    // ---- Parameters
    // The first parameter with exactly this name, or null. The typed forms
    // answer null when that parameter is of another kind.
    std::shared_ptr<Param> GetParam(const std::string& name) const;
    std::shared_ptr<ParamOption> GetParamOption(const std::string& name) const;
    std::shared_ptr<ParamText> GetParamText(const std::string& name) const;
    const std::vector<std::shared_ptr<Param>>& Params() const { return params; }

    // The complete fragment text InitGL compiles, from the parameters present.
    std::string AssembleFragmentShader() const;
    const std::string& VertexShader() const { return vertexShaderCode; }
    const ffglex::ShaderProgram& Program() const { return shader; }

    // Sends the standard uniforms and one uniform per parameter or colour
    // group to program, which must be in use: what ProcessOpenGL sends the
    // main program each frame, for passes built like it (the same fragment
    // header and declarations). Locations are looked up once per program
    // build, not per frame. Render thread, context current, between InitGL
    // and DeInitGL; program stays owned by the caller.
    void SendUniforms(ffglex::ShaderProgram& program);

    // With DeferMainProgram: builds the main program now if it is not built
    // yet. False when it cannot be built; that answer stays until DeInitGL,
    // so a frame does not compile a broken text again. Without deferral the
    // program is built by InitGL and this only reports it. Render thread,
    // context current, between InitGL and DeInitGL.
    bool BuildMainProgram();

    // The developer switches this instance follows, read from the
    // environment when it was made; tests set them directly, before InitGL
    // (the clock's switch takes effect at the next frame).
    const Diagnostics& GetDiagnostics() const { return diagnostics_; }
    void SetDiagnostics(const Diagnostics& diagnostics) { diagnostics_ = diagnostics; }

    // Clock state, for derived classes and diagnostics.
    float GetTime() const { return time; }
    float GetDeltaTime() const { return deltaTime; }
    int GetFrame() const { return frame; }

protected:
    // During Init: the viewport InitGL was given (the host's output area, so
    // the size its first frame is expected to have); zero when it gave none.
    const FFGLViewportStruct& InitViewport() const { return initViewport_; }
    // For Effect, Mixer and Source: the kind's input count (its minimum and
    // maximum alike), the GLSL it adds after the common fragment header, and
    // its vertex shader. The texts are copied.
    Plugin(int inputs, const char* kindHeader, const char* kindVertex);

    // Replaces the fragment code. Call before InitGL.
    void SetFragmentShader(std::string code);
    // Adds a snippet and the snippets it needs; its text goes between the
    // declarations and the fragment code, in snippet order.
    void Include(unsigned snippet);
    void Include(std::initializer_list<unsigned> snippets);

    // Call in the constructor: InitGL then builds no main program and
    // ProcessOpenGL neither binds it nor sends it uniforms. For a class that
    // usually draws with another program made from the same declarations (a
    // main-program variant), so the general one is built only when a frame
    // draws with it (BuildMainProgram) and gets no uniforms it does not use.
    void DeferMainProgram() { deferMain_ = true; }

    // Registers the parameter under the next parameter number and appends it.
    // Ranged parameters report their own default and range; options report
    // their names with the values 0, 1, 2, ...; files report their extensions.
    void AddParam(std::shared_ptr<Param> param);
    // name (red), name_green, name_blue: one vec3 uniform `name`.
    void AddRGBColorParam(const std::string& name);
    // name (hue), name_saturation, name_brightness, name_alpha: one vec4
    // uniform `name` holding the colour as RGB plus alpha.
    void AddHueColorParam(const std::string& name);

    // Uniform setters on the bound program, for Render.
    void SetUniform(const char* name, float x) { shader.SetFloat(name, x); }
    void SetUniform(const char* name, float x, float y) { shader.SetVec2(name, x, y); }
    void SetUniform(const char* name, float x, float y, float z) { shader.SetVec3(name, x, y, z); }
    void SetUniform(const char* name, float x, float y, float z, float w)
    {
        shader.SetVec4(name, x, y, z, w);
    }
    void SetUniform(const char* name, int x) { shader.SetInt(name, x); }

    std::string fragmentShaderCode;
    std::vector<std::shared_ptr<Param>> params;
    // The FFT parameters, whose bins are refreshed from the table each frame.
    std::vector<std::shared_ptr<ParamFFT>> fftParams;
    ffglex::ShaderProgram shader;
    ffglex::ScreenQuad quad;
    float time = 0.0f;
    float deltaTime = 0.0f;
    float lastTime = 0.0f;
    int frame = 0;
    std::int64_t startTime = 0;
    std::set<unsigned> includedSnippets;
    // Extended by Effect, Mixer and Source.
    std::string fragmentShaderBase;
    std::string vertexShaderCode;

private:
    Diagnostics diagnostics_ = DiagnosticsFromEnvironment();
    FFGLViewportStruct initViewport_{0, 0, 0, 0};
    void AdvanceClock();
    std::string AssembleFragmentShader(const UploadPlan& plan) const;
    const UploadPlan::Locations& LocationsIn(ffglex::ShaderProgram& program);

    std::vector<std::shared_ptr<ParamTrigger>> triggers_;
    bool deferMain_ = false;
    // The deferred main program failed to build in this GL life.
    bool mainFailed_ = false;
    // Made at InitGL with the main program; a list that grew since (never, in
    // a plug-in that follows the lifecycle) makes it anew.
    UploadPlan plan_;
    // Locations of the plan's uniforms per program built like the main one,
    // looked up once per build of that program.
    struct ProgramLocations
    {
        const ffglex::ShaderProgram* program = nullptr;
        std::uint64_t buildId = 0;
        UploadPlan::Locations locations;
    };
    std::vector<ProgramLocations> locations_;
};

} // namespace ffglqs
