// An effect instance driven as the dispatcher drives it (InitGL with the
// host's viewport, then frames), without the dispatcher: the program its set-up
// builds is the one its first frame draws with, also when that frame is large
// enough to read its inertia from the low-passed field.

#include "engine/FXBase.h"
#include "gl/ShaderProgram.h"
#include "tests/support/Person.h"
#include "tests/support/Pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{

// Its code reads neither bodyVel nor inertia: the engine's generic inertia is on.
class PlainLookFX : public FXBase
{
public:
    PlainLookFX()
    {
        SetupEngine("void main() { fragColor = srcPM(i_uv / maxUV) * 0.999; }", false, 0, 0);
    }
};

TEST(EffectFirstFrame, TheFirstFrameDrawsWithTheProgramBuiltForTheViewport)
{
    ASSERT_TRUE(probe::EnsureContext());
    for (const auto& [w, h] : {std::pair{2400, 1700}, std::pair{320, 180}})
    {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        PlainLookFX fx;
        const FFGLViewportStruct viewport{0, 0, FFUInt32(w), FFUInt32(h)};
        ASSERT_EQ(fx.InitGL(&viewport), FF_SUCCESS);
        const uint64_t linked = ffglex::ShaderProgram::ProgramsLinked();
        probe::Target out = probe::MakeTarget(w, h, GL_RGBA8);
        probe::Target in = probe::MakeTarget(64, 64, GL_RGBA8, nullptr);
        probe::Upload(in.tex, probe::PersonImage(64, 64));
        FFGLTextureStruct texture{64, 64, 64, 64, in.tex};
        FFGLTextureStruct* textures[] = {&texture};
        ProcessOpenGLStruct record{1, textures, out.fbo};
        glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
        glViewport(0, 0, w, h);
        EXPECT_EQ(fx.ProcessOpenGL(&record), FF_SUCCESS);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(ffglex::ShaderProgram::ProgramsLinked(), linked);
        EXPECT_EQ(fx.DeInitGL(), FF_SUCCESS);
        probe::FreeTarget(out);
        probe::FreeTarget(in);
    }
}

} // namespace
