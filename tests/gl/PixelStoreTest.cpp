/*
 * Checks ScopedPixelStore and FrameBuffer::Initialise against a host that leaves pixel-transfer
 * state set. SetUp applies that state through HostPixelTransfer and snapshots the GL state. Each
 * test then checks three things: transfers inside the guard use the caller's memory at the
 * requested alignment, nested guards and EndScope unwind to the snapshot, and no GL error is left
 * pending.
 */
#include "GLFixture.h"

#include "gl/FrameBuffer.h"
#include "gl/ScopedPixelStore.h"
#include "tools/host/HostGL.h"

#include <cstdint>
#include <vector>

namespace
{

class PixelStoreTest : public gltest::GLFixture
{
protected:
    void SetUp() override
    {
        GLFixture::SetUp();
        transfer_ = std::make_unique<standin::HostPixelTransfer>();
        // Applied before Capture, so the snapshot holds the host's state that every test must
        // leave unchanged.
        transfer_->Apply();
        hostState_ = standin::GLStateSnapshot::Capture();
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    void TearDown() override
    {
        transfer_.reset();
        GLFixture::TearDown();
    }

    // The host's state as it left it, and nothing pending.
    void ExpectHostStateKept()
    {
        // Compares a fresh capture with the one taken in SetUp.
        EXPECT_EQ(hostState_.Compare(standin::GLStateSnapshot::Capture()), "");
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    std::unique_ptr<standin::HostPixelTransfer> transfer_;
    standin::GLStateSnapshot hostState_;
};

// A 3 x 2 RGB picture: rows of 9 bytes, which only alignment 1 reads right.
const std::vector<std::uint8_t> kPicture = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                            10, 11, 12, 13, 14, 15, 16, 17, 18};

TEST_F(PixelStoreTest, UploadAndReadBackIgnoreTheHostsPixelBuffersAndStore)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);

    // Without the guard the host's unpack buffer takes the pointer as an
    // offset, so the fixture's state is the kind that breaks uploads.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, kPicture.data());
    // Without the guard the same upload raises an error under the host's state.
    EXPECT_NE(glGetError(), GLenum(GL_NO_ERROR));

    // Eight extra bytes preset to 0xEE catch any write past the 18 tightly packed bytes.
    std::vector<std::uint8_t> back(kPicture.size() + 8, 0xEE);
    {
        ffglex::ScopedPixelStore pixelStore(1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, kPicture.data());
        // Overwrites texel (2, 1), the last pixel of the top row, with bytes 1, 2 and 3. Its
        // offset is (1 * 3 + 2) * 3 = 15, hence expected[15..17].
        glTexSubImage2D(GL_TEXTURE_2D, 0, 2, 1, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, &kPicture[0]);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    std::vector<std::uint8_t> expected = kPicture;
    expected[15] = 1, expected[16] = 2, expected[17] = 3;
    expected.resize(back.size(), 0xEE);
    EXPECT_EQ(back, expected) << "the read-back went to the caller's memory, tightly packed";
    glDeleteTextures(1, &texture);
    ExpectHostStateKept();
}

TEST_F(PixelStoreTest, EndScopeRestoresOnceAndNestedGuardsUnwind)
{
    {
        // The outer guard asks for alignment 4 and the inner one for 1, so the inner restore must
        // land on 4.
        ffglex::ScopedPixelStore outer(4);
        {
            ffglex::ScopedPixelStore inner(1);
            GLint alignment = 0, unpack = -1;
            glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
            glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
            EXPECT_EQ(alignment, 1);
            // Inside the guard no unpack buffer is bound, so a pointer is read as client memory.
            EXPECT_EQ(unpack, 0);
            inner.EndScope();
            glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
            EXPECT_EQ(alignment, 4) << "back to the outer guard's value";
        }
        // After the outer EndScope the state is already the host's; the destructor at the brace
        // must leave it so.
        outer.EndScope();
        ExpectHostStateKept();
    }
    ExpectHostStateKept();
}

TEST_F(PixelStoreTest, WorkTargetsAreMadeWhateverPixelBuffersTheHostLeftBound)
{
    for (GLenum format : {GLenum(GL_RGBA8), GLenum(GL_RGBA16F), GLenum(GL_RGBA32F)})
    {
        ffglex::FrameBuffer target;
        // Odd sizes in each format must still initialise under the host's pixel state. The format
        // prints in hex on failure.
        EXPECT_TRUE(target.Initialise(37, 19, format)) << std::hex << format;
        target.Release();
        ExpectHostStateKept();
    }
}

} // namespace
