#pragma once
// The validator's frame: sends code 17 the way a strict host does and checks
// everything a host can see afterwards — the GL state it had set, GL errors
// left pending, and the colour written (finite, inside 0..1, premultiplied).
//
// Call on the thread whose context the instance lives in, with that context
// current. HostScene owns the host-side GL objects that make the host's state
// distinctive (a program, a vertex array and buffer, textures on units 0-15,
// a uniform buffer on every point, a renderbuffer); create one per context
// and destroy it while that context is current.

#include "tools/host/HostGL.h"
#include "tools/host/Instance.h"
#include "tools/validate/HostState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ffglvalidate
{

// The host's own plain program: a position at location 0, drawn magenta. The
// host scene draws with it, and the context churn check makes its programs
// from it.
extern const char* const kHostVertex;
extern const char* const kHostFragment;

class HostScene
{
public:
    HostScene();
    ~HostScene();
    HostScene(const HostScene&) = delete;
    HostScene& operator=(const HostScene&) = delete;

    // Puts the host's state in place: variant 0 is a plain host (blending,
    // depth, scissor and culling off), variant 1 a busier one (premultiplied
    // blending on, scissor on over the whole target, odd pixel store values).
    // With a pixel transfer set, Apply also leaves its buffers bound and its
    // odd pixel store values in place, as a host streaming video does; null
    // (the default) unbinds pixel buffers and applies plain values. The transfer must outlive the
    // scene's use of it.
    void Apply(int variant, const standin::HostTarget& target) const;
    void SetPixelTransfer(const standin::HostPixelTransfer* transfer) { transfer_ = transfer; }

private:
    const standin::HostPixelTransfer* transfer_ = nullptr;
    std::uint32_t program_ = 0;
    std::uint32_t vertexArray_ = 0;
    std::uint32_t buffer_ = 0;
    std::uint32_t textures_[16] = {};
    std::uint32_t arrayTexture_ = 0;
    std::uint32_t texture3D_ = 0;
    std::uint32_t uniformBuffers_[2] = {}; // the generic binding's, the points'

    std::uint32_t renderbuffer_ = 0;
};

struct FrameInput
{
    const standin::HostTexture* texture = nullptr; // null sends a texture record with handle 0
    bool noInputs = false;                         // numInputTextures = 0
    bool nullInput = false;                        // numInputTextures = 1, inputs[0] = null
};

// Sends one frame into target and checks it; problems are appended to
// *problems, each prefixed with label. Answers the raw result of code 17.
// Pixels are checked when checkPixels is set (a readback: costs time).
std::uint64_t CheckedFrame(const standin::Instance& instance, standin::HostTarget& target,
                           const HostScene& scene, int variant, const FrameInput& input,
                           bool checkPixels, const std::string& label,
                           std::vector<std::string>* problems);

// Checks the state and pending GL errors around any other call that may touch
// GL (codes 18, 19, 23): captures before, runs call, compares after.
template <class Call>
void CheckedCall(const std::string& label, std::vector<std::string>* problems, Call&& call);

// Pending GL errors, cleared; empty when there were none.
std::string TakeGLErrors();

// Checks a readback: every value finite and inside 0..1 (with a rounding
// margin), colour no larger than alpha. Empty when all is well.
std::string CheckPixelsFloat(const std::vector<float>& rgba, std::uint32_t width);
std::string CheckPixels8(const std::vector<std::uint8_t>& rgba, std::uint32_t width);

// A test picture of width x height: a gradient with a soft disc of alpha in
// the middle, premultiplied, RGBA8 bottom-first.
std::vector<std::uint8_t> TestPicture(std::uint32_t width, std::uint32_t height);

// ---- template

template <class Call>
void CheckedCall(const std::string& label, std::vector<std::string>* problems, Call&& call)
{
    TakeGLErrors();
    const HostState before = HostState::Capture();
    call();
    std::string diff = before.Compare(HostState::Capture());
    while (!diff.empty() && diff.back() == '\n') diff.pop_back();
    for (char& ch : diff)
        if (ch == '\n') ch = ';';
    if (!diff.empty()) problems->push_back(label + " changed the host's GL state: " + diff);
    const std::string errors = TakeGLErrors();
    if (!errors.empty()) problems->push_back(label + " left GL errors pending: " + errors);
}

} // namespace ffglvalidate
