#pragma once
// The person network evaluated on the GPU as fragment passes (GL 4.1 core).
//
// Each tensor is a 2D texture array, four channels a layer (rows top first,
// channels past the tensor's count held at 0); one draw writes up to eight
// layers of one tensor. Weights sit in one uniform buffer, a 16 KB slice per
// draw. Which operations share a pass, how draws are split and where the
// weights sit is the plan's (PassPlan.h); this class makes it in GL.
//
// Tensors are stored in half float (RGBA16F): every sum is taken in 32-bit
// registers inside a pass, only results are stored, and on the sample no
// stored value comes near half's limit (the largest is about 42). The input
// stays RGBA32F: 8-bit colours are not exact in half, and it is one layer.
// Against the CPU network the mask then differs by under 1/255 for 99% of
// its values and by 0.05 at most (near the edge, where the logistic is
// steep), and cuts the same person: IoU of mask > 0.5 at least 0.999.
//
// Owner: one per engine instance (or test). Init, Run and Release are called
// on the host's render thread with the owner's GL context current. Programs
// come through the ProgramCache, so instances in one context share them.
// Run issues draws only: nothing waits for the GPU. Every binding and switch
// it changes is put back; it leaves no GL error of its own.

#include "gl/ShaderProgram.h"
#include "matte/OpList.h"
#include "matte/PassPlan.h"

#include <GL/glew.h>

#include <string>
#include <vector>

namespace nuvmatte
{

class GLNetwork
{
public:
    GLNetwork() = default;
    ~GLNetwork() = default; // memory only; Release frees GL objects
    GLNetwork(const GLNetwork&) = delete;
    GLNetwork& operator=(const GLNetwork&) = delete;

    // Plans the passes, builds their programs and makes the tensors, the
    // weight buffer and the framebuffers. The view's arrays must outlive
    // this object. False (with everything released) when a program fails or
    // the network exceeds what a pass evaluates; *error says why.
    bool Init(const NetworkView& net, std::string* error = nullptr);
    void Release();
    bool Ready() const { return ready_; }

    // Fills the input tensor from a picture: the 2D texture `source`, whose
    // visible part is width x height texels from its origin, premultiplied,
    // bottom row first. Each input pixel averages the picture's pixels under
    // it (unpremultiplied; a value that is not a number reads as 0), then
    // every pass runs.
    void Run(GLuint source, int width, int height);
    // Runs every pass on the input tensor as it is (filled by UploadTensor).
    void RunPasses();

    // The output tensor: a 2D array texture (half float), the mask in layer
    // 0's red.
    GLuint OutputTexture() const;
    int PassCount() const { return static_cast<int>(plan_.passes.size()); }

    // Tests: writes / reads a tensor as h x w x c floats, rows top first.
    // Reading waits for the GPU.
    void UploadTensor(int id, const float* data);
    std::vector<float> ReadTensor(int id) const;

private:
    struct Program
    {
        PassKind kind;
        int layers;
        ffglex::ShaderProgram program;
        GLint uInSize = -1, uOutSize = -1, uLayer0 = -1, uKernel = -1, uStride = -1, uPad = -1,
              uAct1 = -1, uAct2 = -1, uResidual = -1, uElement = -1, uPerChannel = -1,
              uSrcSize = -1, uScaled = -1, uColumnMean = -1;
    };
    // What GL made for plan_.passes[k]: passes_[k].
    struct Pass
    {
        int program = -1;
        GLuint fbo = 0;
    };

    int ProgramFor(PassKind kind, int layers, std::string* error);
    void DrawPasses(GLuint source, int width, int height);

    NetworkView net_;
    bool ready_ = false;
    PassPlan plan_;                // its weights dropped once they are in ubo_
    std::vector<GLuint> textures_; // one per plan_.tensors
    std::vector<Pass> passes_;
    std::vector<Program> programs_;
    GLuint ubo_ = 0;
    GLuint vao_ = 0;
};

} // namespace nuvmatte
