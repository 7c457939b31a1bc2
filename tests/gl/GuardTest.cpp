/*
 * Checks the scoped binding guards for buffers, textures, renderbuffers, programs, vertex arrays,
 * texture units and framebuffers. Each kind is described by a GuardCase, so one loop can check
 * every kind: the guard binds its object while alive, restores the host's binding on destruction
 * or EndScope, and after EndScope its destructor leaves later bindings alone. Later tests repeat
 * this inside a FrameStateScope, with nested guards, per-unit textures and element buffers owned
 * by different vertex arrays, and also cover both restore modes of the framebuffer guard.
 */
#include "GLFixture.h"

#include "gl/KnownState.h"
#include "gl/ScopedBufferBinding.h"
#include "gl/ScopedFBOBinding.h"
#include "gl/ScopedRenderBufferBinding.h"
#include "gl/ScopedSamplerActivation.h"
#include "gl/ScopedShaderBinding.h"
#include "gl/ScopedTextureBinding.h"
#include "gl/ScopedVAOBinding.h"
#include "gl/ShaderProgram.h"

#include <functional>
#include <memory>

namespace
{

using Guard = std::shared_ptr<void>;

// One kind of guard: how to make an object it binds, how the host would bind
// one itself, how to ask what is bound, and the guard itself behind a type
// eraser.
struct GuardCase
{
    // Label shown by SCOPED_TRACE.
    const char* name;
    // Returns a new name each call; the test asks for three distinct ones.
    std::function<GLuint()> make;
    std::function<void(GLuint)> bindDirectly;
    std::function<GLuint()> current;
    // Constructs the guard on a name. Dropping the last Guard runs the guard's destructor.
    std::function<Guard(GLuint)> open;
    // Calls EndScope on a pointer made by the same case's open.
    std::function<void(void*)> endScope;
};

// The shared_ptr<void> deleter casts back to G, so G's own destructor runs even though every case
// holds the same erased type.
template <class G> std::function<Guard(GLuint)> Opener()
{
    return [](GLuint name)
    { return Guard(new G(name), [](void* p) { delete static_cast<G*>(p); }); };
}

// The pointer must come from Opener<G> with the same G, or the cast is wrong.
template <class G> std::function<void(void*)> Ender()
{
    return [](void* p) { static_cast<G*>(p)->EndScope(); };
}

// base is subtracted from the queried value, so with GL_TEXTURE0 an active GL_TEXTURE3 reads as 3
// and compares against plain unit numbers.
std::function<GLuint()> Query(GLenum query, GLuint base = 0)
{
    return [=]
    {
        GLint value = 0;
        glGetIntegerv(query, &value);
        return static_cast<GLuint>(value) - base;
    };
}

GLuint NewBuffer()
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    return name;
}

GLuint NewTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

class GuardTest : public gltest::GLFixture
{
protected:
    void SetUp() override
    {
        GLFixture::SetUp();
        // The element array binding belongs to a vertex array; core GL has no
        // default one.
        glGenVertexArrays(1, &hostVAO_);
        // Left bound for the whole test; the IBO case binds element buffers into it.
        glBindVertexArray(hostVAO_);
    }
    void TearDown() override
    {
        // Programs are released while the fixture's context is still alive, before
        // GLFixture::TearDown resets it.
        for (auto& program : programs_) program->Release();
        programs_.clear();
        GLFixture::TearDown();
    }

    // A linked program each call (distinct texts, so the cache shares none).
    GLuint NewProgram()
    {
        auto program = std::make_unique<ffglex::ShaderProgram>();
        // Appends a comment line numbered by how many programs exist so far, so every source text
        // differs.
        const std::string fragment =
            std::string(gltest::kColorFragment) + "// " + std::to_string(programs_.size()) + "\n";
        EXPECT_TRUE(program->Build(gltest::kQuadVertex, fragment.c_str()));
        programs_.push_back(std::move(program));
        // The name stays valid because programs_ keeps the ShaderProgram until TearDown.
        return programs_.back()->ProgramName();
    }

    // Builds fresh cases on each call, so the texture unit counter starts again at 2.
    std::vector<GuardCase> Cases()
    {
        using namespace ffglex;
        return {
            {"VBO", NewBuffer, [](GLuint n) { glBindBuffer(GL_ARRAY_BUFFER, n); },
             Query(GL_ARRAY_BUFFER_BINDING), Opener<ScopedVBOBinding>(), Ender<ScopedVBOBinding>()},
            {"IBO", NewBuffer, [](GLuint n) { glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, n); },
             Query(GL_ELEMENT_ARRAY_BUFFER_BINDING), Opener<ScopedIBOBinding>(),
             Ender<ScopedIBOBinding>()},
            {"UBO", NewBuffer, [](GLuint n) { glBindBuffer(GL_UNIFORM_BUFFER, n); },
             Query(GL_UNIFORM_BUFFER_BINDING), Opener<ScopedUBOBinding>(),
             Ender<ScopedUBOBinding>()},
            {"texture 2D", NewTexture, [](GLuint n) { glBindTexture(GL_TEXTURE_2D, n); },
             Query(GL_TEXTURE_BINDING_2D), Opener<Scoped2DTextureBinding>(),
             Ender<Scoped2DTextureBinding>()},
            {"texture 3D", NewTexture, [](GLuint n) { glBindTexture(GL_TEXTURE_3D, n); },
             Query(GL_TEXTURE_BINDING_3D),
             [](GLuint n)
             {
                 // The general texture guard takes a target as well as a name, so it cannot use
                 // Opener, which passes only the name.
                 return Guard(new ScopedTextureBinding(GL_TEXTURE_3D, n),
                              [](void* p) { delete static_cast<ScopedTextureBinding*>(p); });
             },
             Ender<ScopedTextureBinding>()},
            {"renderbuffer",
             []
             {
                 GLuint n = 0;
                 glGenRenderbuffers(1, &n);
                 return n;
             },
             [](GLuint n) { glBindRenderbuffer(GL_RENDERBUFFER, n); },
             Query(GL_RENDERBUFFER_BINDING), Opener<ScopedRenderBufferBinding>(),
             Ender<ScopedRenderBufferBinding>()},
            {"program", [this] { return NewProgram(); }, [](GLuint n) { glUseProgram(n); },
             Query(GL_CURRENT_PROGRAM), Opener<ScopedShaderBinding>(),
             Ender<ScopedShaderBinding>()},
            {"vertex array",
             []
             {
                 GLuint n = 0;
                 glGenVertexArrays(1, &n);
                 return n;
             },
             [](GLuint n) { glBindVertexArray(n); }, Query(GL_VERTEX_ARRAY_BINDING),
             Opener<ScopedVAOBinding>(), Ender<ScopedVAOBinding>()},
            {"texture unit", [n = GLuint(2)]() mutable { return n++; },
             [](GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); },
             Query(GL_ACTIVE_TEXTURE, GL_TEXTURE0), Opener<ScopedSamplerActivation>(),
             Ender<ScopedSamplerActivation>()},
        };
    }

    GLuint hostVAO_ = 0;
    std::vector<std::unique_ptr<ffglex::ShaderProgram>> programs_;
};

TEST_F(GuardTest, EveryGuardBindsForItsScopeAndGivesTheHostItsBindingBack)
{
    for (const GuardCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        // The host's own name, the guard's name, and one the caller binds after EndScope.
        const GLuint host = c.make(), mine = c.make(), later = c.make();
        c.bindDirectly(host);
        {
            Guard guard = c.open(mine);
            // Inside the scope the guard's object is bound; its destructor runs at the closing
            // brace.
            EXPECT_EQ(c.current(), mine);
        }
        EXPECT_EQ(c.current(), host);

        // EndScope restores at once; the destructor then leaves alone whatever
        // the caller bound in between.
        Guard guard = c.open(mine);
        c.endScope(guard.get());
        EXPECT_EQ(c.current(), host);
        c.bindDirectly(later);
        // The destructor runs here, after EndScope, and must not overwrite later with host.
        guard.reset();
        EXPECT_EQ(c.current(), later);

        // The vertex array case rebinds the fixture's one for the IBO case.
        c.bindDirectly(c.name == std::string("vertex array") ? hostVAO_ : 0);
        // None of the binds or restores in this case may raise a GL error.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Inside a frame call the guards' reads are answered by the frame's known
// state after the first one: nested guards, guards on other units and a
// vertex array switched under an element-buffer guard must still hand back
// exactly what the host had.
TEST_F(GuardTest, InsideAFrameNestedGuardsStillGiveTheHostItsBindingsBack)
{
    for (const GuardCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        const GLuint host = c.make(), mine = c.make(), later = c.make();
        c.bindDirectly(host);
        {
            ffglex::FrameStateScope frame;
            // Two guards of the same kind nest inside one frame: inner restores mine, outer
            // restores host.
            Guard outer = c.open(mine);
            {
                Guard inner = c.open(later);
                EXPECT_EQ(c.current(), later);
            }
            EXPECT_EQ(c.current(), mine);
        }
        EXPECT_EQ(c.current(), host);
        // Puts the fixture's vertex array back, so the element-buffer checks below run on it.
        c.bindDirectly(c.name == std::string("vertex array") ? hostVAO_ : 0);
    }

    // Texture bindings are kept per unit.
    const GLuint host0 = NewTexture(), host3 = NewTexture(), mine = NewTexture();
    // host3 goes on unit 3 and host0 on unit 0, ending with unit 0 active.
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, host3);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, host0);
    {
        ffglex::FrameStateScope frame;
        // Switches unit, binds, switches again and binds. Unwinding in reverse must restore unit
        // 0's texture, then active unit 3, then unit 3's texture, then active unit 0.
        ffglex::ScopedSamplerActivation unit3(3);
        ffglex::Scoped2DTextureBinding onUnit3(mine);
        ffglex::ScopedSamplerActivation unit0(0);
        ffglex::Scoped2DTextureBinding onUnit0(mine);
    }
    EXPECT_EQ(Query(GL_ACTIVE_TEXTURE, GL_TEXTURE0)(), 0u);
    EXPECT_EQ(Query(GL_TEXTURE_BINDING_2D)(), host0);
    glActiveTexture(GL_TEXTURE3);
    EXPECT_EQ(Query(GL_TEXTURE_BINDING_2D)(), host3);
    glActiveTexture(GL_TEXTURE0);

    // The element buffer belongs to the vertex array bound at the time.
    const GLuint hostIBO = NewBuffer(), otherIBO = NewBuffer(), mineIBO = NewBuffer();
    GLuint otherVAO = 0;
    glGenVertexArrays(1, &otherVAO);
    // otherVAO gets otherIBO and hostVAO_ gets hostIBO, leaving hostVAO_ bound.
    glBindVertexArray(otherVAO);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, otherIBO);
    glBindVertexArray(hostVAO_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, hostIBO);
    {
        ffglex::FrameStateScope frame;
        ffglex::ScopedIBOBinding first(mineIBO);
        // The first guard ends early on hostVAO_. The second opens after the vertex array is
        // switched, so its restore must go to otherVAO's element buffer, not hostVAO_'s.
        first.EndScope();
        ffglex::ScopedVAOBinding vao(otherVAO);
        ffglex::ScopedIBOBinding second(mineIBO);
    }
    // Each vertex array still holds its own element buffer.
    EXPECT_EQ(Query(GL_ELEMENT_ARRAY_BUFFER_BINDING)(), hostIBO);
    glBindVertexArray(otherVAO);
    EXPECT_EQ(Query(GL_ELEMENT_ARRAY_BUFFER_BINDING)(), otherIBO);
    glBindVertexArray(hostVAO_);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GuardTest, FramebufferGuardRestoresBothHostBindingsOnlyWhenAskedTo)
{
    GLuint names[3] = {};
    glGenFramebuffers(3, names);
    const GLuint hostDraw = names[0], hostRead = names[1], mine = names[2];
    auto draw = Query(GL_DRAW_FRAMEBUFFER_BINDING);
    auto read = Query(GL_READ_FRAMEBUFFER_BINDING);

    // RestorePrevious restores the draw and read bindings separately; ResetToZero binds 0 to both.
    const struct
    {
        uint32_t mode;
        GLuint expectDraw, expectRead;
    } modes[] = {{ffglex::ScopedFBOBinding::RestorePrevious, hostDraw, hostRead},
                 {ffglex::ScopedFBOBinding::ResetToZero, 0, 0}};
    for (const auto& m : modes)
    {
        // The trace shows the mode's numeric value.
        SCOPED_TRACE(m.mode);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, hostDraw);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, hostRead);
        {
            ffglex::ScopedFBOBinding guard(mine, m.mode);
            EXPECT_EQ(draw(), mine);
            EXPECT_EQ(read(), mine);
            // EndScope restores at once, per the mode, before the scope ends.
            guard.EndScope();
            EXPECT_EQ(draw(), m.expectDraw);
            EXPECT_EQ(read(), m.expectRead);
            // A binding made after EndScope that the destructor must leave in place.
            glBindFramebuffer(GL_FRAMEBUFFER, mine);
        }
        EXPECT_EQ(draw(), mine) << "the destructor undid the binding a second time";
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(3, names);
}

TEST_F(GuardTest, TextureGuardsNestedInsideAUnitGuardLeaveEveryUnitAsFound)
{
    // The order every pass binds its inputs in: unit first, then its texture.
    const GLuint hostUnit0 = NewTexture(), hostUnit3 = NewTexture(), mine = NewTexture();
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, hostUnit3);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, hostUnit0);
    {
        // The unit guard is made first, so the texture guard saves unit 3's binding. Reverse
        // destruction restores that texture before returning to unit 0.
        ffglex::ScopedSamplerActivation unit(3);
        ffglex::Scoped2DTextureBinding texture(mine);
        EXPECT_EQ(Query(GL_TEXTURE_BINDING_2D)(), mine);
    }
    // Both the active unit and each unit's texture are back as the host left them.
    EXPECT_EQ(Query(GL_ACTIVE_TEXTURE, GL_TEXTURE0)(), 0u);
    EXPECT_EQ(Query(GL_TEXTURE_BINDING_2D)(), hostUnit0);
    glActiveTexture(GL_TEXTURE3);
    EXPECT_EQ(Query(GL_TEXTURE_BINDING_2D)(), hostUnit3);
    glActiveTexture(GL_TEXTURE0);
}

} // namespace
