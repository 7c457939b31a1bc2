// FXBase's GL life: Init, Render and Clean hand over to the frame pipeline,
// which sees the instance through the FrameHost adapter below.

#include "engine/FXBase.h"

#include "framework/Param.h"

#include <cmath>

namespace
{

bool IsType(const std::vector<std::shared_ptr<ffglqs::Param>>& list, std::size_t i, FFUInt32 type)
{
    return i < list.size() && list[i]->GetType() == type;
}

// The plug-in base's grouping rule for colour parameters.
bool IsRGBGroup(const std::vector<std::shared_ptr<ffglqs::Param>>& list, std::size_t i)
{
    return IsType(list, i, FF_TYPE_RED) && IsType(list, i + 1, FF_TYPE_GREEN) &&
           IsType(list, i + 2, FF_TYPE_BLUE);
}

bool IsHueGroup(const std::vector<std::shared_ptr<ffglqs::Param>>& list, std::size_t i)
{
    return IsType(list, i, FF_TYPE_HUE) && IsType(list, i + 1, FF_TYPE_SATURATION) &&
           IsType(list, i + 2, FF_TYPE_BRIGHTNESS) && IsType(list, i + 3, FF_TYPE_ALPHA);
}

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
        for (const auto& p : fx_.Params())
        {
            if (p->GetName() == name) return p->GetValue();
        }
        return std::nullopt;
    }

    bool BuildLikeMain(ffglex::ShaderProgram& program, const std::string& code) override
    {
        return program.Build(fx_.VertexShader(), fx_.ProgramTextFor(code));
    }

    // The same uniforms, in the same way, as the plug-in base sends its own
    // program every frame.
    void SendBaseUniforms(ffglex::ShaderProgram& program) override
    {
        const FFGLViewportStruct& vp = fx_.GetViewport();
        program.SetFloat("time", fx_.GetTime());
        program.SetFloat("deltaTime", fx_.GetDeltaTime());
        program.SetInt("frame", fx_.GetFrame());
        program.SetVec2("resolution", static_cast<float>(vp.width), static_cast<float>(vp.height));
        program.SetFloat("bpm", fx_.GetBpm());
        program.SetFloat("phase", fx_.GetBarPhase());
        const auto& params = fx_.Params();
        for (std::size_t i = 0; i < params.size(); ++i)
        {
            const char* name = params[i]->GetName().c_str();
            if (IsRGBGroup(params, i))
            {
                program.SetVec3(name, params[i]->GetValue(), params[i + 1]->GetValue(),
                                params[i + 2]->GetValue());
                i += 2;
                continue;
            }
            if (IsHueGroup(params, i))
            {
                float h = params[i]->GetValue();
                if (h == 1.0f) h = 0.0f;
                float r = 0.0f, g = 0.0f, b = 0.0f;
                ffglqs::HsvToRgb(h, params[i + 1]->GetValue(), params[i + 2]->GetValue(), r, g, b);
                program.SetVec4(name, r, g, b, params[i + 3]->GetValue());
                i += 3;
                continue;
            }
            switch (params[i]->GetType())
            {
            case FF_TYPE_BOOLEAN:
            case FF_TYPE_EVENT:
                program.SetInt(name, params[i]->GetValue() != 0.0f ? 1 : 0);
                break;
            case FF_TYPE_BUFFER:
                break;
            default:
                program.SetFloat(name, params[i]->GetValue());
                break;
            }
        }
    }

    ffglex::ShaderProgram& MainProgram() override { return main_; }
    const ffglex::ScreenQuad& Quad() const override { return quad_; }

    void AfterFields() override { fx_.AfterFields(); }
    void BindExtras(GLuint program) override { fx_.BindExtras(program); }
    void UnbindExtras() override { fx_.UnbindExtras(); }
    void BeforeMainDraw() override { fx_.BeforeMainDraw(); }
    void AfterMainDraw() override { fx_.AfterMainDraw(); }

private:
    FXBase& fx_;
    ffglex::ShaderProgram& main_;
    const ffglex::ScreenQuad& quad_;
};

} // namespace

FFResult FXBase::Init()
{
    nuvfx::EngineSwitches sw;
    sw.engineMotion = setup.engineMotion;
    sw.genericInertia = setup.genericInertia;
    sw.brand = config.brandOn;
    sw.prePass = config.preOn;
    sw.preScale = config.preScale;
    sw.preBudget = config.preBudget;
    sw.state = config.stateOn;
    sw.stateScale = config.stateScale;
    sw.statePasses = config.statePasses;
    sw.pastFrames = config.pastFrames;
    sw.pastScale = config.pastScale;
    sw.pastInterval = config.pastInterval;
    sw.preText = setup.preText;
    sw.stateText = setup.stateText;
    EngineFrameHost host(*this, shader, quad);
    return pipeline.Init(host, sw) ? FF_SUCCESS : FF_FAIL;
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
