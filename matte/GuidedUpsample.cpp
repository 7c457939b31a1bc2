/*
 * Turns the network's coarse mask into a full-size mask with a colour-guided filter run as five
 * fragment programs, each drawing one triangle over its target. Run draws them in a fixed order:
 * statistics into the four a_ targets, their horizontal box means into b_, the vertical means and
 * the fitted per-window model into this frame's history slot, the model smoothed across into b_[0]
 * and down into a_[0], then the model applied at the picture's size into out_. Targets depend on
 * the picture's size and the clamped grid and are remade, with the history dropped, only when
 * either changes. The two history slots alternate each Run, so one always holds the previous
 * frame's model. Build fixes each program's sampler units, and Run binds textures to match them.
 */
#include "matte/GuidedUpsample.h"

#include "gl/ScopedDrawState.h"

#include "gl/ContextRecord.h"
#include "gl/ScopedFBOBinding.h"
#include "gl/ScopedShaderBinding.h"
#include "gl/ScopedVAOBinding.h"

#include <algorithm>

namespace nuvmatte
{
namespace
{

// Caps on the statistics' grid: its cost does not follow the picture's size.
constexpr int kMaxLoW = 1024, kMaxLoH = 576;
// Caps the box window, so each box loop takes at most 2 * 8 + 1 = 17 taps per direction whatever
// the settings ask.
constexpr int kMaxRadius = 8;
// Units 0 to 5 are the most any pass binds: picture or box inputs on 0 to 3, the coarse mask on 1,
// the previous model on 4 and the previous mean on 5.
constexpr GLuint kUnits = 6;

// One triangle over the target; uv 0..1 across it.
const char* const kVS = R"(#version 410 core
out vec2 uv;
void main()
{
    vec2 p = vec2( float( ( gl_VertexID << 1 ) & 2 ), float( gl_VertexID & 2 ) );
    uv = p;
    gl_Position = vec4( p * 2.0 - 1.0, 0.0, 1.0 );
}
)";

// A picture value that is not a number, or outside 0..1, must not spread
// through the window's sums: it reads as the nearest valid value (0 for
// not-a-number).
#define NUV_GUIDED_COMMON                                                                          \
    "#version 410 core\n"                                                                          \
    "in vec2 uv;\n"                                                                                \
    "vec3 valid( vec3 c ) { return mix( vec3( 0.0 ), min( c, vec3( 1.0 ) ), "                      \
    "greaterThanEqual( c, vec3( 0.0 ) ) ); }\n"

// Per texel of the statistics' grid: the picture's mean colour I over the
// texel and the coarse mask p there, with the products the window's
// covariances need. Out0 (I, p), Out1 (I p, 0), Out2 (rr, rg, rb, gg),
// Out3 (gb, bb, 0, 0).
const char* const kStatsFS = NUV_GUIDED_COMMON R"(
uniform sampler2D picture;
uniform sampler2DArray coarse;
uniform vec2 maxUV;
uniform vec2 texel; // one texel of this grid in uv
layout( location = 0 ) out vec4 out0;
layout( location = 1 ) out vec4 out1;
layout( location = 2 ) out vec4 out2;
layout( location = 3 ) out vec4 out3;
vec3 pic( vec2 t ) { return valid( texture( picture, t * maxUV ).rgb ); }
void main()
{
    vec2 d = texel * 0.25;
    vec3 I = 0.25 * ( pic( uv - d ) + pic( uv + d ) + pic( uv + vec2( d.x, -d.y ) ) +
                      pic( uv + vec2( -d.x, d.y ) ) );
    float p = texture( coarse, vec3( uv.x, 1.0 - uv.y, 0.0 ) ).r;
    p = p >= 0.0 ? min( p, 1.0 ) : 0.0;
    out0 = vec4( I, p );
    out1 = vec4( I * p, 0.0 );
    out2 = vec4( I.r * I.r, I.r * I.g, I.r * I.b, I.g * I.g );
    out3 = vec4( I.g * I.b, I.b * I.b, 0.0, 0.0 );
}
)";

// The box means of the four statistics targets along `texel` (one
// direction), `radius` taps each side: the horizontal pass and the
// coefficients' vertical one.
#define NUV_BOX4_MEANS                                                                             \
    "uniform sampler2D in0;\n"                                                                     \
    "uniform sampler2D in1;\n"                                                                     \
    "uniform sampler2D in2;\n"                                                                     \
    "uniform sampler2D in3;\n"                                                                     \
    "uniform vec2 texel;\n"                                                                        \
    "uniform int radius;\n"                                                                        \
    "void boxMeans( out vec4 s0, out vec4 s1, out vec4 s2, out vec4 s3 )\n"                        \
    "{\n"                                                                                          \
    "    s0 = vec4( 0.0 ), s1 = vec4( 0.0 ), s2 = vec4( 0.0 ), s3 = vec4( 0.0 );\n"                \
    "    for ( int i = -radius; i <= radius; ++i )\n"                                              \
    "    {\n"                                                                                      \
    "        vec2 t = uv + texel * float( i );\n"                                                  \
    "        s0 += texture( in0, t );\n"                                                           \
    "        s1 += texture( in1, t );\n"                                                           \
    "        s2 += texture( in2, t );\n"                                                           \
    "        s3 += texture( in3, t );\n"                                                           \
    "    }\n"                                                                                      \
    "    float n = 1.0 / float( 2 * radius + 1 );\n"                                               \
    "    s0 *= n;\n"                                                                               \
    "    s1 *= n;\n"                                                                               \
    "    s2 *= n;\n"                                                                               \
    "    s3 *= n;\n"                                                                               \
    "}\n"

// The horizontal box pass: the four statistics targets averaged along a row, written into b_
// through mrtB_ in a single draw.
const char* const kBox4FS = R"(#version 410 core
in vec2 uv;
)" NUV_BOX4_MEANS R"(
layout( location = 0 ) out vec4 out0;
layout( location = 1 ) out vec4 out1;
layout( location = 2 ) out vec4 out2;
layout( location = 3 ) out vec4 out3;
void main()
{
    boxMeans( out0, out1, out2, out3 );
}
)";

// The box mean of one texture, drawn twice on the fitted model (across, then down), so the
// coefficients are smoothed over the same window before they are applied; with radius 2 each
// output is the mean of 5 taps.
const char* const kBox1FS = R"(#version 410 core
in vec2 uv;
uniform sampler2D in0;
uniform vec2 texel;
uniform int radius;
out vec4 out0;
void main()
{
    vec4 s = vec4( 0.0 );
    for ( int i = -radius; i <= radius; ++i ) s += texture( in0, uv + texel * float( i ) );
    out0 = s / float( 2 * radius + 1 );
}
)";

// The other direction's box mean of the statistics, then the window's
// linear model mask = a . I + b fitted by least squares (ridge eps).
// Without guidance, a = 0 and b the mean mask.
// Then the model is averaged with the previous frame's, weighted by how
// little the window's mean colour moved: a still window keeps `steady` of
// its old model (the network's frame-to-frame noise averages out), a window
// whose colour changed by `motion` or more takes the new model alone (a
// moving arm is not left behind). Out1 keeps the window's mean colour for
// the next frame's comparison.
const char* const kCoeffsFS = R"(#version 410 core
in vec2 uv;
)" NUV_BOX4_MEANS R"(
uniform sampler2D prevModel;
uniform sampler2D prevMean;
uniform float eps;
uniform int guide;
uniform int hasPrev;
uniform float steady;
uniform float motion;
layout( location = 0 ) out vec4 out0;
layout( location = 1 ) out vec4 out1;
vec4 blend( vec4 model, vec3 mI )
{
    if ( hasPrev == 0 ) return model;
    vec4 old = texture( prevModel, uv );
    vec3 oldI = texture( prevMean, uv ).rgb;
    // A model that is not a number (or runs away) is never carried on.
    if ( !( abs( old.a ) < 1e4 && abs( old.r ) + abs( old.g ) + abs( old.b ) < 1e4 ) )
        return model;
    float w = steady * clamp( 1.0 - length( mI - oldI ) / motion, 0.0, 1.0 );
    return mix( model, old, w );
}
void main()
{
    vec4 s0, s1, s2, s3;
    boxMeans( s0, s1, s2, s3 );
    vec3 mI = s0.rgb;
    float mp = s0.a;
    out1 = vec4( mI, 1.0 );
    if ( guide == 0 )
    {
        out0 = blend( vec4( 0.0, 0.0, 0.0, mp ), mI );
        return;
    }
    vec3 cov = s1.rgb - mI * mp;
    mat3 sigma = mat3( s2.x - mI.r * mI.r + eps, s2.y - mI.r * mI.g, s2.z - mI.r * mI.b,
                       s2.y - mI.r * mI.g, s2.w - mI.g * mI.g + eps, s3.x - mI.g * mI.b,
                       s2.z - mI.r * mI.b, s3.x - mI.g * mI.b, s3.y - mI.b * mI.b + eps );
    vec3 a = inverse( sigma ) * cov;
    vec4 model = vec4( a, mp - dot( a, mI ) );
    if ( !( abs( model.a ) < 1e4 && abs( a.r ) + abs( a.g ) + abs( a.b ) < 1e4 ) )
        model = vec4( 0.0, 0.0, 0.0, mp );
    out0 = blend( model, mI );
}
)";

// At the picture's size: the smoothed model applied to the picture's own
// colour, then the contrast step.
const char* const kApplyFS = NUV_GUIDED_COMMON R"(
uniform sampler2D picture;
uniform sampler2D in0; // the model (a, b)
uniform vec2 maxUV;
uniform float contrast;
out vec4 out0;
void main()
{
    vec4 ab = texture( in0, uv );
    float q = dot( ab.rgb, valid( texture( picture, uv * maxUV ).rgb ) ) + ab.a;
    q = clamp( ( q - 0.5 ) * contrast + 0.5, 0.0, 1.0 );
    out0 = vec4( q >= 0.0 ? q : 0.0, 0.0, 0.0, 1.0 );
}
)";

// What the passes switch: the caps that would corrupt a full-target draw,
// the viewport and colour mask, and the 2D and array bindings on the units
// they use, with the active unit.
struct ScopedPassGL
{
    ffglex::ScopedDrawState drawState;
    // Covers units 0 to kUnits - 1, including unit 5 for the previous mean, the highest any pass
    // binds.
    ffglex::ScopedUnitTextures units{int(kUnits)};
};

// Leaves `unit` active afterwards; the stats pass binds the array mask by switching units itself,
// because this binds only the 2D target.
void Bind2D(GLuint unit, GLuint texture)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Draws the three-vertex triangle into fbo at w x h with no attributes; Run keeps vao_ bound
// because a core profile draw needs a vertex array even with none.
void Draw(GLuint fbo, int w, int h)
{
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, w, h);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

} // namespace

// Compiles kVS with `fragment` and looks up every uniform name any of the five programs uses;
// names a program lacks come back as -1 and are skipped when setting, so one Prog layout serves
// them all.
bool GuidedUpsample::Build(Prog& p, const char* fragment, std::string* error)
{
    if (!p.program.Build(kVS, fragment))
    {
        if (error) *error = "a guided mask program did not build";
        return false;
    }
    const GLuint prog = p.program.ProgramName();
    auto at = [prog](const char* name) { return glGetUniformLocation(prog, name); };
    p.uPicture = at("picture");
    p.uMask = at("coarse");
    p.uMaxUV = at("maxUV");
    p.uStep = at("texel");
    p.uRadius = at("radius");
    p.uEps = at("eps");
    p.uContrast = at("contrast");
    p.uGuide = at("guide");
    p.uHasPrev = at("hasPrev");
    p.uSteady = at("steady");
    p.uMotion = at("motion");
    const GLint prevModel = at("prevModel"), prevMean = at("prevMean");
    const char* const in[4] = {"in0", "in1", "in2", "in3"};
    for (int i = 0; i < 4; ++i) p.uIn[i] = at(in[i]);
    // Sampler units never change: set once.
    ffglex::ScopedShaderBinding use(prog);
    if (p.uPicture >= 0) glUniform1i(p.uPicture, 0);
    if (p.uMask >= 0) glUniform1i(p.uMask, 1);
    for (int i = 0; i < 4; ++i)
        if (p.uIn[i] >= 0) glUniform1i(p.uIn[i], p.uPicture >= 0 ? 1 + i : i);
    // Units 4 and 5 stay clear of in0 to in3, so the coefficient pass reads the previous frame's
    // model and mean beside the four box sums.
    if (prevModel >= 0) glUniform1i(prevModel, 4);
    if (prevMean >= 0) glUniform1i(prevMean, 5);
    return true;
}

// Ready() means vao_ != 0, so the VAO is made last, only after all five programs built; a failure
// at any point releases what was already built. A second call on a ready object does nothing.
bool GuidedUpsample::Init(std::string* error)
{
    if (Ready()) return true;
    if (!Build(stats_, kStatsFS, error) || !Build(box4_, kBox4FS, error) ||
        !Build(coeffs_, kCoeffsFS, error) || !Build(box1_, kBox1FS, error) ||
        !Build(apply_, kApplyFS, error))
    {
        Release();
        return false;
    }
    glGenVertexArrays(1, &vao_);
    if (vao_ == 0)
    {
        if (error) *error = "GL gave no vertex array for the guided mask";
        Release();
        return false;
    }
    return true;
}

// Frees every target whose size depends on the picture or the grid and zeroes the sizes, so the
// next Run's size check remakes them. The history is marked empty because its textures are gone.
// Framebuffers are deleted only when GLDeletesAllowed() allows it; their names are cleared either
// way.
void GuidedUpsample::ReleaseTargets()
{
    const bool mayDelete = ffglex::GLDeletesAllowed();
    for (int i = 0; i < 4; ++i)
    {
        a_[i].Release();
        b_[i].Release();
    }
    out_.Release();
    for (int k = 0; k < 2; ++k)
    {
        history_[k].model.Release();
        history_[k].mean.Release();
        if (history_[k].fbo && mayDelete) glDeleteFramebuffers(1, &history_[k].fbo);
        history_[k].fbo = 0;
    }
    hasHistory_ = false;
    if (mrtA_ && mayDelete) glDeleteFramebuffers(1, &mrtA_);
    if (mrtB_ && mayDelete) glDeleteFramebuffers(1, &mrtB_);
    mrtA_ = mrtB_ = 0;
    width_ = height_ = loW_ = loH_ = 0;
}

// Targets go first, then the programs and the VAO; once vao_ is 0, Ready() reports false.
void GuidedUpsample::Release()
{
    ReleaseTargets();
    stats_.program.Release();
    box4_.program.Release();
    coeffs_.program.Release();
    box1_.program.Release();
    apply_.program.Release();
    if (vao_ && ffglex::GLDeletesAllowed()) glDeleteVertexArrays(1, &vao_);
    vao_ = 0;
}

// The output is half float at the picture's size. The statistics, box sums and history are 32-bit
// float at the grid's size. Any failure releases everything and leaves the sizes at 0, so the next
// Run tries again.
bool GuidedUpsample::MakeTargets(int width, int height, int loW, int loH)
{
    ReleaseTargets();
    bool ok = out_.Initialise(uint32_t(width), uint32_t(height), GL_R16F);
    // The `&& ok` conditions stop making targets after the first one that fails.
    for (int i = 0; i < 4 && ok; ++i)
        ok = a_[i].Initialise(uint32_t(loW), uint32_t(loH), GL_RGBA32F) &&
             b_[i].Initialise(uint32_t(loW), uint32_t(loH), GL_RGBA32F);
    for (int k = 0; k < 2 && ok; ++k)
        ok = history_[k].model.Initialise(uint32_t(loW), uint32_t(loH), GL_RGBA32F) &&
             history_[k].mean.Initialise(uint32_t(loW), uint32_t(loH), GL_RGBA32F);
    if (ok)
    {
        glGenFramebuffers(1, &mrtA_);
        glGenFramebuffers(1, &mrtB_);
        // Keeps the caller's framebuffer binding while the new framebuffers are bound so their
        // textures can be attached.
        ffglex::ScopedFBOBinding keep(0, ffglex::ScopedFBOBinding::RestorePrevious);
        const GLenum buffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                   GL_COLOR_ATTACHMENT3};
        for (int k = 0; k < 2 && ok; ++k)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, k ? mrtB_ : mrtA_);
            for (int i = 0; i < 4; ++i)
                glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[i], GL_TEXTURE_2D,
                                       (k ? b_ : a_)[i].Texture(), 0);
            // Draw buffers are framebuffer state, so setting them once here lets each draw through
            // mrtA_ or mrtB_ write out0 to out3 into all four attachments.
            glDrawBuffers(4, buffers);
            ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
        for (int k = 0; k < 2 && ok; ++k)
        {
            glGenFramebuffers(1, &history_[k].fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, history_[k].fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[0], GL_TEXTURE_2D,
                                   history_[k].model.Texture(), 0);
            glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[1], GL_TEXTURE_2D,
                                   history_[k].mean.Texture(), 0);
            // Each history framebuffer takes the coefficient pass's out0 (the model) and out1 (the
            // window's mean colour) together.
            glDrawBuffers(2, buffers);
            ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
    }
    if (!ok)
    {
        ReleaseTargets();
        return false;
    }
    // The sizes are recorded only on success; Run compares against them to decide whether to
    // remake the targets.
    width_ = width;
    height_ = height;
    loW_ = loW;
    loH_ = loH;
    return true;
}

bool GuidedUpsample::Run(GLuint picture, float maxU, float maxV, GLuint mask, int width, int height)
{
    if (!Ready() || !picture || !mask || width <= 0 || height <= 0) return false;
    // The grid is never larger than the picture or the caps. A 1920 x 1080 picture with the
    // default 256 x 144 keeps 256 x 144; a 200 x 100 picture gives a 200 x 100 grid.
    const int loW = std::clamp(settings_.gridW, 1, std::min(width, kMaxLoW));
    const int loH = std::clamp(settings_.gridH, 1, std::min(height, kMaxLoH));
    if ((width != width_ || height != height_ || loW != loW_ || loH != loH_) &&
        !MakeTargets(width, height, loW, loH))
        return false;

    // These guards put back the framebuffer, program, vertex array and pass state on every return
    // below; the VAO guard also binds vao_ for the draws.
    ffglex::ScopedFBOBinding keepFbo(0, ffglex::ScopedFBOBinding::RestorePrevious);
    ffglex::ScopedShaderBinding keepProgram(0);
    ffglex::ScopedVAOBinding keepVao(vao_);
    ScopedPassGL keep;

    const int r = std::clamp(settings_.radius, 1, kMaxRadius);
    // One grid texel in uv, for example 1/256 across on the default grid. The stats pass uses both
    // steps for its quarter-texel taps; each box pass uses one direction only.
    const float tx = 1.0f / float(loW_), ty = 1.0f / float(loH_);

    // The mask goes on unit 1 as an array texture to match the `coarse` sampler; the draw fills
    // the four a_ targets at once.
    glUseProgram(stats_.program.ProgramName());
    Bind2D(0, picture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D_ARRAY, mask);
    glUniform2f(stats_.uMaxUV, maxU, maxV);
    glUniform2f(stats_.uStep, tx, ty);
    Draw(mrtA_, loW_, loH_);

    glUseProgram(box4_.program.ProgramName());
    for (GLuint i = 0; i < 4; ++i) Bind2D(i, a_[i].Texture());
    glUniform2f(box4_.uStep, tx, 0.0f);
    glUniform1i(box4_.uRadius, r);
    Draw(mrtB_, loW_, loH_);

    // The vertical step completes the 2D box mean that the horizontal pass started in b_.
    glUseProgram(coeffs_.program.ProgramName());
    for (GLuint i = 0; i < 4; ++i) Bind2D(i, b_[i].Texture());
    glUniform2f(coeffs_.uStep, 0.0f, ty);
    glUniform1i(coeffs_.uRadius, r);
    // Floored so the ridge term stays positive even when the settings give 0: sigma plus eps on
    // the diagonal is then invertible, even for a plain window.
    glUniform1f(coeffs_.uEps, std::max(settings_.eps, 1e-6f));
    glUniform1i(coeffs_.uGuide, settings_.guide ? 1 : 0);
    // The model and the window's mean colour go to this frame's history;
    // the other one holds the previous frame's.
    const History& prev = history_[current_];
    // Flipping before the draw makes `now` the slot two frames old, which this frame overwrites.
    current_ ^= 1;
    const History& now = history_[current_];
    Bind2D(4, prev.model.Texture());
    Bind2D(5, prev.mean.Texture());
    // With steady at 0 the blend weight would be 0 anyway, so the previous textures are not read
    // at all.
    glUniform1i(coeffs_.uHasPrev, hasHistory_ && settings_.steady > 0.0f ? 1 : 0);
    // For example, steady 0.7, motion 0.05 and a mean colour that moved 0.02 give w = 0.7 * (1 -
    // 0.4) = 0.42 of the old model. The 0.95 cap lets at least 5% of the new model in every frame.
    glUniform1f(coeffs_.uSteady, std::clamp(settings_.steady, 0.0f, 0.95f));
    // The floor keeps the blend's division by motion away from zero.
    glUniform1f(coeffs_.uMotion, std::max(settings_.motion, 1e-4f));
    Draw(now.fbo, loW_, loH_);
    hasHistory_ = true;

    // b_ is free to reuse here because the coefficient pass has already read it; the model's
    // smoothing goes across into b_[0], then down into a_[0].
    glUseProgram(box1_.program.ProgramName());
    Bind2D(0, now.model.Texture());
    glUniform2f(box1_.uStep, tx, 0.0f);
    glUniform1i(box1_.uRadius, r);
    Draw(b_[0].FBO(), loW_, loH_);
    Bind2D(0, b_[0].Texture());
    glUniform2f(box1_.uStep, 0.0f, ty);
    Draw(a_[0].FBO(), loW_, loH_);

    // The grid-sized model in a_[0] is sampled at each output pixel's uv. With contrast 2.5, q =
    // 0.6 becomes 0.75, while q = 0.3 becomes (0.3 - 0.5) * 2.5 + 0.5 = 0.
    glUseProgram(apply_.program.ProgramName());
    Bind2D(0, picture);
    Bind2D(1, a_[0].Texture());
    glUniform2f(apply_.uMaxUV, maxU, maxV);
    glUniform1f(apply_.uContrast, settings_.contrast);
    Draw(out_.FBO(), width_, height_);
    return true;
}

} // namespace nuvmatte
