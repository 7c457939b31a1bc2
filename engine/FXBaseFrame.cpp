// FXBase's GL life: Init, Render and Clean hand over to the frame pipeline,
// which sees the instance through the FrameHost adapter below.

#include "engine/FXBase.h"

#include "framework/Param.h"

#include <cmath>
#include <string>

namespace
{

// The instance as the pipeline sees it. Made per call by FXBase, which hands
// in the main program and quad it owns.
class EngineFrameHost final : public nuvfx::FrameHost
{
public:
    EngineFrameHost(FXBase& fx, ffglex::ShaderProgram& main, const ffglex::ScreenQuad& quad)
        : fx_(fx), main_(main), quad_(quad)
    {
    }

    std::optional<float> ParamValue(std::string_view name) const override
    {
        if (const ffglqs::Param* p = fx_.FindParam(name)) return p->GetValue();
        return std::nullopt;
    }
    std::optional<float> EngineParamValue(nuvfx::EngineParam id) const override
    {
        return fx_.EngineParamValue(id);
    }

    bool BuildLikeMain(ffglex::ShaderProgram& program, const std::string& code,
                       const char* vertex) override
    {
        return vertex ? program.Build(vertex, fx_.ProgramTextFor(code))
                      : program.Build(fx_.VertexShader(), fx_.ProgramTextFor(code));
    }

    // The same uniforms, by the same rule, as the plug-in base sends its own
    // program every frame.
    void SendBaseUniforms(ffglex::ShaderProgram& program) override { fx_.SendUniforms(program); }

    ffglex::ShaderProgram& MainProgram() override
    {
        fx_.BuildMainProgram();
        return main_;
    }
    const ffglex::ScreenQuad& Quad() const override { return quad_; }

    nuvfx::FrameLayer* Layer() override { return fx_.FrameLayer(); }

private:
    FXBase& fx_;
    ffglex::ShaderProgram& main_;
    const ffglex::ScreenQuad& quad_;
};

} // namespace

FFResult FXBase::Init()
{
    // The parameter list is complete by GL creation; the first of a name
    // wins, as for any look-up by name.
    for (const nuvfx::EngineParamSpec& spec : nuvfx::kEngineParams)
        engineParams_[static_cast<std::size_t>(spec.id)] = FindParam(spec.name);
    // The switches are the instance's, which a test may have set since it
    // was made.
    config.diagnostics = GetDiagnostics();
    EngineFrameHost host(*this, shader, quad);
    const nuvfx::Size expected{static_cast<int>(InitViewport().width),
                               static_cast<int>(InitViewport().height)};
    return pipeline.Init(host, config, expected) ? FF_SUCCESS : FF_FAIL;
}

FFResult FXBase::Render(ProcessOpenGLStruct* record)
{
    if (!record || record->numInputTextures == 0 || !record->inputTextures ||
        !record->inputTextures[0])
    {
        return FF_FAIL;
    }
    const FFGLTextureStruct& t = *record->inputTextures[0];
    const ffglex::TextureInfo input{t.Width, t.Height, t.HardwareWidth, t.HardwareHeight, t.Handle};
    nuvfx::FrameInput in;
    in.input = &input;
    in.viewportW = static_cast<int>(currentViewport.width);
    in.viewportH = static_cast<int>(currentViewport.height);
    in.hostTime = hostTime;
    in.barPhase = barPhase;
    EngineFrameHost host(*this, shader, quad);
    return pipeline.Render(host, in) ? FF_SUCCESS : FF_FAIL;
}

void FXBase::Clean()
{
    pipeline.Clean();
}

const ffglqs::Param* FXBase::FindParam(std::string_view name)
{
    // The list never shrinks and is complete before GL creation; the index
    // is rebuilt only if it grew.
    if (paramIndexFor_ != params.size())
    {
        paramIndex_.clear();
        for (const auto& p : params) paramIndex_.emplace(p->GetName(), p.get()); // first wins
        paramIndexFor_ = params.size();
    }
    const auto found = paramIndex_.find(name);
    return found != paramIndex_.end() ? found->second : nullptr;
}
