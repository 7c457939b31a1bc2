#include "engine/PhysicsPass.h"

#include "engine/PassDraw.h"
#include "gl/ContextRecord.h"
#include "gl/KnownState.h"
#include "gl/ScopedFBOBinding.h"
#include "gl/ScopedShaderBinding.h"

namespace nuvfx
{

// The fit below needs, at 25 filtered points around each texel, the mask
// signal's spatial gradient and its change since the last frame. Both are
// linear in the texels, so filtering them commutes with working them out:
// this pass does the central differences once per texel (exact reads, no
// filtering) and the fit reads one filtered texel per point instead of six.
// The slope target is one texel larger than the field on every side, so the
// clamp-to-edge filtering of the signal is reproduced exactly at the borders
// (a body cut by the bottom of the picture keeps its fit). Beside the slope it
// writes "around": the mask and the body velocity at the same texel, so the
// spread to the neighbours reads both in one filtered read.
const char* const kPhysicsSlopeFS = R"(#version 410 core
layout( location = 0 ) out vec4 slopeOut;
layout( location = 1 ) out vec4 aroundOut;
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;
uniform float dt;
float sigAt( ivec2 t, ivec2 last )
{
    vec4 f = texelFetch( fieldTex, clamp( t, ivec2( 0 ), last ), 0 );
    return 0.75 * f.g + 0.25 * f.a;
}
void main()
{
    ivec2 t = ivec2( gl_FragCoord.xy ) - 1;
    ivec2 last = textureSize( fieldTex, 0 ) - 1;
    vec2 g = vec2( ( sigAt( t + ivec2( 1, 0 ), last ) - sigAt( t - ivec2( 1, 0 ), last ) ) / ( 2.0 * fieldTexel.x ),
                   ( sigAt( t + ivec2( 0, 1 ), last ) - sigAt( t - ivec2( 0, 1 ), last ) ) / ( 2.0 * fieldTexel.y ) );
    ivec2 c = clamp( t, ivec2( 0 ), last );
    vec4 v = texelFetch( physVTex, c, 0 );
    vec4 f = texelFetch( fieldTex, c, 0 );
    float tq = ( 0.75 * f.g + 0.25 * f.a - ( 0.75 * v.b + 0.25 * v.a ) ) / dt;
    slopeOut = vec4( g, tq, 0.0 );
    aroundOut = vec4( f.g, texelFetch( physTex, c, 0 ).rg, 0.0 );
}
)";

// Body velocity from a regularised Lucas-Kanade fit over the soft mask (normal
// flow alone cannot see motion along an edge), spread to the neighbours so a
// limb moves as one piece, then a damped spring (stiffness 101, damping ratio
// 0.35) driven against the body's acceleration. One draw writes both halves
// of a texel's state: output 0 the spring velocity and this frame's mask
// samples (spring pair), output 1 the body velocity and the displacement
// (physics pair). Every target it reads has one level: textureLod asks for
// it without the derivatives a level choice would cost on a software
// rasteriser, and reads the same values.
const char* const kPhysicsFS = R"(#version 410 core
in vec2 uv;
layout( location = 0 ) out vec4 springOut;
layout( location = 1 ) out vec4 physOut;
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform sampler2D slopeTex;
uniform sampler2D aroundTex;
uniform vec2 slopeScale; // field uv to slope uv: the slope has a one-texel border
uniform vec2 slopeOffset;
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;
const float kStiffness = 101.0;
void main()
{
    vec2 e = fieldTexel;
    // The state is read at this texel's own centre: exact reads, no filtering.
    ivec2 t = ivec2( gl_FragCoord.xy );
    vec4 F = texelFetch( fieldTex, t, 0 );
    vec4 Pp = texelFetch( physTex, t, 0 );
    vec4 Vp = texelFetch( physVTex, t, 0 );

    float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
    for( int j = -2; j <= 2; ++j )
    {
        for( int i = -2; i <= 2; ++i )
        {
            vec2 q = uv + vec2( float( i ), float( j ) ) * e * 1.5;
            vec3 gt = textureLod( slopeTex, q * slopeScale + slopeOffset, 0.0 ).xyz;
            vec2 g = gt.xy;
            float tq = gt.z;
            float wq = exp( -float( i * i + j * j ) * 0.25 );
            sxx += g.x * g.x * wq;
            sxy += g.x * g.y * wq;
            syy += g.y * g.y * wq;
            sxt += g.x * tq * wq;
            syt += g.y * tq * wq;
        }
    }
    float tr = sxx + syy;
    float lambda = 0.02 * tr + 0.001;
    float det = ( sxx + lambda ) * ( syy + lambda ) - sxy * sxy;
    vec2 vn = -vec2( ( syy + lambda ) * sxt - sxy * syt, ( sxx + lambda ) * syt - sxy * sxt ) / max( det, 1e-6 );
    vn = clamp( vn, vec2( -4.0 ), vec2( 4.0 ) );
    vn *= smoothstep( 0.03, 0.09, length( vn ) );
    float w = smoothstep( 20.0, 200.0, tr ) * warm;

    vec2 nbr = vec2( 0.0 );
    float wsum = 0.0;
    for( int m = 0; m < 8; ++m )
    {
        float a = 6.28318530718 * float( m ) / 8.0;
        vec2 q = uv + vec2( cos( a ), sin( a ) ) * e * 2.5;
        vec3 n = textureLod( aroundTex, q * slopeScale + slopeOffset, 0.0 ).xyz;
        float wm = 0.3 + n.x;
        nbr += n.yz * wm;
        wsum += wm;
    }
    nbr /= wsum;

    float inside = smoothstep( 0.3, 0.7, F.g );
    float keep = exp( -dt * mix( 4.0, 1.5, inside ) );
    vec2 vel = mix( mix( nbr, Pp.rg, 0.35 ) * keep, vn, 0.6 * w ) * warm;
    vec2 acc = clamp( ( vel - Pp.rg ) / dt, vec2( -6.0 ), vec2( 6.0 ) );
    float damping = 2.0 * 0.35 * sqrt( kStiffness );
    vec2 sv = Vp.rg + ( -kStiffness * Pp.ba - damping * Vp.rg - 3.0 * inertia * acc ) * dt;
    vec2 D = clamp( Pp.ba + sv * dt, vec2( -0.08 ), vec2( 0.08 ) );
    springOut = vec4( sv * warm, F.g, F.a );
    physOut = vec4( vel, D * warm );
}
)";

// One framebuffer with two colour targets, so a single draw writes both:
// spring [i] and physics [i] per index, and the slope with around. Its
// draw-buffer list belongs to the framebuffer object, so the host's state is
// untouched.
bool PhysicsPairs::MakeBoth(GLuint& fbo, GLuint colour0, GLuint colour1)
{
    GLint previousDraw = 0, previousRead = 0;
    ffglex::ReadIntegers(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw, 1);
    ffglex::ReadIntegers(GL_READ_FRAMEBUFFER_BINDING, &previousRead, 1);
    glGenFramebuffers(1, &fbo);
    ffglex::BindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, colour1, 0);
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, buffers);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    ffglex::BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
    ffglex::BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    return complete;
}

bool PhysicsPairs::Make(int width, int height)
{
    Release();
    for (int i = 0; i < 2; ++i)
    {
        for (ffglex::FrameBuffer* fb : {&phys[i], &spring[i]})
        {
            if (width <= 0 || height <= 0 ||
                !fb->Initialise(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                GL_RGBA16F))
            {
                Release();
                return false;
            }
            ClearTarget(*fb);
        }
        if (!MakeBoth(both[i], spring[i].Texture(), phys[i].Texture()))
        {
            Release();
            return false;
        }
    }
    const auto bordered = [&](ffglex::FrameBuffer& fb, GLenum format)
    {
        return fb.Initialise(static_cast<uint32_t>(width) + 2, static_cast<uint32_t>(height) + 2,
                             format);
    };
    // Around holds half floats copied from half-float targets: nothing lost.
    if (!bordered(slope, GL_RGBA32F) || !bordered(around, GL_RGBA16F) ||
        !MakeBoth(slopeBoth, slope.Texture(), around.Texture()))
    {
        Release();
        return false;
    }
    index = 0;
    warmup = 2;
    return true;
}

void PhysicsPairs::Release()
{
    for (int i = 0; i < 2; ++i)
    {
        if (both[i] && ffglex::GLDeletesAllowed()) glDeleteFramebuffers(1, &both[i]);
        ffglex::ForgetKnownState(); // a deleted object bound anywhere is unbound
        both[i] = 0;
        phys[i].Release();
        spring[i].Release();
    }
    if (slopeBoth && ffglex::GLDeletesAllowed()) glDeleteFramebuffers(1, &slopeBoth);
    ffglex::ForgetKnownState();
    slopeBoth = 0;
    slope.Release();
    around.Release();
    index = 0;
}

bool PhysicsPairs::Exists() const
{
    return phys[0].FBO() && phys[1].FBO() && spring[0].FBO() && spring[1].FBO() && both[0] &&
           both[1] && slope.FBO() && around.FBO() && slopeBoth;
}

void RunPhysics(ffglex::ShaderProgram& program, ffglex::ShaderProgram& slopeProgram,
                const ffglex::ScreenQuad& quad, const PhysicsInputs& in, PhysicsPairs& pairs)
{
    {
        ffglex::ScopedShaderBinding use(slopeProgram.ProgramName());
        slopeProgram.SetInt("fieldTex", 0);
        slopeProgram.SetInt("physVTex", 1);
        slopeProgram.SetInt("physTex", 2);
        slopeProgram.SetVec2("fieldTexel", in.fieldTexelX, in.fieldTexelY);
        slopeProgram.SetFloat("dt", in.dt);
        TextureBindings textures{{0, in.maskField},
                                 {1, pairs.spring[pairs.index].Texture()},
                                 {2, pairs.phys[pairs.index].Texture()}};
        DrawPass(quad, pairs.slopeBoth, static_cast<int>(pairs.slope.Width()),
                 static_cast<int>(pairs.slope.Height()));
    }
    ffglex::ScopedShaderBinding use(program.ProgramName());
    program.SetInt("fieldTex", 0);
    program.SetInt("physTex", 1);
    program.SetInt("physVTex", 2);
    program.SetInt("slopeTex", 3);
    program.SetInt("aroundTex", 4);
    const float sw = static_cast<float>(pairs.slope.Width());
    const float sh = static_cast<float>(pairs.slope.Height());
    program.SetVec2("slopeScale", (sw - 2.0f) / sw, (sh - 2.0f) / sh);
    program.SetVec2("slopeOffset", 1.0f / sw, 1.0f / sh);
    program.SetVec2("fieldTexel", in.fieldTexelX, in.fieldTexelY);
    program.SetFloat("dt", in.dt);
    program.SetFloat("warm", pairs.warmup <= 0 ? 1.0f : 0.0f);
    program.SetFloat("inertia", in.inertia);
    {
        TextureBindings textures{{0, in.maskField},
                                 {1, pairs.phys[pairs.index].Texture()},
                                 {2, pairs.spring[pairs.index].Texture()},
                                 {3, pairs.slope.Texture()},
                                 {4, pairs.around.Texture()}};
        const ffglex::FrameBuffer& size = pairs.phys[pairs.index ^ 1];
        DrawPass(quad, pairs.both[pairs.index ^ 1], static_cast<int>(size.Width()),
                 static_cast<int>(size.Height()));
    }
    pairs.index ^= 1;
    if (pairs.warmup > 0) --pairs.warmup;
}

} // namespace nuvfx
