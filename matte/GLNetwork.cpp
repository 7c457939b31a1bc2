/*
 * Runs a planned segmentation network on the GPU as a chain of fragment-shader passes, each
 * drawing one triangle over a layer range of an output tensor. Init plans the passes, builds or
 * reuses one program per pass kind and layer count, makes one RGBA float array texture per tensor
 * (four channels per layer), zeroes them, loads all weights into one uniform buffer and gives each
 * pass a framebuffer on its output layers. Run then draws the passes in plan order, binding inputs
 * to fixed texture units and each pass's slice of the weight buffer. Every piece of host GL state
 * the passes touch is put back by scoped guards, and Release frees the GL objects so Init can run
 * again.
 */
#include "matte/GLNetwork.h"

#include "gl/ScopedDrawState.h"

#include "gl/ContextRecord.h"
#include "gl/ScopedBufferBinding.h"
#include "gl/ScopedFBOBinding.h"
#include "gl/ScopedPixelStore.h"
#include "gl/ScopedShaderBinding.h"
#include "gl/ScopedTextureBinding.h"
#include "gl/ScopedVAOBinding.h"

#include <string>
#include <utility>
#include <vector>

namespace nuvmatte
{
namespace
{

constexpr GLuint kWeightBinding = 7; // uniform buffer binding point the passes use
// Fixed units for the four samplers; ProgramFor points the sampler uniforms at them once, and
// DrawPasses binds textures to the same numbers on each pass.
constexpr GLuint kUnitIn0 = 0, kUnitIn1 = 1, kUnitResidual = 2, kUnitSource = 3;

// The one vertex text: a triangle covering the target, no attributes.
constexpr const char* kMatteVertex = R"(#version 410 core
void main()
{
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Shared by every pass: uniforms, the activations (0 none, 1 relu, 2 relu6,
// 3 hard swish, 4 logistic) and what follows a pass's sum: its own
// activation, the residual add, then the activation after that add.
constexpr const char* kMatteCommon = R"(
layout(std140) uniform MatteWeights { vec4 w[WEIGHT_VEC4]; };
uniform sampler2DArray inTensor;
uniform sampler2DArray otherTensor;
uniform sampler2DArray residualTensor;
uniform sampler2D sourcePicture;
uniform ivec3 inSize;   // width, height, layers of inTensor
uniform ivec2 outSize;
uniform int layer0;     // first output layer this draw writes
uniform ivec2 kernel;   // width, height
uniform int stride;
uniform ivec2 pad;      // columns, rows of zeros before the input
uniform int act1;
uniform int act2;
uniform int residual;
uniform int element;    // 0 copy, 1 add, 2 multiply
uniform int perChannel; // otherTensor is 1 x 1
uniform ivec2 sourceSize;
uniform int scaled;     // each input layer times otherTensor's texel (0, 0, layer)
uniform int columnMean; // the input is a column of row means, averaged here
layout(location = 0) out vec4 o[LAYERS];

vec4 activate(vec4 v, int a)
{
    if (a == 1) return max(v, 0.0);
    if (a == 2) return clamp(v, 0.0, 6.0);
    if (a == 3) return v * clamp(v + 3.0, 0.0, 6.0) / 6.0;
    if (a == 4) return 1.0 / (1.0 + exp(-v));
    return v;
}

vec4 finish(vec4 v, int n, ivec2 p)
{
    v = activate(v, act1);
    if (residual == 1) v += texelFetch(residualTensor, ivec3(p, layer0 + n), 0);
    return activate(v, act2);
}
)";

// Convolution: bias, then per tap and input layer a 4 x 4 block of weights
// (columns: input channels) for each output layer.
constexpr const char* kMatteConv = R"(
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 acc[LAYERS];
    for (int n = 0; n < LAYERS; ++n) acc[n] = w[n];
    int taps = kernel.x * kernel.y;
    for (int ky = 0; ky < MAX_KERNEL; ++ky) {
        if (ky >= kernel.y) break;
        int iy = p.y * stride + ky - pad.y;
        if (iy < 0 || iy >= inSize.y) continue;
        for (int kx = 0; kx < MAX_KERNEL; ++kx) {
            if (kx >= kernel.x) break;
            int ix = p.x * stride + kx - pad.x;
            if (ix < 0 || ix >= inSize.x) continue;
            int t = ky * kernel.x + kx;
            for (int j = 0; j < MAX_IN_LAYERS; ++j) {
                if (j >= inSize.z) break;
                vec4 x = vec4(0.0);
                if (columnMean == 1) {
                    for (int y = 0; y < MAX_MEAN_SPAN; ++y) {
                        if (y >= inSize.y) break;
                        x += texelFetch(inTensor, ivec3(0, y, j), 0);
                    }
                    x /= float(inSize.y);
                } else {
                    x = texelFetch(inTensor, ivec3(ix, iy, j), 0);
                }
                if (scaled == 1) x *= texelFetch(otherTensor, ivec3(0, 0, j), 0);
                for (int n = 0; n < LAYERS; ++n) {
                    int b = LAYERS + ((n * taps + t) * inSize.z + j) * 4;
                    acc[n] += mat4(w[b], w[b + 1], w[b + 2], w[b + 3]) * x;
                }
            }
        }
    }
    WRITE_OUTPUTS
}
)";

// Transposed convolution: each output gathers the inputs whose scattered
// kernel covers it; weights laid out as the convolution's.
constexpr const char* kMatteTransposeConv = R"(
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 acc[LAYERS];
    for (int n = 0; n < LAYERS; ++n) acc[n] = w[n];
    int taps = kernel.x * kernel.y;
    for (int ky = 0; ky < MAX_KERNEL; ++ky) {
        if (ky >= kernel.y) break;
        int ty = p.y + pad.y - ky;
        if (ty < 0 || ty % stride != 0 || ty / stride >= inSize.y) continue;
        for (int kx = 0; kx < MAX_KERNEL; ++kx) {
            if (kx >= kernel.x) break;
            int tx = p.x + pad.x - kx;
            if (tx < 0 || tx % stride != 0 || tx / stride >= inSize.x) continue;
            int t = ky * kernel.x + kx;
            for (int j = 0; j < MAX_IN_LAYERS; ++j) {
                if (j >= inSize.z) break;
                vec4 x = texelFetch(inTensor, ivec3(tx / stride, ty / stride, j), 0);
                for (int n = 0; n < LAYERS; ++n) {
                    int b = LAYERS + ((n * taps + t) * inSize.z + j) * 4;
                    acc[n] += mat4(w[b], w[b + 1], w[b + 2], w[b + 3]) * x;
                }
            }
        }
    }
    WRITE_OUTPUTS
}
)";

// Depthwise: bias, then one vec4 per output layer and tap.
constexpr const char* kMatteDepthwise = R"(
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 acc[LAYERS];
    for (int n = 0; n < LAYERS; ++n) acc[n] = w[n];
    int taps = kernel.x * kernel.y;
    for (int ky = 0; ky < MAX_KERNEL; ++ky) {
        if (ky >= kernel.y) break;
        int iy = p.y * stride + ky - pad.y;
        if (iy < 0 || iy >= inSize.y) continue;
        for (int kx = 0; kx < MAX_KERNEL; ++kx) {
            if (kx >= kernel.x) break;
            int ix = p.x * stride + kx - pad.x;
            if (ix < 0 || ix >= inSize.x) continue;
            int t = ky * kernel.x + kx;
            for (int n = 0; n < LAYERS; ++n)
                acc[n] += w[LAYERS + n * taps + t] * texelFetch(inTensor, ivec3(ix, iy, layer0 + n), 0);
        }
    }
    WRITE_OUTPUTS
}
)";

// Element 0 copies, 1 adds, 2 multiplies; with perChannel set the other tensor is read at texel
// (0, 0), so a 1 x 1 tensor is applied to every pixel of its layer.
constexpr const char* kMatteElementwise = R"(
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 acc[LAYERS];
    for (int n = 0; n < LAYERS; ++n) {
        vec4 a = texelFetch(inTensor, ivec3(p, layer0 + n), 0);
        vec4 b = texelFetch(otherTensor, ivec3(perChannel == 1 ? ivec2(0) : p, layer0 + n), 0);
        acc[n] = element == 1 ? a + b : (element == 2 ? a * b : a);
    }
    WRITE_OUTPUTS
}
)";

// A mean in two levels: each row's mean into a 1 x height column, then the
// column's mean.
constexpr const char* kMatteMeanRows = R"(
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 acc[LAYERS];
    for (int n = 0; n < LAYERS; ++n) {
        vec4 s = vec4(0.0);
        for (int x = 0; x < MAX_MEAN_SPAN; ++x) {
            if (x >= inSize.x) break;
            s += texelFetch(inTensor, ivec3(x, p.y, layer0 + n), 0);
        }
        acc[n] = s / float(inSize.x);
    }
    WRITE_OUTPUTS
}
)";

// Reads column x = 0 of the 1 x height tensor the row pass wrote and divides by inSize.y; the loop
// stops at MAX_MEAN_SPAN rows whatever inSize.y is.
constexpr const char* kMatteMeanColumns = R"(
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 acc[LAYERS];
    for (int n = 0; n < LAYERS; ++n) {
        vec4 s = vec4(0.0);
        for (int y = 0; y < MAX_MEAN_SPAN; ++y) {
            if (y >= inSize.y) break;
            s += texelFetch(inTensor, ivec3(0, y, layer0 + n), 0);
        }
        acc[n] = s / float(inSize.y);
    }
    WRITE_OUTPUTS
}
)";

// Bilinear with half-pixel centres is what the texture unit's linear filter
// does when sampled at the output's pixel centres.
constexpr const char* kMatteResize = R"(
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec2 uv = (vec2(p) + 0.5) / vec2(outSize);
    vec4 acc[LAYERS];
    for (int n = 0; n < LAYERS; ++n) acc[n] = texture(inTensor, vec3(uv, float(layer0 + n)));
    WRITE_OUTPUTS
}
)";

// The picture into the input tensor: each tensor pixel averages the picture's
// pixels under it (up to 16 x 16 of them, evenly spread over larger ones),
// colour unpremultiplied; the tensor's row 0 is the picture's top row.
constexpr const char* kMatteInput = R"(
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec2 scale = vec2(sourceSize) / vec2(outSize);
    ivec2 lo = min(ivec2(vec2(p) * scale), sourceSize - 1);
    ivec2 hi = max(lo + 1, min(ivec2(ceil((vec2(p) + 1.0) * scale)), sourceSize));
    ivec2 span = hi - lo;
    ivec2 step = max(ivec2(1), (span + 15) / 16);
    vec3 sum = vec3(0.0);
    float count = 0.0;
    for (int y = 0; y < 16; ++y) {
        int sy = lo.y + y * step.y;
        if (sy >= hi.y) break;
        for (int x = 0; x < 16; ++x) {
            int sx = lo.x + x * step.x;
            if (sx >= hi.x) break;
            vec4 c = texelFetch(sourcePicture, ivec2(sx, sourceSize.y - 1 - sy), 0);
            vec3 rgb = c.a > 0.0 ? c.rgb / c.a : c.rgb;
            // Comparisons with NaN fail, so a value that is not a number reads as 0.
            rgb = vec3(rgb.r >= 0.0 ? min(rgb.r, 1.0) : 0.0, rgb.g >= 0.0 ? min(rgb.g, 1.0) : 0.0,
                       rgb.b >= 0.0 ? min(rgb.b, 1.0) : 0.0);
            sum += rgb;
            count += 1.0;
        }
    }
    o[0] = vec4(sum / max(count, 1.0), 0.0);
}
)";

// Engine passes overwrite their targets: the host's blending, depth,
// stencil, scissor and culling are switched off for the scope and restored
// (with the colour mask and viewport), and so is the weights' uniform-buffer
// point.
class ScopedRasterState
{
public:
    // The draw-state member is built before this body runs, so the host's raster state is saved
    // and switched off first; the body then records what is bound at the weights' indexed point.
    ScopedRasterState()
    {
        // A whole-buffer binding reports size 0, which the destructor uses to choose between range
        // and base.
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, kWeightBinding, &uboName_);
        glGetInteger64i_v(GL_UNIFORM_BUFFER_START, kWeightBinding, &uboStart_);
        glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, kWeightBinding, &uboSize_);
    }
    // Runs before the draw-state member is destroyed, so the indexed uniform point comes back
    // first and the raster state last.
    ~ScopedRasterState()
    {
        // Binding a range also binds the generic point; the caller's guard
        // on GL_UNIFORM_BUFFER restores that one after this.
        if (uboName_ != 0 && uboSize_ > 0)
            glBindBufferRange(GL_UNIFORM_BUFFER, kWeightBinding, static_cast<GLuint>(uboName_),
                              static_cast<GLintptr>(uboStart_), static_cast<GLsizeiptr>(uboSize_));
        else
            glBindBufferBase(GL_UNIFORM_BUFFER, kWeightBinding, static_cast<GLuint>(uboName_));
    }
    // Not copyable, so the saved state is restored exactly once.
    ScopedRasterState(const ScopedRasterState&) = delete;
    ScopedRasterState& operator=(const ScopedRasterState&) = delete;

private:
    // The only member with its own guard; members are destroyed after the destructor body, which
    // fixes the order of the two restores.
    ffglex::ScopedDrawState drawState_;
    GLint uboName_ = 0;
    GLint64 uboStart_ = 0, uboSize_ = 0;
};

// The texture units the passes bind: each unit's previous 2D and 2D-array
// bindings and the active unit come back at the end of the scope.
struct ScopedUnits
{
    // Count 4 covers units 0 to 3, kUnitIn0 through kUnitSource, the units DrawPasses binds.
    ffglex::ScopedUnitTextures units{int(kUnitSource + 1)};
};

} // namespace

// Returns the index of a program for this kind and layer count, reusing a cached one when both
// match, so passes of the same shape share one program; returns -1 and sets error when a new one
// fails to build.
int GLNetwork::ProgramFor(PassKind kind, int layers, std::string* error)
{
    for (size_t i = 0; i < programs_.size(); ++i)
        if (programs_[i].kind == kind && programs_[i].layers == layers) return static_cast<int>(i);
    // Any kind not named here gets the input-picture body.
    const char* body = kind == PassKind::Conv            ? kMatteConv
                       : kind == PassKind::TransposeConv ? kMatteTransposeConv
                       : kind == PassKind::Depthwise     ? kMatteDepthwise
                       : kind == PassKind::Elementwise   ? kMatteElementwise
                       : kind == PassKind::MeanRows      ? kMatteMeanRows
                       : kind == PassKind::MeanColumns   ? kMatteMeanColumns
                       : kind == PassKind::Resize        ? kMatteResize
                                                         : kMatteInput;
    // A define ends at the newline, so all writes go on one line; for layers 2 this is "o[0] =
    // finish(acc[0], 0, p); o[1] = finish(acc[1], 1, p); ". The input body writes o[0] itself and
    // does not use it.
    std::string writes;
    for (int n = 0; n < layers; ++n)
        writes += "o[" + std::to_string(n) + "] = finish(acc[" + std::to_string(n) + "], " +
                  std::to_string(n) + ", p); ";
    // The defines must come before the common text, which sizes the weight block and output array
    // from WEIGHT_VEC4 and LAYERS, and after the version line, which must be first.
    std::string text = "#version 410 core\n#define LAYERS " + std::to_string(layers) +
                       "\n#define WEIGHT_VEC4 " + std::to_string(kWeightVec4) +
                       "\n#define MAX_KERNEL " + std::to_string(kMaxKernel) +
                       "\n#define MAX_IN_LAYERS " + std::to_string(kMaxInLayers) +
                       "\n#define MAX_MEAN_SPAN " + std::to_string(kMaxMeanSpan) +
                       "\n#define WRITE_OUTPUTS " + writes + "\n" + kMatteCommon + body;
    Program p;
    p.kind = kind;
    p.layers = layers;
    // On failure nothing is cached, so a later call tries the build again.
    if (!p.program.Build(kMatteVertex, text.c_str()))
    {
        if (error) *error = "a matte pass program did not build";
        return -1;
    }
    const GLuint name = p.program.ProgramName();
    // A uniform a body does not use may be removed by the compiler and report -1; glUniform calls
    // with location -1 are ignored by GL, so DrawPasses sets every uniform on every pass.
    p.uInSize = glGetUniformLocation(name, "inSize");
    p.uOutSize = glGetUniformLocation(name, "outSize");
    p.uLayer0 = glGetUniformLocation(name, "layer0");
    p.uKernel = glGetUniformLocation(name, "kernel");
    p.uStride = glGetUniformLocation(name, "stride");
    p.uPad = glGetUniformLocation(name, "pad");
    p.uAct1 = glGetUniformLocation(name, "act1");
    p.uAct2 = glGetUniformLocation(name, "act2");
    p.uResidual = glGetUniformLocation(name, "residual");
    p.uElement = glGetUniformLocation(name, "element");
    p.uPerChannel = glGetUniformLocation(name, "perChannel");
    p.uSrcSize = glGetUniformLocation(name, "sourceSize");
    p.uScaled = glGetUniformLocation(name, "scaled");
    p.uColumnMean = glGetUniformLocation(name, "columnMean");
    // Program state, the same for every holder of the shared program.
    {
        // Sampler units and the block binding are program state, so they are set once here rather
        // than per draw; the guard restores the host's program.
        ffglex::ScopedShaderBinding use(name);
        const GLint units[] = {GLint(kUnitIn0), GLint(kUnitIn1), GLint(kUnitResidual),
                               GLint(kUnitSource)};
        const char* names[] = {"inTensor", "otherTensor", "residualTensor", "sourcePicture"};
        // Samplers a body does not use return -1 and are skipped.
        for (int i = 0; i < 4; ++i)
        {
            const GLint loc = glGetUniformLocation(name, names[i]);
            if (loc >= 0) glUniform1i(loc, units[i]);
        }
        // Ties MatteWeights to kWeightBinding, the point where DrawPasses binds each pass's weight
        // range.
        const GLuint block = glGetUniformBlockIndex(name, "MatteWeights");
        if (block != GL_INVALID_INDEX) glUniformBlockBinding(name, block, kWeightBinding);
    }
    // Pushed only after every location is known; the new entry is the last, so its index is size -
    // 1.
    programs_.push_back(std::move(p));
    return static_cast<int>(programs_.size()) - 1;
}

// Builds all GPU objects for net; each failure path calls Release, so a false return leaves
// nothing allocated and ready_ false. It starts with Release, so calling Init again frees the
// previous network first.
bool GLNetwork::Init(const NetworkView& net, std::string* error)
{
    Release();
    net_ = net;
    // Used if the query leaves the value untouched; the planner gets the real alignment because
    // glBindBufferRange needs offsets that are multiples of it.
    GLint align = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    if (!PlanPasses(net_, align, &plan_, error))
    {
        Release();
        return false;
    }
    passes_.resize(plan_.passes.size());
    for (size_t k = 0; k < plan_.passes.size(); ++k)
    {
        const PlannedPass& p = plan_.passes[k];
        // May add to programs_; the pass stores only the index.
        if ((passes_[k].program = ProgramFor(p.kind, p.layers, error)) < 0)
        {
            Release();
            return false;
        }
    }

    // Starts at 0 so Release skips entries not yet generated if a later step fails.
    textures_.assign(plan_.tensors.size(), 0);
    ffglex::ScopedTextureBinding keepArray(GL_TEXTURE_2D_ARRAY, 0);
    // A null data pointer is an offset into a host's bound unpack buffer.
    ffglex::ScopedPixelStore pixelStore(4);
    for (size_t i = 0; i < plan_.tensors.size(); ++i)
    {
        const PlannedTensor& t = plan_.tensors[i];
        glGenTextures(1, &textures_[i]);
        glBindTexture(GL_TEXTURE_2D_ARRAY, textures_[i]);
        // One layer holds four channels; half tensors use 16-bit floats. No data is given, so the
        // contents start undefined until the clears below.
        glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, t.half ? GL_RGBA16F : GL_RGBA32F, t.w, t.h, t.layers,
                     0, GL_RGBA, GL_FLOAT, nullptr);
        // Linear for the resizes' reads; every other pass fetches texels.
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // With only level 0 the texture is complete under the linear minifying filter, which would
        // otherwise expect mipmaps.
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
    }
    pixelStore.EndScope();
    // Channels past a tensor's count must read 0: they meet zero weights, but
    // a NaN left in fresh memory would not stay 0 times 0.
    {
        ffglex::ScopedFBOBinding keepFbo(0, ffglex::ScopedFBOBinding::RestorePrevious);
        // Made before the raster guard, so it ends after it: that guard puts
        // the weights' indexed point back, which moves the generic one too.
        ffglex::ScopedUBOBinding keepUbo(0);
        // A scratch framebuffer that attaches each layer of each tensor in turn; a tensor of 3
        // layers takes three clears.
        GLuint clearFbo = 0;
        glGenFramebuffers(1, &clearFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, clearFbo);
        // Keeps the host's scissor, masks and blending from limiting the clears.
        ScopedRasterState raster;
        const GLfloat zero[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < plan_.tensors.size(); ++i)
            for (int l = 0; l < plan_.tensors[i].layers; ++l)
            {
                glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textures_[i], 0, l);
                const GLenum buf = GL_COLOR_ATTACHMENT0;
                glDrawBuffers(1, &buf);
                glClearBufferfv(GL_COLOR, 0, zero);
            }
        // Deleted while bound, so GL falls back to framebuffer 0 before keepFbo restores the
        // host's binding.
        glDeleteFramebuffers(1, &clearFbo);
    }
    {
        ffglex::ScopedUBOBinding keepUbo(0);
        glGenBuffers(1, &ubo_);
        glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
        // The size is weights.size() * 4 bytes, one 4-byte float per element.
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(plan_.weights.size() * 4),
                     plan_.weights.data(), GL_STATIC_DRAW);
        // The plan's copy is freed once the buffer holds it; plan_.weights is empty from here on.
        plan_.weights.clear();
        plan_.weights.shrink_to_fit();
    }
    {
        // One framebuffer per pass: attachment n is layer layer0 + n of the output tensor and is
        // drawn by o[n], since o starts at location 0.
        ffglex::ScopedFBOBinding keepFbo(0, ffglex::ScopedFBOBinding::RestorePrevious);
        for (size_t k = 0; k < plan_.passes.size(); ++k)
        {
            const PlannedPass& p = plan_.passes[k];
            glGenFramebuffers(1, &passes_[k].fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, passes_[k].fbo);
            // Holds kMaxLayersPerDraw entries, so a planned pass's layer count must not exceed it.
            GLenum bufs[kMaxLayersPerDraw];
            for (int n = 0; n < p.layers; ++n)
            {
                glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + n,
                                          textures_[p.out], 0, p.layer0 + n);
                bufs[n] = GL_COLOR_ATTACHMENT0 + n;
            }
            glDrawBuffers(p.layers, bufs);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            {
                if (error) *error = "a matte pass target is not complete";
                Release();
                return false;
            }
        }
    }
    // Empty; the vertex shader builds its triangle from gl_VertexID, and core-profile drawing
    // needs some vertex array bound.
    glGenVertexArrays(1, &vao_);
    // Ready only when both the weight buffer and the vertex array got nonzero names.
    ready_ = ubo_ != 0 && vao_ != 0;
    if (!ready_)
    {
        if (error) *error = "GL gave no names for the matte passes";
        Release();
    }
    return ready_;
}

void GLNetwork::Release()
{
    // When deletes are not allowed, names are dropped without deleting them; program releases and
    // the resets below happen either way.
    const bool mayDelete = ffglex::GLDeletesAllowed();
    for (GLuint& t : textures_)
        if (t && mayDelete) glDeleteTextures(1, &t);
    for (Pass& p : passes_)
        if (p.fbo && mayDelete) glDeleteFramebuffers(1, &p.fbo);
    if (ubo_ && mayDelete) glDeleteBuffers(1, &ubo_);
    if (vao_ && mayDelete) glDeleteVertexArrays(1, &vao_);
    for (Program& p : programs_) p.program.Release();
    // Everything is reset to the empty state, so a second call does nothing more.
    plan_ = PassPlan();
    textures_.clear();
    passes_.clear();
    programs_.clear();
    ubo_ = 0;
    vao_ = 0;
    ready_ = false;
}

// The network's output tensor; 0 until Init succeeds. The texture belongs to this object and lasts
// until Release or the next Init.
GLuint GLNetwork::OutputTexture() const
{
    return ready_ ? textures_[net_.output] : 0;
}

// Runs every pass, starting with the input pass that reads source, a width x height 2D texture; a
// zero source or a non-positive size draws nothing.
void GLNetwork::Run(GLuint source, int width, int height)
{
    if (!ready_ || !source || width <= 0 || height <= 0) return;
    DrawPasses(source, width, height);
}

// Passes 0 as source, so drawing starts at the second pass and whatever UploadTensor put in the
// tensors stands in for the input pass's result.
void GLNetwork::RunPasses()
{
    if (ready_) DrawPasses(0, 0, 0);
}

// The guards are destroyed in reverse order, so the raster guard restores the indexed weight point
// before keepUbo restores the generic one. keepVao and keepUbo bind this network's objects for the
// whole loop.
void GLNetwork::DrawPasses(GLuint source, int width, int height)
{
    ffglex::ScopedFBOBinding keepFbo(0, ffglex::ScopedFBOBinding::RestorePrevious);
    ffglex::ScopedShaderBinding keepProgram(0);
    ffglex::ScopedVAOBinding keepVao(vao_);
    ffglex::ScopedUBOBinding keepUbo(ubo_);
    ScopedRasterState raster;
    ScopedUnits keepUnits;

    // Pass 0 is drawn only when there is a source picture.
    for (size_t k = source ? 0 : 1; k < plan_.passes.size(); ++k)
    {
        const PlannedPass& p = plan_.passes[k];
        const Program& prog = programs_[passes_[k].program];
        const PlannedTensor& out = plan_.tensors[p.out];
        glUseProgram(prog.program.ProgramName());
        // The input pass samples a plain 2D texture on its own unit and needs only the picture's
        // size; other passes bind array textures.
        if (p.kind == PassKind::Input)
        {
            glActiveTexture(GL_TEXTURE0 + kUnitSource);
            glBindTexture(GL_TEXTURE_2D, source);
            glUniform2i(prog.uSrcSize, width, height);
        }
        else
        {
            const PlannedTensor& in = plan_.tensors[p.in0];
            glActiveTexture(GL_TEXTURE0 + kUnitIn0);
            glBindTexture(GL_TEXTURE_2D_ARRAY, textures_[p.in0]);
            glActiveTexture(GL_TEXTURE0 + kUnitIn1);
            // A missing second input or residual leaves its unit bound to 0; the uniforms below
            // tell the shader not to read it.
            glBindTexture(GL_TEXTURE_2D_ARRAY, p.in1 >= 0 ? textures_[p.in1] : 0);
            glActiveTexture(GL_TEXTURE0 + kUnitResidual);
            glBindTexture(GL_TEXTURE_2D_ARRAY, p.residual >= 0 ? textures_[p.residual] : 0);
            glUniform3i(prog.uInSize, in.w, in.h, in.layers);
            glUniform1i(prog.uLayer0, p.layer0);
            glUniform2i(prog.uKernel, p.kw, p.kh);
            glUniform1i(prog.uStride, p.stride);
            glUniform2i(prog.uPad, p.padLeft, p.padTop);
            glUniform1i(prog.uAct1, p.act1);
            glUniform1i(prog.uAct2, p.act2);
            glUniform1i(prog.uResidual, p.residual >= 0 ? 1 : 0);
            glUniform1i(prog.uElement, p.element);
            glUniform1i(prog.uPerChannel, p.perChannel);
            glUniform1i(prog.uScaled, p.scaled);
            glUniform1i(prog.uColumnMean, p.columnMean);
        }
        glUniform2i(prog.uOutSize, out.w, out.h);
        // A negative offset means the pass has no weights and the previous range stays bound. The
        // range is kWeightVec4 * 16 bytes, kWeightVec4 vec4s of 16 bytes each, the size of the
        // shader's weight array.
        if (p.weightOffset >= 0)
            glBindBufferRange(GL_UNIFORM_BUFFER, kWeightBinding, ubo_,
                              static_cast<GLintptr>(p.weightOffset), kWeightVec4 * 16);
        glBindFramebuffer(GL_FRAMEBUFFER, passes_[k].fbo);
        // Vertex ids 0, 1, 2 give clip points (-1, -1), (3, -1) and (-1, 3), a triangle covering
        // the viewport, so each output texel gets one fragment.
        glViewport(0, 0, out.w, out.h);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
}

// Loads tensor id from data laid out as h * w pixels with c floats each, channel fastest. Layer l
// takes channels 4l to 4l + 3 and zeros past c: with c 6, layer 1 holds channels 4 and 5, then two
// zeros. Does nothing when not ready or id is out of range.
void GLNetwork::UploadTensor(int id, const float* data)
{
    if (!ready_ || id < 0 || id >= net_.tensorCount) return;
    const Shape& s = net_.tensors[id];
    const PlannedTensor& t = plan_.tensors[id];
    std::vector<float> layer(static_cast<size_t>(t.w) * t.h * 4);
    ffglex::ScopedTextureBinding keep(GL_TEXTURE_2D_ARRAY, textures_[id]);
    ffglex::ScopedPixelStore pixelStore(4);
    for (int l = 0; l < t.layers; ++l)
    {
        for (int p = 0; p < s.h * s.w; ++p)
            for (int c = 0; c < 4; ++c)
            {
                const int ch = l * 4 + c;
                layer[p * 4 + c] = ch < s.c ? data[p * s.c + ch] : 0.0f;
            }
        // One array layer per call, from the same w * h * 4 staging buffer.
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, l, t.w, t.h, 1, GL_RGBA, GL_FLOAT,
                        layer.data());
    }
}

// Reverses UploadTensor's packing: reads every layer, then channel ch of pixel p comes from layer
// ch / 4, component ch % 4, so channel 5 of pixel 2 is layer 1, component 1. Returns an empty
// vector when not ready or id is out of range.
std::vector<float> GLNetwork::ReadTensor(int id) const
{
    std::vector<float> out;
    if (!ready_ || id < 0 || id >= net_.tensorCount) return out;
    const Shape& s = net_.tensors[id];
    const PlannedTensor& t = plan_.tensors[id];
    std::vector<float> all(static_cast<size_t>(t.w) * t.h * t.layers * 4);
    ffglex::ScopedTextureBinding keep(GL_TEXTURE_2D_ARRAY, textures_[id]);
    {
        ffglex::ScopedPixelStore pixelStore(4);
        glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_FLOAT, all.data());
    }
    // Padding channels past c are dropped, so the result has exactly s.Count() floats.
    out.resize(s.Count());
    for (int p = 0; p < s.h * s.w; ++p)
        for (int ch = 0; ch < s.c; ++ch)
            out[p * s.c + ch] = all[(static_cast<size_t>(ch / 4) * t.w * t.h + p) * 4 + ch % 4];
    return out;
}

} // namespace nuvmatte
