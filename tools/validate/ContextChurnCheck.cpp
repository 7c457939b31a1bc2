// Context churn with late tear-down: a host destroys a context before it
// de-instantiates the instance made in it (lazy tear-down, recovery from a
// lost device), makes a new context, which drivers often give the old handle
// again, fills it with objects of its own and only then sends code 19. A
// module that deletes by name, or that trusts a cache keyed by the handle,
// deletes or uses the host's objects. Every host object must survive with its
// contents, and a new instance in the new context must draw as a plain one
// does, when the module's frames are a function of the host's calls at all.

#include "gl/ScopedPixelStore.h"
#include "tools/glprobe/GLProbe.h"
#include "tools/host/EglContext.h"
#include "tools/validate/HostFrame.h"
#include "tools/validate/Validator.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ffglvalidate
{
namespace
{

using namespace standin;

// Objects of every kind a module makes, with contents the host can check:
// enough of each that their names cover the ones the module used in the
// context that is gone. Made and checked in one context.
class HostObjects
{
public:
    static constexpr int kTextures = 40, kBuffers = 40, kPrograms = 12, kFramebuffers = 12,
                         kVertexArrays = 12, kRenderbuffers = 6;

    HostObjects()
    {
        vertex_ = glprobe::CompileShader(GL_VERTEX_SHADER, kHostVertex);
        fragment_ = glprobe::CompileShader(GL_FRAGMENT_SHADER, kHostFragment);
        for (GLuint& program : programs_)
        {
            program = glCreateProgram();
            glAttachShader(program, vertex_);
            glAttachShader(program, fragment_);
            glLinkProgram(program);
        }
        ffglex::ScopedPixelStore pixelStore(1);
        glGenTextures(kTextures, textures_);
        for (int i = 0; i < kTextures; ++i)
        {
            const std::uint8_t texel[4] = {Byte(i), Byte(255 - i), 7, 255};
            glBindTexture(GL_TEXTURE_2D, textures_[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenBuffers(kBuffers, buffers_);
        for (int i = 0; i < kBuffers; ++i)
        {
            const std::uint8_t bytes[4] = {Byte(i), 0x5A, Byte(3 * i), 0xC3};
            glBindBuffer(GL_COPY_WRITE_BUFFER, buffers_[i]);
            glBufferData(GL_COPY_WRITE_BUFFER, sizeof(bytes), bytes, GL_STATIC_DRAW);
        }
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        glGenFramebuffers(kFramebuffers, framebuffers_);
        for (int i = 0; i < kFramebuffers; ++i)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   textures_[i], 0);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glGenVertexArrays(kVertexArrays, vertexArrays_);
        for (int i = 0; i < kVertexArrays; ++i)
        {
            glBindVertexArray(vertexArrays_[i]);
            glEnableVertexAttribArray(GLuint(i % 8));
        }
        glBindVertexArray(0);
        glGenRenderbuffers(kRenderbuffers, renderbuffers_);
        for (int i = 0; i < kRenderbuffers; ++i)
        {
            glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[i]);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, i + 1, 2);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }

    ~HostObjects()
    {
        glDeleteRenderbuffers(kRenderbuffers, renderbuffers_);
        glDeleteVertexArrays(kVertexArrays, vertexArrays_);
        glDeleteFramebuffers(kFramebuffers, framebuffers_);
        glDeleteBuffers(kBuffers, buffers_);
        glDeleteTextures(kTextures, textures_);
        for (GLuint program : programs_) glDeleteProgram(program);
        glDeleteShader(vertex_);
        glDeleteShader(fragment_);
    }

    HostObjects(const HostObjects&) = delete;
    HostObjects& operator=(const HostObjects&) = delete;

    // What is gone or changed, one phrase per kind; empty when all is well.
    // Saves and restores the bindings it uses.
    std::string Damage() const
    {
        std::string damage;
        auto note = [&](const char* kind, int count, std::string names)
        {
            if (count)
                damage += (damage.empty() ? "" : "; ") + std::to_string(count) + " " + kind + " (" +
                          names + ")";
        };
        int count = 0;
        std::string names;
        auto add = [&](GLuint name)
        {
            if (count++ < 6) names += (names.empty() ? "" : " ") + std::to_string(name);
        };
        auto flush = [&](const char* kind)
        {
            note(kind, count, names);
            count = 0;
            names.clear();
        };

        for (GLuint shader : {vertex_, fragment_})
            if (!glIsShader(shader)) add(shader);
        flush("shaders deleted");
        for (GLuint program : programs_)
        {
            GLint linked = 0, attached = 0;
            if (glIsProgram(program))
            {
                glGetProgramiv(program, GL_LINK_STATUS, &linked);
                glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
            }
            if (!linked || attached != 2) add(program);
        }
        flush("programs deleted or changed");

        GLint texture = 0, buffer = 0, framebuffer = 0, vertexArray = 0, renderbuffer = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &buffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
        {
            ffglex::ScopedPixelStore pixelStore(1);
            for (int i = 0; i < kTextures; ++i)
            {
                std::uint8_t texel[4] = {0, 0, 0, 0};
                if (glIsTexture(textures_[i]))
                {
                    glBindTexture(GL_TEXTURE_2D, textures_[i]);
                    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
                }
                if (texel[0] != Byte(i) || texel[1] != Byte(255 - i) || texel[2] != 7 ||
                    texel[3] != 255)
                    add(textures_[i]);
            }
            flush("textures deleted or changed");
        }
        for (int i = 0; i < kBuffers; ++i)
        {
            std::uint8_t bytes[4] = {0, 0, 0, 0};
            GLint size = 0;
            if (glIsBuffer(buffers_[i]))
            {
                glBindBuffer(GL_COPY_READ_BUFFER, buffers_[i]);
                glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
                if (size == 4) glGetBufferSubData(GL_COPY_READ_BUFFER, 0, 4, bytes);
            }
            if (bytes[0] != Byte(i) || bytes[1] != 0x5A || bytes[2] != Byte(3 * i) ||
                bytes[3] != 0xC3)
                add(buffers_[i]);
        }
        flush("buffers deleted or changed");
        for (int i = 0; i < kFramebuffers; ++i)
        {
            GLint attached = 0;
            if (glIsFramebuffer(framebuffers_[i]))
            {
                glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers_[i]);
                glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                      GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                                      &attached);
            }
            if (GLuint(attached) != textures_[i]) add(framebuffers_[i]);
        }
        flush("framebuffers deleted or changed");
        for (int i = 0; i < kVertexArrays; ++i)
        {
            GLint enabled = 0;
            if (glIsVertexArray(vertexArrays_[i]))
            {
                glBindVertexArray(vertexArrays_[i]);
                glGetVertexAttribiv(GLuint(i % 8), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            }
            if (!enabled) add(vertexArrays_[i]);
        }
        flush("vertex arrays deleted or changed");
        for (int i = 0; i < kRenderbuffers; ++i)
        {
            GLint width = 0;
            if (glIsRenderbuffer(renderbuffers_[i]))
            {
                glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[i]);
                glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
            }
            if (width != i + 1) add(renderbuffers_[i]);
        }
        flush("renderbuffers deleted or changed");

        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbuffer));
        glBindVertexArray(GLuint(vertexArray));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(framebuffer));
        glBindBuffer(GL_COPY_READ_BUFFER, GLuint(buffer));
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        return damage;
    }

private:
    static std::uint8_t Byte(int value) { return std::uint8_t(value & 0xFF); }

    GLuint vertex_ = 0, fragment_ = 0;
    GLuint programs_[kPrograms] = {};
    GLuint textures_[kTextures] = {};
    GLuint buffers_[kBuffers] = {};
    GLuint framebuffers_[kFramebuffers] = {};
    GLuint vertexArrays_[kVertexArrays] = {};
    GLuint renderbuffers_[kRenderbuffers] = {};
};

// Destroys `context` and makes new ones until the driver gives its handle
// back, within a few hundred tries (contexts that do not have it are
// destroyed, which is what makes the old handle come round again); answers
// the last one made, and says in *reused whether it has the old handle.
std::unique_ptr<EglContext> ReplaceContext(std::unique_ptr<EglContext> context, bool* reused,
                                           std::string* error, const CheckContext& c, int round,
                                           int rounds)
{
    void* const wanted = context->Handle();
    context.reset();
    *reused = false;
    for (int attempt = 0; attempt < 256; ++attempt)
    {
        c.Progress(round, rounds, "rounds");
        context = EglContext::Create({}, error);
        if (!context) return nullptr;
        if (context->Handle() == wanted || attempt == 255)
        {
            *reused = context->Handle() == wanted;
            return context;
        }
        context.reset();
    }
    return nullptr;
}

// The first frame of a new instance in a context of the check's own that
// lives through the whole round, so nothing of the churn reaches it: what the
// new instance in the churned context is held to. Two of them, one before and
// one after the churned one, tell whether frames are a function of the host's
// calls; a module that animates on its own clock draws different ones.
class PlainProbe
{
public:
    explicit PlainProbe(std::string* error) : context_(EglContext::Create({}, error)) {}
    explicit operator bool() const { return context_ != nullptr; }

    std::vector<std::uint8_t> FirstFrame(CheckContext& c, const std::vector<std::uint8_t>& pixels,
                                         std::uint32_t w, std::uint32_t h,
                                         std::vector<std::string>* problems)
    {
        context_->MakeCurrent();
        std::vector<std::uint8_t> read;
        {
            HostScene scene;
            std::unique_ptr<HostTexture> picture = HostTexture::FromRGBA8(pixels.data(), w, h);
            std::unique_ptr<HostTarget> target = HostTarget::Create(w, h);
            FrameInput input;
            input.texture = picture.get();
            std::unique_ptr<Instance> instance = Instance::Create(c.module, {0, 0, w, h});
            if (!instance)
            {
                problems->push_back("code 18 failed in a plain context");
            }
            else
            {
                instance->SetTime(0.0);
                if (CheckedFrame(*instance, *target, scene, 0, input, false, "a plain context",
                                 problems) == kSuccess)
                    read = target->ReadRGBA8();
                scene.Apply(0, *target);
                instance->Deinstantiate();
            }
        }
        EglContext::ReleaseCurrent();
        return read;
    }

private:
    std::unique_ptr<EglContext> context_;
};

std::string CompareFrames(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    std::size_t differing = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
    {
        int worst = 0;
        for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(a[i + k] - b[i + k]));
        if (worst > 32) ++differing;
    }
    if (a.size() == b.size() && differing * 100 <= a.size() / 4) return {};
    return std::to_string(differing) + " of " + std::to_string(a.size() / 4) +
           " pixels differ by more than 32/255";
}

} // namespace

void CheckContextChurn(CheckContext& c)
{
    std::vector<std::string> problems;
    constexpr std::uint32_t w = 48, h = 32;
    const std::vector<std::uint8_t> pixels = TestPicture(w, h);
    const int rounds = c.Scaled(1, 1, 2, 4, 8);
    int reusedRounds = 0, compared = 0, notCompared = 0;
    for (int round = 0; round < rounds && problems.size() < 12; ++round)
    {
        c.Progress(round, rounds, "rounds");
        const std::string at = "round " + std::to_string(round) + ": ";
        std::string error;
        PlainProbe plain(&error);
        if (!plain)
        {
            problems.push_back(at + "the host could not make a GL context: " + error);
            break;
        }
        const std::vector<std::uint8_t> plainBefore = plain.FirstFrame(c, pixels, w, h, &problems);
        std::vector<std::uint8_t> churned;
        std::unique_ptr<EglContext> first = EglContext::Create({}, &error);
        if (!first)
        {
            problems.push_back(at + "the host could not make a GL context: " + error);
            break;
        }

        // The first context: an instance draws a few frames, then the context
        // goes away with the instance still alive.
        std::unique_ptr<Instance> old;
        {
            HostScene scene;
            std::unique_ptr<HostTexture> picture = HostTexture::FromRGBA8(pixels.data(), w, h);
            std::unique_ptr<HostTarget> target = HostTarget::Create(w, h);
            FrameInput input;
            input.texture = picture.get();
            CheckedCall(at + "code 18 in the first context", &problems,
                        [&] {
                            old = Instance::Create(c.module, {0, 0, w, h});
                        });
            if (!old)
            {
                problems.push_back(at + "code 18 failed in the first context");
                break;
            }
            for (int f = 0; f < 3; ++f)
            {
                old->SetTime(0.0);
                CheckedFrame(*old, *target, scene, 0, input, false,
                             at + "first context, frame " + std::to_string(f), &problems);
            }
        }
        // The new context, with the old handle if the driver gives it back.
        bool reused = false;
        std::unique_ptr<EglContext> second =
            ReplaceContext(std::move(first), &reused, &error, c, round, rounds);
        if (!second)
        {
            problems.push_back(at + "the host could not make a second GL context: " + error);
            break;
        }
        reusedRounds += reused ? 1 : 0;
        const std::string where =
            reused ? "in a new context with the old handle" : "in a new context";
        {
            HostObjects objects;
            HostScene scene;
            std::unique_ptr<HostTexture> picture = HostTexture::FromRGBA8(pixels.data(), w, h);
            std::unique_ptr<HostTarget> target = HostTarget::Create(w, h);
            FrameInput input;
            input.texture = picture.get();

            // A frame sent to the old instance: any answer, but nothing of the
            // host's touched.
            CheckedFrame(*old, *target, scene, 0, input, false,
                         at + "a frame of the old instance " + where, &problems);
            std::string damage = objects.Damage();
            if (!damage.empty())
                problems.push_back(at + "a frame of the instance whose context is gone, sent " +
                                   where + ", damaged the host's objects: " + damage);

            scene.Apply(0, *target);
            CheckedCall(at + "late code 19 " + where, &problems, [&] { old->Deinstantiate(); });
            const std::string afterFrame = damage;
            damage = objects.Damage();
            if (damage != afterFrame)
                problems.push_back(at + "code 19 for the instance whose context is gone, sent " +
                                   where + ", damaged the host's objects: " + damage);

            // A new instance here makes what it needs for itself.
            std::unique_ptr<Instance> fresh;
            CheckedCall(at + "code 18 " + where, &problems,
                        [&] {
                            fresh = Instance::Create(c.module, {0, 0, w, h});
                        });
            if (!fresh)
            {
                problems.push_back(at + "code 18 failed " + where);
            }
            else
            {
                fresh->SetTime(0.0);
                const std::uint64_t answer = CheckedFrame(*fresh, *target, scene, 0, input, false,
                                                          at + "new instance " + where, &problems);
                if (answer != kSuccess)
                    problems.push_back(at + "the new instance's frame " + where +
                                       " answers FF_FAIL");
                else
                    churned = target->ReadRGBA8();
                scene.Apply(0, *target);
                CheckedCall(at + "code 19 of the new instance", &problems,
                            [&] { fresh->Deinstantiate(); });
            }
            const std::string before = damage;
            damage = objects.Damage();
            if (damage != before)
                problems.push_back(at + "a new instance " + where +
                                   " damaged the host's objects: " + damage);
        }
        second.reset();

        const std::vector<std::uint8_t> plainAfter = plain.FirstFrame(c, pixels, w, h, &problems);
        if (plainBefore.empty() || plainAfter.empty() || churned.empty()) continue;
        if (plainBefore != plainAfter)
        {
            ++notCompared;
            continue;
        }
        ++compared;
        const std::string diff = CompareFrames(plainBefore, churned);
        if (!diff.empty())
            problems.push_back(at + "the new instance's first frame " + where +
                               " differs from a new instance's in a plain context: " + diff);
    }
    (void)reusedRounds;
    if (notCompared && !compared)
        c.Note("frames not compared: they change between identical runs");
    else if (notCompared)
        c.Note("frames not compared in " + std::to_string(notCompared) + " of " +
               std::to_string(notCompared + compared) +
               " rounds: they change between identical runs");
    for (const std::string& problem : problems) c.Fail(problem);
}

} // namespace ffglvalidate
