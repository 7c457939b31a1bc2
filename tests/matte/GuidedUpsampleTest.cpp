// The guided mask step: a coarse mask whose soft edge lies a few pixels off
// the picture's sharp colour edge comes out with its 0.5 crossing on the
// picture's edge (within a pixel and a half), for straight and slanted
// edges, and for colours of equal brightness (the guide is the colour, not
// its luminance). The same fixture with the guidance off stays on the
// coarse edge, which shows it tells the two apart. Targets follow the
// picture's size, and the host's GL state comes back as it was. Over frames:
// a still picture whose coarse mask flickers settles; an edge moving 20 px a
// frame is followed, not trailed.

#include "matte/GuidedUpsample.h"
#include "tests/support/Pictures.h"
#include "tools/host/HostGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace probe;

namespace
{

struct EdgeCase
{
    const char* name;
    int w, h;
    Texel left, right; // the picture's colours either side of its edge
    float slope;       // the edge's x moves by this much per row (rows top first)
    float offset;      // the coarse mask's 0.5 crossing minus the picture's edge, px
};

// Where the picture's edge is on row y (top first), in pixel-centre units.
float EdgeX(const EdgeCase& c, float y)
{
    return c.w * 0.45f + c.slope * (y - c.h * 0.5f);
}

Image Picture(const EdgeCase& c)
{
    Image img(c.w, c.h);
    for (int y = 0; y < c.h; ++y) // bottom row first
        for (int x = 0; x < c.w; ++x)
            img.at(x, y) = float(x) < EdgeX(c, float(c.h - 1 - y)) ? c.left : c.right;
    return img;
}

// The network's mask: 256 x 144, rows top first, the person (1) left of a
// ramp three cells wide centred `offset` pixels right of the picture's edge.
GLuint CoarseMask(const EdgeCase& c, float gain = 1.0f)
{
    constexpr int mw = 256, mh = 144;
    const float sx = float(c.w) / mw, sy = float(c.h) / mh;
    std::vector<float> texels(size_t(mw) * mh * 4, 0.0f);
    for (int j = 0; j < mh; ++j)
        for (int i = 0; i < mw; ++i)
        {
            const float x = (i + 0.5f) * sx - 0.5f, y = (j + 0.5f) * sy - 0.5f;
            const float d = x - (EdgeX(c, y) + c.offset);
            texels[(size_t(j) * mw + i) * 4] =
                gain * std::clamp(0.5f - d / (3.0f * sx), 0.0f, 1.0f);
        }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D_ARRAY, tex);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA32F, mw, mh, 1, 0, GL_RGBA, GL_FLOAT,
                 texels.data());
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    return tex;
}

// The output, rows top first.
std::vector<float> ReadMask(GLuint tex, int w, int h)
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    std::vector<float> up(size_t(w) * h), out(size_t(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RED, GL_FLOAT, up.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[size_t(y) * w + x] = up[size_t(h - 1 - y) * w + x];
    return out;
}

// The largest distance, over the rows away from the top and bottom, between
// the mask's first 0.5 crossing (from the left) and the picture's edge.
float WorstCrossing(const std::vector<float>& m, const EdgeCase& c)
{
    float worst = 0.0f;
    for (int y = c.h / 8; y < c.h - c.h / 8; ++y)
    {
        const float* row = &m[size_t(y) * c.w];
        float cross = -1e9f;
        for (int x = 0; x + 1 < c.w; ++x)
            if (row[x] >= 0.5f && row[x + 1] < 0.5f)
            {
                cross = x + (row[x] - 0.5f) / (row[x] - row[x + 1]);
                break;
            }
        worst = std::max(worst, std::fabs(cross - EdgeX(c, float(y))));
    }
    return worst;
}

class GuidedUpsampleTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(EnsureContext()); }
};

TEST_F(GuidedUpsampleTest, AGuidedEdgeLandsOnThePicturesEdge)
{
    const Texel orange{0.85f, 0.45f, 0.2f, 1.0f}, blue{0.2f, 0.35f, 0.8f, 1.0f};
    // Equal luminance (Rec. 709 weights): a grey guide would see no edge.
    const Texel red{0.6f, 0.25f, 0.25f, 1.0f}, teal{0.1f, 0.39f, 0.39f, 1.0f};
    const EdgeCase cases[] = {
        {"straight, mask right of the edge", 1280, 720, orange, blue, 0.0f, 5.0f},
        {"straight, mask left of the edge", 1280, 720, orange, blue, 0.0f, -5.0f},
        {"slanted", 1280, 720, blue, orange, 0.4f, 5.0f},
        {"equal brightness", 1280, 720, red, teal, 0.0f, -5.0f},
        {"1080p", 1920, 1080, orange, blue, -0.3f, 7.0f},
        {"small picture", 320, 180, orange, blue, 0.0f, 2.0f},
    };
    nuvmatte::GuidedUpsample guided;
    ASSERT_TRUE(guided.Init());
    for (const EdgeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Image pic = Picture(c);
        const GLuint picture = MakeTexture(c.w, c.h, GL_RGBA16F, &pic);
        const GLuint mask = CoarseMask(c);

        nuvmatte::GuidedSettings settings;
        guided.SetSettings(settings);
        // Each case is a first frame: nothing averaged with the case before.
        guided.ForgetHistory();
        const standin::GLStateSnapshot before = standin::GLStateSnapshot::Capture();
        ASSERT_TRUE(guided.Run(picture, 1.0f, 1.0f, mask, c.w, c.h));
        EXPECT_EQ(before.Compare(standin::GLStateSnapshot::Capture()), "");
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_LE(WorstCrossing(ReadMask(guided.Output(), c.w, c.h), c), 1.5f);

        // Without guidance the crossing stays with the coarse mask.
        settings.guide = false;
        guided.SetSettings(settings);
        guided.ForgetHistory();
        ASSERT_TRUE(guided.Run(picture, 1.0f, 1.0f, mask, c.w, c.h));
        EXPECT_GE(WorstCrossing(ReadMask(guided.Output(), c.w, c.h), c),
                  std::fabs(c.offset) * 0.6f);

        glDeleteTextures(1, &picture);
        glDeleteTextures(1, &mask);
    }
    guided.Release();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The visible part of a larger host texture is what guides: the rest of
// the texture (here a bright block) never reaches the mask.
TEST_F(GuidedUpsampleTest, OnlyTheVisiblePartGuides)
{
    const Texel orange{0.85f, 0.45f, 0.2f, 1.0f}, blue{0.2f, 0.35f, 0.8f, 1.0f};
    const EdgeCase c{"visible", 640, 360, orange, blue, 0.0f, 3.0f};
    const Image pic = Picture(c);
    Image big(1024, 512, Texel{1.0f, 1.0f, 1.0f, 1.0f});
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) big.at(x, y) = pic.at(x, y);
    const GLuint picture = MakeTexture(big.w, big.h, GL_RGBA16F, &big);
    const GLuint mask = CoarseMask(c);
    nuvmatte::GuidedUpsample guided;
    ASSERT_TRUE(guided.Init());
    ASSERT_TRUE(guided.Run(picture, float(c.w) / big.w, float(c.h) / big.h, mask, c.w, c.h));
    const std::vector<float> m = ReadMask(guided.Output(), c.w, c.h);
    EXPECT_LE(WorstCrossing(m, c), 1.5f);
    // The right-hand background stays keyed out up to the visible border.
    for (int y = c.h / 8; y < c.h - c.h / 8; y += 7)
        EXPECT_LT(m[size_t(y) * c.w + c.w - 1], 0.05f) << "row " << y;
    guided.Release();
    glDeleteTextures(1, &picture);
    glDeleteTextures(1, &mask);
}

// A still picture, one colour, under a coarse mask that flickers between
// 0.45 and 0.6 from frame to frame (the network's noise): the output's
// change from one frame to the next falls to a fifth of the unsmoothed one
// (0.375 after the contrast step) and stays there.
TEST_F(GuidedUpsampleTest, AStillSceneStopsChanging)
{
    const Texel grey{0.5f, 0.5f, 0.5f, 1.0f};
    // The "edge" is far outside the picture: every mask texel is 1 (times
    // the gain) and every pixel the same grey.
    const EdgeCase c{"flat", 320, 180, grey, grey, 0.0f, 1e4f};
    const Image pic = Picture(c);
    const GLuint picture = MakeTexture(c.w, c.h, GL_RGBA16F, &pic);
    const GLuint masks[2] = {CoarseMask(c, 0.45f), CoarseMask(c, 0.6f)};
    nuvmatte::GuidedUpsample guided;
    ASSERT_TRUE(guided.Init());
    std::vector<float> prev;
    float change = 0.0f;
    for (int f = 0; f < 12; ++f)
    {
        ASSERT_TRUE(guided.Run(picture, 1.0f, 1.0f, masks[f % 2], c.w, c.h));
        const std::vector<float> m = ReadMask(guided.Output(), c.w, c.h);
        change = 0.0f;
        for (size_t i = 0; i < m.size() && !prev.empty(); ++i)
            change = std::max(change, std::fabs(m[i] - prev[i]));
        prev = m;
    }
    EXPECT_LT(change, 0.075f);
    guided.Release();
    glDeleteTextures(1, &picture);
    glDeleteTextures(2, masks);
}

// The picture's edge and the coarse mask move 20 px right every frame, the
// mask 5 px behind the edge: on every frame the output's crossing is within
// 2 px of where the picture's edge is now, not where it was.
TEST_F(GuidedUpsampleTest, AMovingEdgeIsNotLeftBehind)
{
    const Texel orange{0.85f, 0.45f, 0.2f, 1.0f}, blue{0.2f, 0.35f, 0.8f, 1.0f};
    nuvmatte::GuidedUpsample guided;
    ASSERT_TRUE(guided.Init());
    for (int f = 0; f < 8; ++f)
    {
        SCOPED_TRACE(f);
        const float edge = 1280 * 0.45f + 20.0f * f;
        // The coarse mask's crossing sits at EdgeX + offset: 5 px behind.
        const EdgeCase c{"moving", 1280, 720, orange, blue, 0.0f, edge - 5.0f - 1280 * 0.45f};
        Image pic(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) pic.at(x, y) = float(x) < edge ? c.left : c.right;
        const GLuint picture = MakeTexture(c.w, c.h, GL_RGBA16F, &pic);
        const GLuint mask = CoarseMask(c);
        ASSERT_TRUE(guided.Run(picture, 1.0f, 1.0f, mask, c.w, c.h));
        const std::vector<float> m = ReadMask(guided.Output(), c.w, c.h);
        float worst = 0.0f;
        for (int y = c.h / 8; y < c.h - c.h / 8; ++y)
        {
            const float* row = &m[size_t(y) * c.w];
            float cross = -1e9f;
            for (int x = 0; x + 1 < c.w; ++x)
                if (row[x] >= 0.5f && row[x + 1] < 0.5f)
                {
                    cross = x + (row[x] - 0.5f) / (row[x] - row[x + 1]);
                    break;
                }
            worst = std::max(worst, std::fabs(cross - edge));
        }
        EXPECT_LE(worst, 2.0f);
        glDeleteTextures(1, &picture);
        glDeleteTextures(1, &mask);
    }
    guided.Release();
}

} // namespace
