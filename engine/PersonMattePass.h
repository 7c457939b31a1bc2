#pragma once
// "Person (auto)": the input keyed by the person network at the start of the
// frame. Every call draws the call's own input times the network's mask
// (premultiplied) into a picture of the input's visible size, which the rest
// of the frame reads as its input: stabilisation, the person field, the
// effect. The network (matte/GLNetwork.h) runs on the call's input, except
// that a call that looks like the previous one (same picture name and size
// at the same host time) reuses the mask of the call before it when that call
// ran the network: the mask is at most one call old. Between the network and
// the keying, the mask is brought to the picture's size with its edges on the
// picture's and steadied over calls (matte/GuidedUpsample.h), on every call.
//
// Owner: the frame pipeline. Apply and Release on the host's render thread
// with the instance's GL context current. The network and the keying
// program are built at GL creation when the option is chosen already, else
// on the first frame that asks for them (programs shared
// within the context through the ProgramCache); a failure to build is kept
// until Release and the frame then goes on with the input unkeyed.

#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"
#include "gl/TextureInfo.h"
#include "matte/GLNetwork.h"
#include "matte/GuidedUpsample.h"

namespace nuvfx
{

extern const char* const kPersonKeyFS;

class PersonMattePass
{
public:
    // The picture the frame reads from here on: the keyed input, or `input`
    // itself when the matte cannot run. The reference stays valid until the
    // next Apply or Release.
    const ffglex::TextureInfo& Apply(const ffglex::ScreenQuad& quad,
                                     const ffglex::TextureInfo& input, double hostTime);
    // Builds the network and the keying program now (GL creation with the
    // option already chosen), so their pause comes at load time. False when
    // they cannot be built; frames then go on unkeyed.
    bool Prepare();
    void Release();

    // Off: the mask is the network's own, stretched to the picture (tests
    // and the quality benchmark compare with it). On by default.
    void SetGuided(bool on) { guided_ = on; }

    bool Failed() const { return failed_; }
    int NetworkRuns() const { return runs_; }                   // tests: how often the network ran
    GLuint MaskTexture() const { return net_.OutputTexture(); } // the network's own
    nuvmatte::GuidedUpsample& Guided() { return guide_; }       // tests, benchmarks: settings

private:
    nuvmatte::GLNetwork net_;
    nuvmatte::GuidedUpsample guide_; // the mask's edges moved onto the picture's
    ffglex::ShaderProgram key_, keyGuided_;
    ffglex::FrameBuffer keyed_;
    ffglex::TextureInfo keyedInfo_;
    bool failed_ = false;
    bool guided_ = true;
    int runs_ = 0;
    // What the last network run read: a call with the same picture at the
    // same host time is the same frame.
    GLuint lastHandle_ = 0;
    uint32_t lastW_ = 0, lastH_ = 0;
    double lastTime_ = -1.0;
    bool ranLast_ = false; // the previous call ran the network
};

} // namespace nuvfx
