// A host that opens libEGL with RTLD_LOCAL before it loads the module, in a
// process where no other library made EGL or GL global: the module must still
// find the current context, instantiate and draw. The program links no GL
// library; every EGL and GL call goes through pointers from its own dlopen.

#define EGL_EGL_PROTOTYPES 0
// With both prototype switches at 0, the EGL headers declare only the pointer types, so no EGL
// function is named at link time.
#define EGL_EGLEXT_PROTOTYPES 0
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include "tools/host/FFGLRecords.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using namespace standin;
using PlugMain = std::uint64_t (*)(std::uint32_t, std::uint64_t, std::uint64_t);

// Entry points taken from the privately opened libEGL. Each stays null until it is resolved.
struct Egl
{
    PFNEGLGETPROCADDRESSPROC getProcAddress = nullptr;
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay = nullptr;
    PFNEGLINITIALIZEPROC initialize = nullptr;
    PFNEGLBINDAPIPROC bindApi = nullptr;
    PFNEGLCHOOSECONFIGPROC chooseConfig = nullptr;
    PFNEGLCREATECONTEXTPROC createContext = nullptr;
    PFNEGLMAKECURRENTPROC makeCurrent = nullptr;
    PFNEGLDESTROYCONTEXTPROC destroyContext = nullptr;
    PFNEGLTERMINATEPROC terminate = nullptr;
};

template <class Fn> void Resolve(void* library, const char* name, Fn& fn)
{
    // dlsym on the library's own handle finds its symbols, even though RTLD_LOCAL hides them from
    // RTLD_DEFAULT. A missing name leaves fn null.
    fn = reinterpret_cast<Fn>(dlsym(library, name));
}

// True when the process maps a library whose file name starts with prefix.
bool Mapped(const std::string& prefix)
{
    // Each file-backed line of /proc/self/maps ends with the file's path, so the text after the
    // last slash is the file name. A mapping of /usr/lib/libEGL.so.1, for example, matches the
    // prefix "libEGL.so". Lines without a slash, such as anonymous mappings, never match.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
    {
        const auto slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

TEST(LocalEglHost, ModuleFindsAPrivatelyLoadedEglAndDraws)
{
    // The premise: before anything is opened, no GL library is in the process
    // (the program links none), and RTLD_DEFAULT cannot see EGL afterwards.
    ASSERT_FALSE(Mapped("libEGL.so")) << "the test program must not link libEGL";
    ASSERT_FALSE(Mapped("libGL.so")) << "the test program must not link libGL";
    // RTLD_LOCAL keeps EGL's symbols out of the global scope, which the next line confirms through
    // RTLD_DEFAULT.
    void* libEgl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(libEgl, nullptr) << dlerror();
    ASSERT_EQ(dlsym(RTLD_DEFAULT, "eglGetCurrentContext"), nullptr);

    Egl egl;
    Resolve(libEgl, "eglGetProcAddress", egl.getProcAddress);
    Resolve(libEgl, "eglInitialize", egl.initialize);
    Resolve(libEgl, "eglBindAPI", egl.bindApi);
    Resolve(libEgl, "eglChooseConfig", egl.chooseConfig);
    Resolve(libEgl, "eglCreateContext", egl.createContext);
    Resolve(libEgl, "eglMakeCurrent", egl.makeCurrent);
    Resolve(libEgl, "eglDestroyContext", egl.destroyContext);
    Resolve(libEgl, "eglTerminate", egl.terminate);
    ASSERT_NE(egl.getProcAddress, nullptr);
    // The platform-display call is an extension, so it is fetched through eglGetProcAddress rather
    // than dlsym.
    egl.getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        egl.getProcAddress("eglGetPlatformDisplayEXT"));
    ASSERT_NE(egl.getPlatformDisplay, nullptr);

    EGLDisplay display =
        egl.getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_NE(display, EGL_NO_DISPLAY);
    ASSERT_TRUE(egl.initialize(display, nullptr, nullptr));
    ASSERT_TRUE(egl.bindApi(EGL_OPENGL_API));
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // Surfaceless Mesa may offer no config; a context without one is fine there.
    egl.chooseConfig(display, configAttributes, &config, 1, &configs);
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        4,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        1,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    // When chooseConfig finds no config, configs stays 0 and the context is created with
    // EGL_NO_CONFIG_KHR.
    EGLContext context = egl.createContext(display, configs > 0 ? config : EGL_NO_CONFIG_KHR,
                                           EGL_NO_CONTEXT, contextAttributes);
    ASSERT_NE(context, EGL_NO_CONTEXT);
    // The surfaceless platform needs no window system. The context is made current with no surface
    // and draws only into the framebuffer object made below.
    ASSERT_TRUE(egl.makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context));

// Declares a local pointer with the GL function's name, fetched through eglGetProcAddress. The
// ASSERT ends the test if any of them is missing.
#define NUV_GL(type, name)                                                                         \
    auto name = reinterpret_cast<type>(egl.getProcAddress(#name));                                 \
    ASSERT_NE(name, nullptr)
    NUV_GL(PFNGLGENTEXTURESPROC, glGenTextures);
    NUV_GL(PFNGLBINDTEXTUREPROC, glBindTexture);
    NUV_GL(PFNGLTEXIMAGE2DPROC, glTexImage2D);
    NUV_GL(PFNGLTEXPARAMETERIPROC, glTexParameteri);
    NUV_GL(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    NUV_GL(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    NUV_GL(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    NUV_GL(PFNGLVIEWPORTPROC, glViewport);
    NUV_GL(PFNGLCLEARCOLORPROC, glClearColor);
    NUV_GL(PFNGLCLEARPROC, glClear);
    NUV_GL(PFNGLREADPIXELSPROC, glReadPixels);
    NUV_GL(PFNGLGETERRORPROC, glGetError);
    NUV_GL(PFNGLDELETETEXTURESPROC, glDeleteTextures);
    NUV_GL(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
#undef NUV_GL

    constexpr std::uint32_t kSize = 64;
    // A mid-grey input and a target cleared to a colour the effect never
    // leaves as it is: a frame that drew nothing keeps it.
    std::vector<std::uint8_t> grey(kSize * kSize * 4, 128);
    // The first texture gets the 64 by 64 grey pixels, 16384 bytes of 128. The second is allocated
    // without data and becomes the target.
    GLuint textures[2] = {0, 0};
    glGenTextures(2, textures);
    for (GLuint texture : textures)
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texture == textures[0] ? grey.data() : nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
    glViewport(0, 0, kSize, kSize);
    // Magenta with alpha 0 reads back as the bytes 255, 0, 255, 0, the pattern the later count
    // looks for.
    glClearColor(1.0f, 0.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    // The module is opened RTLD_LOCAL too, and plugMain is found by dlsym on its handle.
    void* module = dlopen(NUV_MAIN_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto plugMain = reinterpret_cast<PlugMain>(dlsym(module, "plugMain"));
    ASSERT_NE(plugMain, nullptr);
    // Still private: the module's loading made nothing global either.
    ASSERT_EQ(dlsym(RTLD_DEFAULT, "eglGetCurrentContext"), nullptr);

    // Initialise comes first, then instantiation with the viewport's address in the first 64-bit
    // argument. The answer is the instance handle, so kFail and 0 both mean failure.
    ASSERT_EQ(plugMain(kInitialise, 0, 0), kSuccess);
    ViewportRecord viewport{0, 0, kSize, kSize};
    const std::uint64_t instance =
        plugMain(kInstantiateGL, reinterpret_cast<std::uintptr_t>(&viewport), 0);
    ASSERT_NE(instance, kFail) << "the module did not find the host's EGL context";
    ASSERT_NE(instance, 0u);

    TextureRecord input{kSize, kSize, kSize, kSize, textures[0]};
    TextureRecord* inputs[] = {&input};
    // One input texture, and the framebuffer object that draws into the second texture.
    ProcessRecord frame{1, inputs, fbo};
    double time = 1.0;
    // The time is set before the frame is processed, and each call names the instance in its last
    // argument.
    plugMain(kSetTime, reinterpret_cast<std::uintptr_t>(&time), instance);
    EXPECT_EQ(plugMain(kProcessOpenGL, reinterpret_cast<std::uintptr_t>(&frame), instance),
              kSuccess);

    // Rebinding makes glReadPixels read the target, whatever framebuffer the module left bound.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    std::vector<std::uint8_t> pixels(kSize * kSize * 4, 0);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::size_t untouched = 0;
    // Four bytes per pixel. Any pixel still exactly at the clear colour counts.
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] == 255 && pixels[i + 1] == 0 && pixels[i + 2] == 255 && pixels[i + 3] == 0)
            ++untouched;
    EXPECT_EQ(untouched, 0u) << "the module's frame left the host's clear colour";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Teardown runs in reverse. The module's instance and its global state go first, then the
    // host's GL objects while the context is still current, then the context and the display.
    EXPECT_EQ(plugMain(kDeinstantiateGL, 0, instance), kSuccess);
    plugMain(kDeinitialise, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(2, textures);
    egl.makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    egl.destroyContext(display, context);
    egl.terminate(display);
}

} // namespace
