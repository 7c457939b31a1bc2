#include "engine/PersonMattePass.h"

#include "engine/PassDraw.h"
#include "engine/PassVertex.h"
#include "gl/KnownState.h"
#include "gl/ScopedSamplerActivation.h"
#include "gl/ScopedShaderBinding.h"
#include "gl/ScopedTextureBinding.h"
#include "matte/EmbeddedNetwork.h"

#include <cstdio>

namespace nuvfx
{

// The input times the network's mask. The mask's row 0 is the picture's top
// row, hence the flipped v; a mask value that is not a number keys the pixel out.
const char* const kPersonKeyFS = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2DArray personMask;
uniform vec2 maxUV;
void main()
{
    vec4 c = texture( inputTexture, uv * maxUV );
    float m = texture( personMask, vec3( uv.x, 1.0 - uv.y, 0.0 ) ).r;
    m = m >= 0.0 ? min( m, 1.0 ) : 0.0;
    fragColor = c * m;
}
)";

// The same with the guided mask: the picture's size, bottom row first.
const char* const kPersonKeyGuidedFS = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D personMask;
uniform vec2 maxUV;
void main()
{
    vec4 c = texture( inputTexture, uv * maxUV );
    float m = texture( personMask, uv ).r;
    m = m >= 0.0 ? min( m, 1.0 ) : 0.0;
    fragColor = c * m;
}
)";

const ffglex::TextureInfo& PersonMattePass::Apply(const ffglex::ScreenQuad& quad,
                                                  const ffglex::TextureInfo& input, double hostTime)
{
    if (failed_ || input.Width == 0 || input.Height == 0 || input.Handle == 0) return input;
    if (!Prepare()) return input;
    if (keyed_.FBO() == 0 || keyedInfo_.Width != input.Width || keyedInfo_.Height != input.Height)
    {
        keyed_.Release();
        if (!keyed_.Initialise(input.Width, input.Height, GL_RGBA8)) return input;
        keyedInfo_ = {input.Width, input.Height, input.Width, input.Height, keyed_.Texture()};
        lastHandle_ = 0;
    }

    // A host that gives no time (0) makes every call a new frame. A call with
    // the same picture name at the same host time may still carry a new
    // picture (a live camera under a paused transport): it is keyed from
    // that picture, and may reuse the mask of the call just before it, never
    // an older one.
    const bool sameFrame = input.Handle == lastHandle_ && input.Width == lastW_ &&
                           input.Height == lastH_ && hostTime == lastTime_ && hostTime != 0.0;
    const bool runNetwork = !sameFrame || !ranLast_;
    lastHandle_ = input.Handle;
    lastW_ = input.Width;
    lastH_ = input.Height;
    lastTime_ = hostTime;
    ranLast_ = runNetwork;

    // The network reads the visible part only: the host's texture may be
    // larger, with anything in the rest.
    if (runNetwork)
    {
        ffglex::UnknownStateScope ownGuards; // the network saves and restores by itself
        net_.Run(input.Handle, static_cast<int>(input.Width), static_cast<int>(input.Height));
        ++runs_;
    }

    const float maxU = input.HardwareWidth ? float(input.Width) / float(input.HardwareWidth) : 1.0f;
    const float maxV =
        input.HardwareHeight ? float(input.Height) / float(input.HardwareHeight) : 1.0f;
    // The edges are refined on every call, the network's mask reused or not:
    // the picture may be new.
    bool guided = false;
    if (guided_)
    {
        ffglex::UnknownStateScope ownGuards; // the edge step saves and restores by itself
        guided = guide_.Run(input.Handle, maxU, maxV, net_.OutputTexture(), int(input.Width),
                            int(input.Height));
    }
    ffglex::ShaderProgram& key = guided ? keyGuided_ : key_;
    ffglex::ScopedShaderBinding use(key.ProgramName());
    key.SetInt("inputTexture", 0);
    key.SetInt("personMask", 1);
    key.SetVec2("maxUV", maxU, maxV);
    TextureBindings textures{{0, input.Handle}};
    ffglex::ScopedSamplerActivation unit(1);
    ffglex::ScopedTextureBinding mask(guided ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY,
                                      guided ? guide_.Output() : net_.OutputTexture());
    DrawPass(quad, keyed_);
    return keyedInfo_;
}

bool PersonMattePass::Prepare()
{
    if (failed_) return false;
    if (net_.Ready() && key_.IsBuilt() && keyGuided_.IsBuilt() && guide_.Ready()) return true;
    std::string error;
    ffglex::UnknownStateScope ownGuards; // the network saves and restores by itself
    if (!net_.Init(nuvmatte::PersonNetwork(), &error) || !guide_.Init(&error) ||
        !key_.Build(kPassVS, kPersonKeyFS) || !keyGuided_.Build(kPassVS, kPersonKeyGuidedFS))
    {
        std::fprintf(stdout, "Person matte unavailable: %s\n",
                     error.empty() ? "the keying program did not build" : error.c_str());
        Release();
        failed_ = true;
        return false;
    }
    return true;
}

void PersonMattePass::Release()
{
    net_.Release();
    guide_.Release();
    key_.Release();
    keyGuided_.Release();
    keyed_.Release();
    keyedInfo_ = {};
    failed_ = false;
    lastHandle_ = 0;
    lastW_ = lastH_ = 0;
    lastTime_ = -1.0;
    ranLast_ = false;
}

} // namespace nuvfx
