// A host that recreates its GL contexts: it destroys a context before it tears
// the instances of it down, gets the old handle back for a new context, fills
// that context with objects of its own, and only then de-instantiates. The
// module must neither delete nor take over any of the host's objects, must
// refuse frames of an instance whose context is gone, and must build a new
// instance's programs afresh in the new context.

#include "HostTestEnv.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace standin;

// Objects a host makes in its new context, each kind with contents the test
// can check: programs with the host's shader attached, textures with a
// picture, framebuffers with a texture attached, vertex arrays with an index
// buffer, buffers with data. Enough of each to cover every name the module
// used in the old context.
class HostObjects
{
public:
    void Make()
    {
        shader_ = glCreateShader(GL_VERTEX_SHADER);
        const char* text = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
        glShaderSource(shader_, 1, &text, nullptr);
        glCompileShader(shader_);
        programs_.resize(160);
        for (GLuint& p : programs_)
        {
            p = glCreateProgram();
            glAttachShader(p, shader_);
        }
        textures_.resize(128);
        glGenTextures(GLsizei(textures_.size()), textures_.data());
        for (GLuint t : textures_)
        {
            const std::vector<std::uint8_t> texels = Texels(t);
            glBindTexture(GL_TEXTURE_2D, t);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         texels.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        buffers_.resize(64);
        glGenBuffers(GLsizei(buffers_.size()), buffers_.data());
        for (GLuint b : buffers_)
        {
            const std::vector<std::uint8_t> bytes = Texels(b);
            glBindBuffer(GL_ARRAY_BUFFER, b);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        framebuffers_.resize(48);
        glGenFramebuffers(GLsizei(framebuffers_.size()), framebuffers_.data());
        for (std::size_t i = 0; i < framebuffers_.size(); ++i)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   textures_[i], 0);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        vertexArrays_.resize(24);
        glGenVertexArrays(GLsizei(vertexArrays_.size()), vertexArrays_.data());
        for (std::size_t i = 0; i < vertexArrays_.size(); ++i)
        {
            glBindVertexArray(vertexArrays_[i]);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[i]);
        }
        glBindVertexArray(0);
    }

    // Empty when every object is alive with its contents; else what is not.
    std::string Check() const
    {
        std::ostringstream out;
        if (glIsShader(shader_) != GL_TRUE) out << "shader " << shader_ << " gone\n";
        for (GLuint p : programs_)
        {
            GLint attached = 0;
            GLuint shader = 0;
            if (glIsProgram(p) == GL_TRUE) glGetAttachedShaders(p, 1, &attached, &shader);
            if (attached != 1 || shader != shader_) out << "program " << p << " changed\n";
        }
        for (GLuint t : textures_)
        {
            std::vector<std::uint8_t> texels(16, 0);
            if (glIsTexture(t) == GL_TRUE)
            {
                glBindTexture(GL_TEXTURE_2D, t);
                glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            }
            if (texels != Texels(t)) out << "texture " << t << " changed\n";
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        for (GLuint b : buffers_)
        {
            std::vector<std::uint8_t> bytes(16, 0);
            if (glIsBuffer(b) == GL_TRUE)
            {
                glBindBuffer(GL_ARRAY_BUFFER, b);
                glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes.size()), bytes.data());
            }
            if (bytes != Texels(b)) out << "buffer " << b << " changed\n";
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        for (std::size_t i = 0; i < framebuffers_.size(); ++i)
        {
            GLint attached = 0;
            if (glIsFramebuffer(framebuffers_[i]) == GL_TRUE)
            {
                glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
                glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                      GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                                      &attached);
            }
            if (GLuint(attached) != textures_[i])
                out << "framebuffer " << framebuffers_[i] << " changed\n";
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        for (std::size_t i = 0; i < vertexArrays_.size(); ++i)
        {
            GLint indices = 0;
            if (glIsVertexArray(vertexArrays_[i]) == GL_TRUE)
            {
                glBindVertexArray(vertexArrays_[i]);
                glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &indices);
            }
            if (GLuint(indices) != buffers_[i])
                out << "vertex array " << vertexArrays_[i] << " changed\n";
        }
        glBindVertexArray(0);
        return out.str();
    }

private:
    // 16 bytes that differ from one name to the next.
    static std::vector<std::uint8_t> Texels(GLuint name)
    {
        std::vector<std::uint8_t> bytes(16);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = std::uint8_t(name * 37 + i * 11 + 5);
        return bytes;
    }

    GLuint shader_ = 0;
    std::vector<GLuint> programs_, textures_, buffers_, framebuffers_, vertexArrays_;
};

// Destroys `context` and makes new contexts until one comes back under its
// handle; answers the last one made, current, whether or not the handle
// repeated. Windows hands HGLRC values out again at once; Mesa's EGL handles
// are heap addresses, which glibc's per-thread cache keeps from coming back
// soon, so the ctest entry host_context_churn turns that cache off and sets
// NUV_EXPECT_HANDLE_REUSE.
std::unique_ptr<HostContext> RecreateWithSameHandle(std::unique_ptr<HostContext> context,
                                                    bool* reused)
{
    void* const handle = context->Handle();
    context.reset();
    std::unique_ptr<HostContext> next;
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        next.reset();
        next = HostContext::Create();
        if (!next || next->Handle() == handle) break;
    }
    *reused = next && next->Handle() == handle;
    return next;
}

// The picture drawn from pixel row 1 up (the test module's row 0 holds its
// uniform probe).
std::size_t CopyMismatches(const HostTarget& target, const std::vector<std::uint8_t>& picture)
{
    const auto out = target.ReadRGBA8();
    const std::size_t rowBytes = std::size_t(target.Width()) * 4;
    std::size_t mismatches = 0;
    for (std::size_t i = rowBytes; i < out.size(); ++i) mismatches += out[i] != picture[i];
    return mismatches;
}

class ContextChurn : public hosttest::GLTest
{
};

TEST_F(ContextChurn, LateTearDownInAReusedHandleLeavesTheHostsObjectsAlone)
{
    struct Case
    {
        const char* module;
        bool drawsACopy; // the module draws its input unchanged below row 0
    };
    const Case cases[] = {{hosttest::KindsModulePath(), true}, {hosttest::MainModulePath(), false}};
    constexpr std::uint32_t kW = 16, kH = 8;
    const auto picture = hosttest::TestPattern(kW, kH);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module);
        auto module = hosttest::LoadModule(c.module);
        ASSERT_TRUE(module);

        auto old = HostContext::Create();
        ASSERT_TRUE(old);
        auto instance = Instance::Create(*module, {0, 0, kW, kH});
        ASSERT_TRUE(instance);
        {
            auto target = HostTarget::Create(kW, kH);
            auto input = HostTexture::FromRGBA8(picture.data(), kW, kH);
            for (int frame = 0; frame < 3; ++frame)
                ASSERT_EQ(ProcessFrame(*instance, *target, {input.get()}), kSuccess);
            if (c.drawsACopy)
            {
                ASSERT_EQ(CopyMismatches(*target, picture), 0u);
            }
        }

        bool reused = false;
        auto fresh = RecreateWithSameHandle(std::move(old), &reused);
        ASSERT_TRUE(fresh);
        RecordProperty("handle_reused", reused ? "yes" : "no");
        if (std::getenv("NUV_EXPECT_HANDLE_REUSE"))
        {
            EXPECT_TRUE(reused) << "no handle came back";
        }
        HostObjects host;
        host.Make();
        ASSERT_EQ(host.Check(), "");
        auto target = HostTarget::Create(kW, kH);
        auto input = HostTexture::FromRGBA8(picture.data(), kW, kH);
        const auto state = GLStateSnapshot::Capture();

        // The old instance's context is gone: its frame fails and touches nothing.
        EXPECT_EQ(ProcessFrame(*instance, *target, {input.get()}), kFail);
        EXPECT_EQ(host.Check(), "");

        // A new instance under the same handle builds and draws with its own
        // objects while the old one is still alive.
        auto next = Instance::Create(*module, {0, 0, kW, kH});
        ASSERT_TRUE(next);
        ASSERT_EQ(ProcessFrame(*next, *target, {input.get()}), kSuccess);
        if (c.drawsACopy)
        {
            EXPECT_EQ(CopyMismatches(*target, picture), 0u);
        }
        EXPECT_EQ(host.Check(), "") << "after the new instance's first frame";

        EXPECT_EQ(instance->Deinstantiate(), kSuccess);
        EXPECT_EQ(host.Check(), "") << "after the late tear-down";
        ASSERT_EQ(ProcessFrame(*next, *target, {input.get()}), kSuccess);
        if (c.drawsACopy)
        {
            EXPECT_EQ(CopyMismatches(*target, picture), 0u);
        }

        EXPECT_EQ(next->Deinstantiate(), kSuccess);
        EXPECT_EQ(host.Check(), "") << "after the new instance's tear-down";
        EXPECT_EQ(GLStateSnapshot::Capture().Compare(state), "");
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        // And once more in this context, now that every record of it is gone.
        auto again = Instance::Create(*module, {0, 0, kW, kH});
        ASSERT_TRUE(again);
        EXPECT_EQ(ProcessFrame(*again, *target, {input.get()}), kSuccess);
        if (c.drawsACopy)
        {
            EXPECT_EQ(CopyMismatches(*target, picture), 0u);
        }
        EXPECT_EQ(again->Deinstantiate(), kSuccess);
        EXPECT_EQ(host.Check(), "");
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // The host objects of this context die with it.
    }
}

// A first instantiation with no context current cannot load GL; the next one,
// with a context, must not inherit that failure. A copy of the module under
// another name gets process state of its own, loaded for the first time here.
TEST_F(ContextChurn, AFailedGLLoadIsTriedAgainAtTheNextInstantiation)
{
    namespace fs = std::filesystem;
    const fs::path source = hosttest::KindsModulePath();
    const fs::path copy =
        fs::path(testing::TempDir()) / ("nuv_gl_retry" + source.extension().string());
    std::error_code error;
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << error.message();
    {
        auto module = hosttest::LoadModule(copy.string().c_str());
        ASSERT_TRUE(module);
        HostContext::ReleaseCurrent();
        std::uint64_t answer = 0;
        EXPECT_EQ(Instance::Create(*module, {0, 0, 4, 4}, &answer), nullptr);
        EXPECT_EQ(answer, kFail);
        ASSERT_TRUE(hosttest::Context()->MakeCurrent());
        auto instance = Instance::Create(*module, {0, 0, 4, 4});
        EXPECT_TRUE(instance);
    }
}

// A host that renders an instance in a context other than the one it made
// the instance in gets every such frame refused, touching nothing, and its
// log says why in one line, once; back in its own context the instance draws.
TEST_F(ContextChurn, FramesInAnotherContextAreRefusedWithOneLogLine)
{
    auto module = hosttest::LoadModule(hosttest::KindsModulePath());
    ASSERT_TRUE(module);
    static std::vector<std::string> lines;
    lines.clear();
    module->SetLogCallback([](const char* text) { lines.emplace_back(text); });
    constexpr std::uint32_t kW = 16, kH = 8;
    const auto picture = hosttest::TestPattern(kW, kH);
    auto instance = Instance::Create(*module, {0, 0, kW, kH});
    ASSERT_TRUE(instance);
    {
        auto other = HostContext::Create();
        ASSERT_TRUE(other);
        auto target = HostTarget::Create(kW, kH);
        auto input = HostTexture::FromRGBA8(picture.data(), kW, kH);
        const auto state = GLStateSnapshot::Capture();
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_EQ(ProcessFrame(*instance, *target, {input.get()}), kFail);
        EXPECT_EQ(GLStateSnapshot::Capture().Compare(state), "");
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("another GL context"), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find('\n'), std::string::npos);
    }
    ASSERT_TRUE(hosttest::Context()->MakeCurrent());
    auto target = HostTarget::Create(kW, kH);
    auto input = HostTexture::FromRGBA8(picture.data(), kW, kH);
    EXPECT_EQ(ProcessFrame(*instance, *target, {input.get()}), kSuccess);
    EXPECT_EQ(CopyMismatches(*target, picture), 0u);
    EXPECT_EQ(instance->Deinstantiate(), kSuccess);
    EXPECT_EQ(lines.size(), 1u);
    module->SetLogCallback(nullptr);
}

// Two instances' display texts live in storage of their own: one instance's
// answer is not overwritten by the next instance's.
TEST_F(ContextChurn, DisplayTextsAreEachInstancesOwn)
{
    auto module = hosttest::LoadModule(hosttest::KindsModulePath());
    ASSERT_TRUE(module);
    auto a = Instance::Create(*module, {0, 0, 4, 4});
    auto b = Instance::Create(*module, {0, 0, 4, 4});
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->SetParam(0, 0.25f), kSuccess);
    ASSERT_EQ(b->SetParam(0, 0.75f), kSuccess);
    const char* shown = a->Display(0);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(b->Display(0), nullptr);
    EXPECT_STREQ(shown, "0.250000");
}

} // namespace
