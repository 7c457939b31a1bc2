/*
 * Does the host-side GL work around a plug-in call: input textures built from RGBA8 bytes, render
 * targets with readback, a snapshot of the GL state a plug-in could disturb, deliberately odd
 * pixel-transfer state, and ProcessFrame, which packs inputs into a ProcessRecord and calls the
 * instance. Helpers that bind or change state save and restore it with small RAII holders
 * (KeepTexture2D, KeepFramebuffers, ffglex::ScopedPixelStore), so the helpers themselves show up
 * in no GLStateSnapshot comparison. Every call needs the host's context current, and LoadHostGL
 * must have loaded the entry points first.
 */
#include "tools/host/HostGL.h"

#include "gl/ScopedPixelStore.h"
#include "platform/GLLoader.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace standin
{
namespace
{

// Into *flipped, whose storage is reused once it is large enough.
void FlipRowsInto(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                  std::vector<std::uint8_t>* flipped)
{
    // Output row y is input row height-1-y; with height 3, for example, rows 0, 1 and 2 come from
    // 2, 1 and 0. resize keeps the vector's capacity, so a buffer reused at the same size is not
    // reallocated.
    const std::size_t stride = std::size_t(width) * 4;
    flipped->resize(stride * height);
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(flipped->data() + stride * y, pixels + stride * (height - 1 - y), stride);
}

std::vector<std::uint8_t> FlipRows(const std::uint8_t* pixels, std::uint32_t width,
                                   std::uint32_t height)
{
    std::vector<std::uint8_t> flipped;
    FlipRowsInto(pixels, width, height, &flipped);
    return flipped;
}

// Host-side bindings are restored by hand: the stand-in must not disturb the
// state it later checks.
struct KeepTexture2D
{
    GLint previous = 0;
    // Saves the binding of whichever unit is active, so the active unit must not change between
    // construction and destruction.
    KeepTexture2D() { glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous); }
    ~KeepTexture2D() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous)); }
};

struct KeepFramebuffers
{
    GLint draw = 0;
    GLint read = 0;
    KeepFramebuffers()
    {
        // The draw and read bindings are saved separately because binding GL_FRAMEBUFFER in
        // between overwrites both.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    }
    ~KeepFramebuffers()
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    }
};

} // namespace

bool LoadHostGL(std::string* error)
{
    if (platform::LoadGLEntryPoints()) return true;
    if (error) *error = "the GL entry points could not be loaded (is a GL context current?)";
    return false;
}

// ---- HostTexture ---------------------------------------------------------------

std::unique_ptr<HostTexture> HostTexture::FromRGBA8(const std::uint8_t* pixels, std::uint32_t width,
                                                    std::uint32_t height,
                                                    std::uint32_t hardwareWidth,
                                                    std::uint32_t hardwareHeight, bool topRowFirst,
                                                    std::uint32_t padding)
{
    // Null pixels or an empty size give no texture, and a hardware size smaller than the image is
    // raised to it; for example, a 3×2 image with a 2×2 hardware size becomes 3×2.
    if (!pixels || width == 0 || height == 0) return nullptr;
    hardwareWidth = std::max(hardwareWidth, width);
    hardwareHeight = std::max(hardwareHeight, height);

    KeepTexture2D keep;
    ffglex::ScopedPixelStore pixelStore(1);

    std::unique_ptr<HostTexture> texture(new HostTexture());
    glGenTextures(1, &texture->texture_);
    glBindTexture(GL_TEXTURE_2D, texture->texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // padding is read as 0xRRGGBBAA, so 0xFF0000FF gives the bytes 255, 0, 0, 255: opaque red.
    const std::uint8_t pad[4] = {std::uint8_t(padding >> 24), std::uint8_t(padding >> 16),
                                 std::uint8_t(padding >> 8), std::uint8_t(padding)};
    // The whole hardware area is filled with the padding colour first, so every texel outside
    // width×height keeps that colour once Replace writes the image into the lower-left corner.
    std::vector<std::uint8_t> fill(std::size_t(hardwareWidth) * hardwareHeight * 4);
    for (std::size_t i = 0; i < fill.size(); i += 4) std::memcpy(&fill[i], pad, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(hardwareWidth), GLsizei(hardwareHeight), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, fill.data());
    // record_ is set before Replace because Replace checks the image size against it.
    texture->record_ = {width, height, hardwareWidth, hardwareHeight, texture->texture_};
    // This call cannot fail: pixels is non-null and the size matches the record just set.
    texture->Replace(pixels, width, height, topRowFirst);
    return texture;
}

bool HostTexture::Replace(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                          bool topRowFirst)
{
    // Only an image of the creation size is accepted, and a texture with name 0 never takes one.
    if (!pixels || !texture_ || width != record_.width || height != record_.height) return false;
    KeepTexture2D keep;
    ffglex::ScopedPixelStore pixelStore(1);
    if (topRowFirst)
    {
        // Flips into the member buffer, so repeated top-first uploads of one size reuse a single
        // allocation; the texture itself stores rows bottom-first.
        FlipRowsInto(pixels, width, height, &flipped_);
        pixels = flipped_.data();
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGBA,
                    GL_UNSIGNED_BYTE, pixels);
    return true;
}

HostTexture::~HostTexture()
{
    if (texture_) glDeleteTextures(1, &texture_);
}

// ---- HostTarget ------------------------------------------------------------------

std::unique_ptr<HostTarget> HostTarget::Create(std::uint32_t width, std::uint32_t height,
                                               bool floatingPoint)
{
    if (width == 0 || height == 0) return nullptr;
    KeepTexture2D keepTexture;
    KeepFramebuffers keepFramebuffers;
    ffglex::ScopedPixelStore pixelStore;

    std::unique_ptr<HostTarget> target(new HostTarget());
    target->width_ = width;
    target->height_ = height;
    glGenTextures(1, &target->texture_);
    glBindTexture(GL_TEXTURE_2D, target->texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Storage is allocated without data; the Clear below sets every texel to 0.
    glTexImage2D(GL_TEXTURE_2D, 0, floatingPoint ? GL_RGBA32F : GL_RGBA8, GLsizei(width),
                 GLsizei(height), 0, GL_RGBA, floatingPoint ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &target->fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, target->fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->texture_,
                           0);
    // An incomplete framebuffer gives null: target's destructor then deletes the texture and
    // framebuffer made so far, and the keepers restore the bindings.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return nullptr;
    target->Clear(0.0f, 0.0f, 0.0f, 0.0f);
    return target;
}

HostTarget::~HostTarget()
{
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (texture_) glDeleteTextures(1, &texture_);
}

void HostTarget::Clear(float r, float g, float b, float a)
{
    KeepFramebuffers keep;
    // The clear colour is global state, so it is read before the clear and written back after it;
    // the framebuffer binding is restored by keep.
    GLfloat previous[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(previous[0], previous[1], previous[2], previous[3]);
}

std::vector<std::uint8_t> HostTarget::ReadRGBA8(bool topRowFirst) const
{
    KeepFramebuffers keep;
    ffglex::ScopedPixelStore pixelStore(1);
    // width × height × 4 bytes; 2×2, for example, gives 16.
    std::vector<std::uint8_t> pixels(std::size_t(width_) * height_ * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glReadPixels(0, 0, GLsizei(width_), GLsizei(height_), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // glReadPixels writes the bottom row first, so a top-first result is flipped into a new
    // vector.
    if (topRowFirst) return FlipRows(pixels.data(), width_, height_);
    return pixels;
}

std::vector<float> HostTarget::ReadRGBA32F() const
{
    KeepFramebuffers keep;
    ffglex::ScopedPixelStore pixelStore(4);
    std::vector<float> pixels(std::size_t(width_) * height_ * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glReadPixels(0, 0, GLsizei(width_), GLsizei(height_), GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

std::uint32_t HostTarget::ReadPixel(std::uint32_t x, std::uint32_t y) const
{
    KeepFramebuffers keep;
    ffglex::ScopedPixelStore pixelStore;
    std::uint8_t p[4] = {0, 0, 0, 0};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    // x and y count from the lower-left corner, as in glReadPixels.
    glReadPixels(GLint(x), GLint(y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    // The bytes are packed as 0xRRGGBBAA, the same order as FromRGBA8's padding: opaque red reads
    // as 0xFF0000FF.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

// ---- GLStateSnapshot -------------------------------------------------------------

GLStateSnapshot GLStateSnapshot::Capture()
{
    GLStateSnapshot s;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    // Only units 0..15 are captured. Each one is made active in turn to read its 2D binding, and
    // the saved unit is reactivated after the loop, so the capture leaves the active unit as it
    // found it.
    s.texture2D.resize(16);
    for (GLenum unit = 0; unit < 16; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture2D[unit]);
    }
    glActiveTexture(static_cast<GLenum>(s.activeTexture));
    s.blend = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendFactors[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &s.blendFactors[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendFactors[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendFactors[3]);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEquations[0]);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blendEquations[1]);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    GLboolean depthMask = GL_TRUE;
    // glGetBooleanv writes GLboolean, so the mask goes through a local before it is stored.
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    s.depthMask = depthMask;
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox);
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    for (int i = 0; i < 4; ++i) s.colorMask[i] = colorMask[i];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s.unpackBuffer);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &s.packBuffer);
    s.pixelStore.resize(ffglex::ScopedPixelStore::kSettingCount);
    // One value per ScopedPixelStore setting, in kSettings order, which Compare's name table
    // follows.
    for (int i = 0; i < ffglex::ScopedPixelStore::kSettingCount; ++i)
        glGetIntegerv(ffglex::ScopedPixelStore::kSettings[i], &s.pixelStore[std::size_t(i)]);
    return s;
}

std::string GLStateSnapshot::Compare(const GLStateSnapshot& o) const
{
    std::string diff;
    // Each difference adds a line such as "program: 3 became 0"; an empty result means every
    // compared value matched.
    auto check = [&diff](const char* what, std::int32_t mine, std::int32_t theirs)
    {
        if (mine != theirs)
            diff += std::string(what) + ": " + std::to_string(mine) + " became " +
                    std::to_string(theirs) + "\n";
    };
    check("draw framebuffer", drawFramebuffer, o.drawFramebuffer);
    check("read framebuffer", readFramebuffer, o.readFramebuffer);
    for (int i = 0; i < 4; ++i) check("viewport", viewport[i], o.viewport[i]);
    check("program", program, o.program);
    check("active texture", activeTexture, o.activeTexture);
    check("vertex array", vertexArray, o.vertexArray);
    check("array buffer", arrayBuffer, o.arrayBuffer);
    // Units are compared only as far as both snapshots reach.
    for (std::size_t unit = 0; unit < texture2D.size() && unit < o.texture2D.size(); ++unit)
        check(("2D texture of unit " + std::to_string(unit)).c_str(), texture2D[unit],
              o.texture2D[unit]);
    check("blend", blend, o.blend);
    for (int i = 0; i < 4; ++i) check("blend factor", blendFactors[i], o.blendFactors[i]);
    for (int i = 0; i < 2; ++i) check("blend equation", blendEquations[i], o.blendEquations[i]);
    check("depth test", depthTest, o.depthTest);
    check("depth mask", depthMask, o.depthMask);
    check("scissor test", scissorTest, o.scissorTest);
    for (int i = 0; i < 4; ++i) check("scissor box", scissorBox[i], o.scissorBox[i]);
    check("cull face", cullFace, o.cullFace);
    for (int i = 0; i < 4; ++i) check("colour mask", colorMask[i], o.colorMask[i]);
    // Clear colours are compared bit by bit, so 0.0 and -0.0 differ while a NaN matches an
    // identical NaN.
    for (int i = 0; i < 4; ++i)
        if (std::memcmp(&clearColor[i], &o.clearColor[i], sizeof(float)) != 0)
            diff += "clear colour: " + std::to_string(clearColor[i]) + " became " +
                    std::to_string(o.clearColor[i]) + "\n";
    check("pixel unpack buffer", unpackBuffer, o.unpackBuffer);
    check("pixel pack buffer", packBuffer, o.packBuffer);
    // The names must follow ScopedPixelStore::kSettings order, entry for entry.
    static const char* const kStoreNames[ffglex::ScopedPixelStore::kSettingCount] = {
        "unpack swap bytes", "unpack LSB first",   "unpack row length",  "unpack image height",
        "unpack skip rows",  "unpack skip pixels", "unpack skip images", "unpack alignment",
        "pack swap bytes",   "pack LSB first",     "pack row length",    "pack image height",
        "pack skip rows",    "pack skip pixels",   "pack skip images",   "pack alignment"};
    for (std::size_t i = 0; i < pixelStore.size() && i < o.pixelStore.size(); ++i)
        check(kStoreNames[i], pixelStore[i], o.pixelStore[i]);
    return diff;
}

// ---- HostPixelTransfer -------------------------------------------------------------

namespace
{

// Odd values a streaming host may leave, in ffglex::ScopedPixelStore::kSettings
// order: rows of 7 pixels, skips, alignment 8 and 2, bytes swapped.
constexpr GLint kOddPixelStore[ffglex::ScopedPixelStore::kSettingCount] = {
    GL_TRUE, GL_TRUE, 7, 5, 2, 3, 1, 8, GL_TRUE, GL_TRUE, 9, 3, 1, 2, 1, 2};

} // namespace

// Makes two 64-byte buffers, one to unpack from and one to pack into, without changing the
// caller's bindings: the previous ones are read first and rebound last.
HostPixelTransfer::HostPixelTransfer()
{
    GLint unpack = 0, pack = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack);
    // 64 bytes of opaque magenta: an upload that reads them shows it.
    std::vector<std::uint8_t> loud(64);
    for (std::size_t i = 0; i < loud.size(); i += 4)
    {
        loud[i] = 255;
        loud[i + 1] = 0;
        loud[i + 2] = 255;
        loud[i + 3] = 255;
    }
    glGenBuffers(1, &unpack_);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack_);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(loud.size()), loud.data(), GL_STREAM_DRAW);
    glGenBuffers(1, &pack_);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pack_);
    glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(loud.size()), loud.data(), GL_STREAM_READ);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpack));
}

HostPixelTransfer::~HostPixelTransfer()
{
    glDeleteBuffers(1, &pack_);
    glDeleteBuffers(1, &unpack_);
}

// Leaves the two buffers bound and the odd pixel store in place without saving what was there, so
// undoing it takes Clear or a restore by the caller.
void HostPixelTransfer::Apply() const
{
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack_);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pack_);
    for (int i = 0; i < ffglex::ScopedPixelStore::kSettingCount; ++i)
        glPixelStorei(ffglex::ScopedPixelStore::kSettings[i], kOddPixelStore[i]);
}

// Resets to GL's initial values rather than to whatever was there before Apply: no buffers bound,
// and every setting 0 except the two alignments, which start at 4.
void HostPixelTransfer::Clear()
{
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    for (int i = 0; i < ffglex::ScopedPixelStore::kSettingCount; ++i)
    {
        const GLenum setting = ffglex::ScopedPixelStore::kSettings[i];
        glPixelStorei(setting,
                      setting == GL_UNPACK_ALIGNMENT || setting == GL_PACK_ALIGNMENT ? 4 : 0);
    }
}

// ---- One frame ---------------------------------------------------------------------

std::uint64_t ProcessFrame(const Instance& instance, HostTarget& target,
                           std::initializer_list<const HostTexture*> inputs,
                           const ViewportRecord* viewport)
{
    // The framebuffer bindings are restored when keepFramebuffers goes out of scope after the
    // answer is computed; the viewport is restored by hand before returning.
    KeepFramebuffers keepFramebuffers;
    GLint previousViewport[4];
    glGetIntegerv(GL_VIEWPORT, previousViewport);

    // A viewport passed in overrides the instance's own for this frame only.
    const ViewportRecord& vp = viewport ? *viewport : instance.Viewport();
    // GL_FRAMEBUFFER binds the target as both the draw and the read framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, target.FBO());
    glViewport(GLint(vp.x), GLint(vp.y), GLsizei(vp.width), GLsizei(vp.height));

    std::vector<TextureRecord> records;
    records.reserve(inputs.size());
    // A null input still takes a slot: its record is zeroed and its pointer set to null below, so
    // inputCount counts it. For example, {a, nullptr} gives inputCount 2 with inputs[1] null.
    for (const HostTexture* input : inputs)
        records.push_back(input ? input->Record() : TextureRecord{});
    std::vector<TextureRecord*> pointers;
    for (std::size_t i = 0; i < records.size(); ++i)
        pointers.push_back(inputs.begin()[i] ? &records[i] : nullptr);

    // With no inputs, the array pointer is null rather than the empty vector's data.
    ProcessRecord record{static_cast<std::uint32_t>(pointers.size()),
                         pointers.empty() ? nullptr : pointers.data(), target.FBO()};
    // The records and the pointer array live only until this call returns, so the plug-in can read
    // them only during Process.
    const std::uint64_t answer = instance.Process(record);

    glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
    return answer;
}

} // namespace standin
