#pragma once
// The brand logo on the GPU: finding the logo file, the process-wide cache of
// logo textures shared by instances, and the per-instance rule of when to look
// at the file again.
//
// Who calls: the brand layer, on the render thread with its GL context
// current (every call here may make or delete GL textures). Instances in
// other contexts may call at the same time from other threads: the cache's one
// mutex guards its list and the reference counts, and is never held while
// another lock is taken or a file is decoded.
//
// Ownership: each texture belongs to the context record (gl/ContextRecord.h)
// current when it was made and is only ever handed out under that record.
// The last reference deletes it when the record MayDelete(), else forgets
// it; when the record ends with its context gone, held textures forget their
// names.

#include "gl/ContextRecord.h"

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nuv::brand
{

// One texture of the cache: a logo file version uploaded in one GL context.
struct LogoTexture
{
    std::shared_ptr<ffglex::ContextRecord> record; // the GL context it was made in
    std::string path;                              // the file as found; empty when none was
    std::int64_t stamp = 0; // platform::FileStamp of that version; 0 for no file
    GLuint texture = 0;     // RGBA8, premultiplied, full mip chain
    std::uint32_t texelHeight = 1;
    float aspect = 1.0f; // decoded width / height, before reduction
    bool loaded = false; // false: the 1 x 1 transparent texture
    int references = 0;
};

// The file names looked for in each brand folder, in order.
const std::array<const char*, 6>& LogoFileNames();

struct LogoFile
{
    std::string path; // empty when no file was found
    std::int64_t stamp = 0;
};

// The first folder + name (folders in order, names in LogoFileNames order
// within each) that exists. Each folder ends in the platform's separator.
LogoFile FindLogoFile(const std::vector<std::string>& folders);

// Holds one reference to the cache's texture of this path and stamp in the
// current GL context, making it (reading and decoding the file outside the
// lock) when there is none. A stamp of 0, or a file that cannot be read or
// decoded, gives a 1 x 1 transparent texture with loaded false. Never null.
LogoTexture* AcquireLogo(const std::string& path, std::int64_t stamp);

// Drops one reference; the last one removes the entry and deletes its
// texture when the entry's record MayDelete() (else only forgets it). Sets
// `entry` to null. Null is ignored.
void ReleaseLogo(LogoTexture*& entry);

// Entries in the cache over all contexts; for tests.
std::size_t LogoCacheSize();

// What an instance keeps of its logo, and the rule of when to look at the
// file system: an unchanged "Logo" value is looked at again at most every 2
// seconds; a changed one at once.
class LogoHolder
{
public:
    using FolderList = std::vector<std::string> (*)();

    // Once per frame. paramValue: the raw "Logo" text (cleaned here); empty
    // searches the brand folders. now: steady time in seconds. A named file
    // that does not exist or does not decode is said once through the
    // host's log (host/HostLog.h), again only after the value changes.
    void Update(std::string_view paramValue, double now);

    // Drops the held texture and forgets the file, so the next Update loads
    // again. GL tear-down.
    void Release();

    bool Loaded() const { return loaded_; }
    float Aspect() const { return aspect_; }
    std::uint32_t TexelHeight() const { return texelHeight_; }
    GLuint Texture() const { return held_ ? held_->texture : 0; }
    const LogoTexture* Held() const { return held_; }

    // Where an empty "Logo" is searched; platform::BrandFolders by default.
    void SetFolderList(FolderList folders) { folders_ = folders; }

    // Seconds between two looks at an unchanged value.
    static constexpr double kCheckInterval = 2.0;

private:
    void ReportLogo(const std::string& named, const LogoTexture& got);

    LogoTexture* held_ = nullptr;
    bool loaded_ = false;
    float aspect_ = 1.0f;
    std::uint32_t texelHeight_ = 1;
    std::string lastParamPath_;
    std::string heldPath_;
    std::int64_t heldStamp_ = -1;
    double nextCheck_ = 0.0;
    FolderList folders_ = nullptr;
    std::string reported_; // the "Logo" value last said to be unusable
};

} // namespace nuv::brand
