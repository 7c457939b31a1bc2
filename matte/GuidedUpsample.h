#pragma once
// The network's coarse mask brought to the picture's resolution with its
// edges on the picture's edges: a colour-guided filter whose statistics are
// gathered at a reduced size (the network's own grid), its linear
// coefficients smoothed there and applied to the full-resolution picture,
// then a contrast step around 0.5 that narrows what soft band is left.
//
// Where the window around a pixel holds both person and background colours,
// the mask becomes a linear function of the colour fitted to the coarse mask,
// so its 0.5 crossing moves onto the colour edge; where the colours do not
// separate (or the window is plain) the coarse mask passes through.
//
// The fitted coefficients are averaged with the previous Run's where the
// window's mean colour stayed the same (the network's frame-to-frame noise
// settles), and replaced where it changed (nothing trails a moving arm).
// Because the fit is applied to the current picture's colours, the averaged
// edge still sits on the current picture's edge during a slow pan. Each Run
// is taken as the frame after the previous one; ForgetHistory starts anew.
//
// Owner: the person matte pass, one per engine instance (or test). Init, Run
// and Release on the host's render thread with the owner's GL context
// current. Run issues draws only; targets (and the history, which starts
// anew then) are made when the picture's size changes, never otherwise. Every binding and switch it
// changes is put back and it leaves no GL error of its own.

#include "gl/FrameBuffer.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

#include <string>

namespace nuvmatte
{

struct GuidedSettings
{
    // Window radius in texels of the statistics' grid, and the regulariser:
    // colour variance below eps counts as flat, so the coarse mask passes
    // through there.
    int radius = 2;
    // The statistics' grid (the picture's size when that is smaller). A
    // finer grid buys little on the quality benchmark and costs the most.
    int gridW = 256, gridH = 144;
    float eps = 0.0001f;
    // Slope of the contrast step around 0.5 (1: none).
    float contrast = 2.5f;
    // Temporal smoothing of the fitted model: the share of the previous
    // frame's model kept where the picture is still (0: none, at most 0.95),
    // and the change of a window's mean colour (0..1 per channel, as a
    // length) at which the previous model is dropped.
    float steady = 0.7f;
    float motion = 0.05f;
    // False: no guidance (the coarse mask stretched, then the contrast step);
    // tests switch it off to see what the guidance does.
    bool guide = true;
};

class GuidedUpsample
{
public:
    GuidedUpsample() = default;
    GuidedUpsample(const GuidedUpsample&) = delete;
    GuidedUpsample& operator=(const GuidedUpsample&) = delete;

    // Builds the programs. False (with everything released) when one fails;
    // *error says why.
    bool Init(std::string* error = nullptr);
    void Release();
    bool Ready() const { return vao_ != 0; }

    void SetSettings(const GuidedSettings& s) { settings_ = s; }
    const GuidedSettings& Settings() const { return settings_; }

    // picture: 2D texture, premultiplied, bottom row first; its visible part
    // is width x height texels from the origin, (maxU, maxV) the visible
    // part's far corner in texture coordinates. mask: 2D array texture, the
    // coarse mask in layer 0's red, row 0 the picture's top row (the
    // network's output), any size. Writes Output(): width x height, the mask
    // in red (0..1), bottom row first. False when a target cannot be made
    // (Output() then holds nothing valid).
    bool Run(GLuint picture, float maxU, float maxV, GLuint mask, int width, int height);

    // The next Run does not average with the frames before it (a cut).
    void ForgetHistory() { hasHistory_ = false; }

    // The mask of the last Run (R16F, linear filtering), 0 before one.
    GLuint Output() const { return out_.Texture(); }

private:
    bool MakeTargets(int width, int height, int loW, int loH);

    void ReleaseTargets();

    struct Prog
    {
        ffglex::ShaderProgram program;
        GLint uPicture = -1, uMask = -1, uMaxUV = -1, uStep = -1, uRadius = -1, uEps = -1,
              uContrast = -1, uGuide = -1, uHasPrev = -1, uSteady = -1, uMotion = -1,
              uIn[4] = {-1, -1, -1, -1};
    };
    bool Build(Prog& p, const char* fragment, std::string* error);

    GuidedSettings settings_;
    Prog stats_, box4_, coeffs_, box1_, apply_;
    // At the statistics' size: the statistics (four targets, drawn at once
    // through mrtA_), their horizontal sums (mrtB_); the coefficients are
    // then made in a_[0] and smoothed through b_[0] back into a_[0].
    ffglex::FrameBuffer a_[4], b_[4];
    GLuint mrtA_ = 0, mrtB_ = 0;
    // The fitted model (a, b) and the window's mean colour of the last two
    // frames, drawn together through fbo; current_ is the newer.
    struct History
    {
        ffglex::FrameBuffer model, mean;
        GLuint fbo = 0;
    };
    History history_[2];
    int current_ = 0;
    bool hasHistory_ = false; // false until a frame at this size ran
    ffglex::FrameBuffer out_;
    int width_ = 0, height_ = 0, loW_ = 0, loH_ = 0;
    GLuint vao_ = 0;
};

} // namespace nuvmatte
