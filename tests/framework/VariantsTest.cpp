// The mixer and source variants draw through their own headers and vertex
// texts; the effect's draw is covered through the host tests.

#include "FrameHelpers.h"
#include "FrameworkTestEnv.h"

namespace
{

using namespace standin;

// Tightly packed, opaque RGBA8: an 8 by 8 picture is 256 bytes.
std::vector<std::uint8_t> Solid(std::uint32_t width, std::uint32_t height, std::uint8_t r,
                                std::uint8_t g, std::uint8_t b)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
    {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = 255;
    }
    return pixels;
}

class Variants : public fwtest::GLTest
{
};

// mixVal 0 gives the destination's red and 1 gives the source's blue. The corners at 0 and 7 would
// show magenta if either input's coordinates reached past its 8 by 8 picture into the padding.
TEST_F(Variants, AMixerBlendsItsTwoInputsEachWithItsOwnVisibleFraction)
{
    fwtest::TestMixer mixer;
    mixer.SetFragmentShader(R"GLSL(
void main()
{
    fragColor = mix(texture(textureDest, i_uv_dest), texture(textureSrc, i_uv_src), mixVal);
}
)GLSL");
    const FFGLViewportStruct viewport{0, 0, 8, 8};
    ASSERT_EQ(mixer.InitGL(&viewport), FF_SUCCESS);
    auto target = HostTarget::Create(8, 8);
    const auto red = Solid(8, 8, 255, 0, 0);
    const auto blue = Solid(8, 8, 0, 0, 255);
    // Both pictures sit in larger allocations padded with magenta.
    auto dest = HostTexture::FromRGBA8(red.data(), 8, 8, 16, 32);
    // The source is padded in the other direction, 32 wide and 16 tall. Each input therefore needs
    // its own visible fraction, 8/16 and 8/32, rather than one shared scale.
    auto src = HostTexture::FromRGBA8(blue.data(), 8, 8, 32, 16);

    struct Case
    {
        float mix;
        std::uint32_t pixel;
    };
    for (const Case& c : {Case{0.0f, 0xFF0000FFu}, Case{1.0f, 0x0000FFFFu}})
    {
        ASSERT_EQ(mixer.SetFloatParameter(0, c.mix), FF_SUCCESS);
        ASSERT_EQ(fwtest::RunFrame(mixer, *target, {dest.get(), src.get()}), FF_SUCCESS);
        for (std::uint32_t y : {0u, 7u})
            for (std::uint32_t x : {0u, 7u}) EXPECT_EQ(target->ReadPixel(x, y), c.pixel) << c.mix;
    }
    // A mixer given a single input fails the frame. An empty comparison string shows it changed no
    // GL state.
    const auto state = GLStateSnapshot::Capture();
    EXPECT_EQ(fwtest::RunFrame(mixer, *target, {dest.get()}), FF_FAIL);
    EXPECT_EQ(GLStateSnapshot::Capture().Compare(state), "");
    mixer.DeInitGL();
}

TEST_F(Variants, ASourceDrawsWithoutInputs)
{
    fwtest::TestSource source;
    source.SetFragmentShader("void main() { fragColor = vec4(i_uv, 0.0, 1.0); }\n");
    const FFGLViewportStruct viewport{0, 0, 4, 4};
    ASSERT_EQ(source.InitGL(&viewport), FF_SUCCESS);
    auto target = HostTarget::Create(4, 4);
    ASSERT_EQ(fwtest::RunFrame(source, *target, {}), FF_SUCCESS);
    // Pixel centres 0.125 and 0.875 of the way across.
    EXPECT_EQ(target->ReadPixel(0, 0), 0x202000FFu);
    // x alone moves the red channel and y alone moves the green channel, so the first and last
    // columns and rows differ only there.
    EXPECT_EQ(target->ReadPixel(3, 0), 0xDF2000FFu);
    EXPECT_EQ(target->ReadPixel(0, 3), 0x20DF00FFu);
    source.DeInitGL();
}

} // namespace
