#pragma once
// Drives a framework plug-in directly, the way the dispatcher does: the
// host's target bound, the viewport set, one ProcessOpenGL call.

#include "tools/host/HostGL.h"

#include "host/FFGL.h"

#include <GL/glew.h>

#include <vector>

namespace fwtest
{

template <class Plugin>
FFResult RunFrame(Plugin& plugin, const standin::HostTarget& target,
                  std::vector<const standin::HostTexture*> inputs)
{
    std::vector<FFGLTextureStruct> records;
    for (const standin::HostTexture* input : inputs)
    {
        const standin::TextureRecord r = input->Record();
        records.push_back({r.width, r.height, r.hardwareWidth, r.hardwareHeight, r.handle});
    }
    std::vector<FFGLTextureStruct*> pointers;
    for (FFGLTextureStruct& r : records) pointers.push_back(&r);
    ProcessOpenGLStruct record{static_cast<FFUInt32>(pointers.size()),
                               pointers.empty() ? nullptr : pointers.data(), target.FBO()};
    glBindFramebuffer(GL_FRAMEBUFFER, target.FBO());
    glViewport(0, 0, GLsizei(target.Width()), GLsizei(target.Height()));
    const FFResult result = plugin.ProcessOpenGL(&record);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}

} // namespace fwtest
