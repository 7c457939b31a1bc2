// An FFGL 2 effect module that judges the GL state a host hands it: each
// frame it fills the host's framebuffer with green when the host's
// framebuffer is the one bound, no sampler object is bound on units 0-7 and
// blending, scissor, culling, depth test and framebuffer sRGB are off and the
// colour mask is full; with red otherwise. It puts back the clear colour it
// uses.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "tools/host/FFGLRecords.h"

#include <cstdint>
#include <initializer_list>

namespace
{
standin::PluginInfoRecord gInfo = {2, 1, {'S', 'T', 'P', 'R'}, {'S', 't', 'a', 't', 'e'}, 0};
standin::PluginExtendedInfoRecord gExtended = {1,      0, "judges the host's GL state",
                                               "test", 0, nullptr};
int gInstance = 0;

bool HostStateIsPlain(GLuint hostFbo)
{
    GLint bound = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    if (GLuint(bound) != hostFbo) return false;
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    bool plain = true;
    for (GLenum unit = 0; unit < 8; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        GLint sampler = 0;
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        plain = plain && sampler == 0;
    }
    glActiveTexture(GLenum(active));
    for (GLenum capability :
         {GL_BLEND, GL_SCISSOR_TEST, GL_CULL_FACE, GL_DEPTH_TEST, GL_FRAMEBUFFER_SRGB})
        plain = plain && !glIsEnabled(capability);
    GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    return plain && mask[0] && mask[1] && mask[2] && mask[3];
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::uint64_t
plugMain(std::uint32_t code, std::uint64_t input, std::uint64_t)
{
    switch (code)
    {
    case standin::kGetInfo:
        return reinterpret_cast<std::uintptr_t>(&gInfo);
    case standin::kGetExtendedInfo:
        return reinterpret_cast<std::uintptr_t>(&gExtended);
    case standin::kInitialise:
    case standin::kDeinitialise:
    case standin::kDeinstantiateGL:
    case standin::kSetTime:
    case standin::kResize:
        return standin::kSuccess;
    case standin::kGetNumParameters:
    case standin::kGetPluginCaps:
        return 0;
    case standin::kInstantiateGL:
        return reinterpret_cast<std::uintptr_t>(&gInstance);
    case standin::kProcessOpenGL:
    {
        const auto* frame = reinterpret_cast<const standin::ProcessRecord*>(input);
        const bool plain = HostStateIsPlain(frame->hostFBO);
        GLfloat previous[4] = {0, 0, 0, 0};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
        glClearColor(plain ? 0.0f : 1.0f, plain ? 1.0f : 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(previous[0], previous[1], previous[2], previous[3]);
        return standin::kSuccess;
    }
    default:
        return standin::kFail;
    }
}

extern "C" __attribute__((visibility("default"))) void SetLogCallback(void (*)(const char*)) {}
