#pragma once
// The stand-in host's GL side: input textures, an output target, the host GL
// state a plug-in must leave alone, and one frame sent the way a host sends it.
//
// All of it runs on the thread that has the host's context current
// (tools/host/EglContext.h) after LoadHostGL. Pixels are RGBA8, 4 bytes a
// pixel, rows bottom-first (GL order) unless topRowFirst is set (image-file
// order). Objects own their GL names and delete them in their destructors,
// so destroy them while their context is current.

#include "tools/host/FFGLRecords.h"
#include "tools/host/Instance.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace standin
{

// Loads the GL entry points for the host's own calls. Call once a context is
// current; answers false (and writes why) when GL cannot be used.
bool LoadHostGL(std::string* error = nullptr);

// An input picture as a host hands it over. The picture fills the lower-left
// width x height texels of a hardwareWidth x hardwareHeight allocation
// (Width/HardwareWidth < 1 when the allocation is larger, as many hosts do);
// the texels outside the picture are filled with `padding` (RGBA8), so a
// plug-in that reads past maxUV shows it.
class HostTexture
{
public:
    static std::unique_ptr<HostTexture>
    FromRGBA8(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
              std::uint32_t hardwareWidth = 0, std::uint32_t hardwareHeight = 0,
              bool topRowFirst = false, std::uint32_t padding = 0xFF00FFFFu);
    ~HostTexture();
    HostTexture(const HostTexture&) = delete;
    HostTexture& operator=(const HostTexture&) = delete;

    // Uploads a new picture of the same width and height into this texture,
    // as a host that plays a clip does; answers false (and changes nothing)
    // for another size, where the caller makes a new texture. Current
    // context: the one the texture was made in.
    bool Replace(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                 bool topRowFirst = false);

    std::uint32_t Name() const { return texture_; }
    // The record for code 17; points at nothing of this object.
    TextureRecord Record() const { return record_; }

private:
    HostTexture() = default;
    std::uint32_t texture_ = 0;
    TextureRecord record_{};
    std::vector<std::uint8_t> flipped_; // Replace's rows, reused frame to frame
};

// The host's output: a framebuffer with one RGBA8 texture (cleared to
// transparent black at creation). A floating-point target (RGBA32F) keeps
// what a plug-in writes unclamped, so NaN and out-of-range colour show.
class HostTarget
{
public:
    static std::unique_ptr<HostTarget> Create(std::uint32_t width, std::uint32_t height,
                                              bool floatingPoint = false);
    ~HostTarget();
    HostTarget(const HostTarget&) = delete;
    HostTarget& operator=(const HostTarget&) = delete;

    std::uint32_t FBO() const { return fbo_; }
    std::uint32_t Texture() const { return texture_; }
    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }

    // Clears to the RGBA colour (0..1).
    void Clear(float r, float g, float b, float a);
    // Reads the whole target back (waits for the GPU; tests and tools only).
    std::vector<std::uint8_t> ReadRGBA8(bool topRowFirst = false) const;
    // The whole target as floats, 4 a pixel, rows bottom-first.
    std::vector<float> ReadRGBA32F() const;
    // One pixel, x right and y up from the lower left, as 0xRRGGBBAA.
    std::uint32_t ReadPixel(std::uint32_t x, std::uint32_t y) const;

private:
    HostTarget() = default;
    std::uint32_t fbo_ = 0;
    std::uint32_t texture_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

// The GL state a host keeps across plug-in calls and expects back unchanged.
struct GLStateSnapshot
{
    std::int32_t drawFramebuffer = 0;
    std::int32_t readFramebuffer = 0;
    std::int32_t viewport[4] = {0, 0, 0, 0};
    std::int32_t program = 0;
    std::int32_t activeTexture = 0;
    std::int32_t vertexArray = 0;
    std::int32_t arrayBuffer = 0;
    std::vector<std::int32_t> texture2D; // per unit, units 0..15
    // Fixed-function switches and values: blend (enable, src/dst RGB and
    // alpha factors, equations), depth test and mask, scissor test and box,
    // face culling, colour mask, clear colour (as float bits), pixel store.
    std::int32_t blend = 0;
    std::int32_t blendFactors[4] = {0, 0, 0, 0};
    std::int32_t blendEquations[2] = {0, 0};
    std::int32_t depthTest = 0;
    std::int32_t depthMask = 0;
    std::int32_t scissorTest = 0;
    std::int32_t scissorBox[4] = {0, 0, 0, 0};
    std::int32_t cullFace = 0;
    std::int32_t colorMask[4] = {0, 0, 0, 0};
    float clearColor[4] = {0, 0, 0, 0};
    // Pixel transfer: the unpack and pack buffer bindings and every pixel
    // store setting (in ffglex::ScopedPixelStore::kSettings order).
    std::int32_t unpackBuffer = 0;
    std::int32_t packBuffer = 0;
    std::vector<std::int32_t> pixelStore;

    static GLStateSnapshot Capture();
    // Empty when equal; otherwise one line per difference.
    std::string Compare(const GLStateSnapshot& other) const;
};

// What a host that streams video through pixel buffers leaves bound between
// its calls: a small unpack buffer and a pack buffer filled with a loud
// colour, and odd values for every pixel store setting. An upload that does
// not clear them away fails or reads the host's bytes; a read-back writes into
// the host's buffer.
//
// Make one per context (it owns two buffers) and destroy it while that
// context is current; Apply binds and sets, Clear puts the plain defaults
// (no buffer, alignment 4, the rest 0) back.
class HostPixelTransfer
{
public:
    HostPixelTransfer();
    ~HostPixelTransfer();
    HostPixelTransfer(const HostPixelTransfer&) = delete;
    HostPixelTransfer& operator=(const HostPixelTransfer&) = delete;

    void Apply() const;
    static void Clear();

private:
    std::uint32_t unpack_ = 0;
    std::uint32_t pack_ = 0;
};

// Sends one frame like a host: binds target's framebuffer and sets the
// viewport (the instance's viewport unless one is given), sends code 17 with
// the inputs and HostFBO = the target's framebuffer, then restores the
// framebuffers and viewport it found. Answers the raw result of code 17.
std::uint64_t ProcessFrame(const Instance& instance, HostTarget& target,
                           std::initializer_list<const HostTexture*> inputs,
                           const ViewportRecord* viewport = nullptr);

} // namespace standin
