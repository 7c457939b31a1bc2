// The stand-in's input texture filled again for the next picture of a clip.

#include "HostTestEnv.h"

#include <GL/glew.h>

#include <vector>

namespace
{

using namespace standin;

// Reads level 0 back as RGBA bytes and then rebinds whatever texture was bound before, so the
// check leaves the binding as it found it.
std::vector<std::uint8_t> ReadBack(GLuint texture, std::uint32_t w, std::uint32_t h)
{
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return pixels;
}

class HostTextureReplace : public hosttest::GLTest
{
};

TEST_F(HostTextureReplace, SameSizeIsFilledInPlaceAnotherSizeIsRefused)
{
    constexpr std::uint32_t kW = 3, kH = 2;
    // Every byte of the first picture is 10, so any 10 seen later means the replace missed.
    std::vector<std::uint8_t> first(kW * kH * 4, 10);
    auto texture = HostTexture::FromRGBA8(first.data(), kW, kH);
    ASSERT_TRUE(texture);
    const GLuint name = texture->Name();

    // Top row first: the picture's first row lands in GL row 1.
    std::vector<std::uint8_t> second(kW * kH * 4, 200);
    for (std::size_t i = 0; i < kW * 4; ++i) second[i] = 50;
    // The true flag marks the picture as top row first. Its first row (bytes 0 to 11, value 50)
    // goes to GL row 1, so byte 0 reads 200 and byte kW * 4 = 12 reads 50.
    EXPECT_TRUE(texture->Replace(second.data(), kW, kH, true));
    // The same texture name means it was filled in place, not made anew.
    EXPECT_EQ(texture->Name(), name);
    auto pixels = ReadBack(name, kW, kH);
    EXPECT_EQ(pixels[0], 200);
    EXPECT_EQ(pixels[kW * 4], 50);

    std::vector<std::uint8_t> larger((kW + 1) * kH * 4, 99);
    // A wider picture is refused, the texture keeps its previous contents, and no GL error is left
    // behind.
    EXPECT_FALSE(texture->Replace(larger.data(), kW + 1, kH));
    EXPECT_EQ(ReadBack(name, kW, kH)[0], 200);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
