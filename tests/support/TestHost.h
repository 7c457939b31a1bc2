#pragma once
// A stand-in for the plug-in instance around the frame pipeline: parameters
// in a map, a main program built from a small test effect, the screen quad,
// and a host framebuffer to draw into. Test effect code is a plain `main()`
// that writes fragColor; it is compiled after the declarations the engine's
// main program carries (tests/support/EngineText.h), with the effect's own
// vertex text. For the state and leak checks around it use
// standin::GLStateSnapshot (tools/host/HostGL.h) and glprobe::GLCensus.

#include "engine/FrameHost.h"
#include "engine/FramePipeline.h"
#include "gl/ScopedSamplerActivation.h"
#include "gl/ScopedTextureBinding.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

#include <map>
#include <string>

namespace probe
{

class TestHost : public nuvfx::FrameHost
{
public:
    std::map<std::string, float, std::less<>> params;
    std::string mainCode;
    int afterFields = 0, bindExtras = 0, unbindExtras = 0, beforeMain = 0, afterMain = 0;

    bool Create(); // builds the main program and the quad
    void Release();

    std::optional<float> ParamValue(std::string_view name) const override;
    // The map's entry under the table's name.
    std::optional<float> EngineParamValue(nuvfx::EngineParam id) const override
    {
        return ParamValue(nuvfx::SpecOf(id).name);
    }
    bool BuildLikeMain(ffglex::ShaderProgram& program, const std::string& code,
                       const char* vertex) override;
    void SendBaseUniforms(ffglex::ShaderProgram& program) override;
    ffglex::ShaderProgram& MainProgram() override { return main_; }
    const ffglex::ScreenQuad& Quad() const override { return quad_; }
    nuvfx::FrameLayer* Layer() override { return &layer_; }

    float time = 0.0f;
    int viewportW = 0, viewportH = 0;

private:
    // Counts the layer's calls into the host's counters.
    struct CountingLayer final : nuvfx::FrameLayer
    {
        explicit CountingLayer(TestHost& h) : host(h) {}
        void AfterFields() override { ++host.afterFields; }
        void Bind(GLuint) override { ++host.bindExtras; }
        // Like the brand layer: unbinds units 14 and 13 and leaves unit 1
        // active, through the module's own binding functions.
        void Unbind() override
        {
            ++host.unbindExtras;
            for (GLenum unit : {GL_TEXTURE14, GL_TEXTURE13})
            {
                ffglex::ActivateTextureUnit(unit);
                ffglex::BindTexture(GL_TEXTURE_2D, 0);
            }
            ffglex::ActivateTextureUnit(GL_TEXTURE1);
        }
        void BeforeMainDraw() override { ++host.beforeMain; }
        void AfterMainDraw() override { ++host.afterMain; }
        TestHost& host;
    };
    CountingLayer layer_{*this};
    ffglex::ShaderProgram main_;
    ffglex::ScreenQuad quad_;
};

} // namespace probe
