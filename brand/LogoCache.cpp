#include "brand/LogoCache.h"

#include "brand/LogoPicture.h"
#include "gl/ContextRecord.h"
#include "gl/KnownState.h"
#include "gl/ScopedPixelStore.h"
#include "gl/ScopedSamplerActivation.h"
#include "gl/ScopedTextureBinding.h"
#include "host/HostLog.h"
#include "platform/BrandFolders.h"
#include "platform/FileAccess.h"
#include "platform/FileStamp.h"

#include <algorithm>
#include <list>
#include <mutex>

namespace nuv::brand
{

namespace
{

// Created on first use and kept for the life of the process, so that an
// instance torn down during static destruction still finds it.
struct Cache
{
    std::mutex lock;
    std::list<LogoTexture> entries; // a list: holders keep pointers into it
};

// The record's tear-down: with the context gone, textures still held forget
// their names; entries stay until their last holder lets go.
void DropRecord(ffglex::ContextRecord& record, bool deleteGL);

Cache& TheCache()
{
    static Cache* cache = []
    {
        ffglex::ContextRecord::AddTeardownHook(&DropRecord);
        return new Cache;
    }();
    return *cache;
}

void DropRecord(ffglex::ContextRecord& record, bool deleteGL)
{
    // Every entry left is still held; in a live context its holder goes on
    // using it.
    if (deleteGL) return;
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    for (LogoTexture& entry : cache.entries)
        if (entry.record.get() == &record) entry.texture = 0;
}

// Uploads the picture (or the 1 x 1 transparent texel when it is empty) with
// its mip chain on unit 13, and leaves unit 1 active as the brand layer does.
GLuint Upload(const LogoPicture& picture)
{
    static const std::uint8_t kClear[4] = {0, 0, 0, 0};
    const bool empty = picture.width <= 0 || picture.height <= 0;
    ffglex::ActivateTextureUnit(GL_TEXTURE13);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    ffglex::BindTexture(GL_TEXTURE_2D, texture);
    {
        ffglex::ScopedPixelStore pixelStore(1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, empty ? 1 : picture.width,
                     empty ? 1 : picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     empty ? kClear : picture.rgba.data());
    }
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    ffglex::BindTexture(GL_TEXTURE_2D, 0);
    ffglex::ActivateTextureUnit(GL_TEXTURE1);
    return texture;
}

} // namespace

const std::array<const char*, 6>& LogoFileNames()
{
    static const std::array<const char*, 6> names = {"logo.png", "Logo.png",  "LOGO.png",
                                                     "logo.jpg", "logo.jpeg", "Logo.jpg"};
    return names;
}

LogoFile FindLogoFile(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders)
        for (const char* name : LogoFileNames())
        {
            std::string path = folder + name;
            if (const std::int64_t stamp = platform::FileStamp(path))
                return {std::move(path), stamp};
        }
    return {};
}

LogoTexture* AcquireLogo(const std::string& path, std::int64_t stamp)
{
    std::shared_ptr<ffglex::ContextRecord> record = ffglex::ContextRecord::Current();
    Cache& cache = TheCache();
    if (record && !record->Retired())
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        for (LogoTexture& entry : cache.entries)
            if (entry.record == record && entry.stamp == stamp && entry.path == path &&
                entry.texture)
            {
                ++entry.references;
                return &entry;
            }
    }

    LogoTexture made;
    made.record = std::move(record);
    made.path = path;
    made.stamp = stamp;
    made.references = 1;
    LogoPicture picture;
    if (stamp != 0)
    {
        std::vector<std::uint8_t> bytes;
        if (platform::ReadFileBytes(path, kMaxLogoFileBytes, bytes) == platform::ReadResult::Ok)
            DecodeLogo(bytes.data(), bytes.size(), picture);
    }
    made.texture = Upload(picture);
    if (picture.width > 0)
    {
        made.texelHeight = std::uint32_t(picture.height);
        made.aspect = picture.aspect;
        made.loaded = true;
    }

    std::lock_guard<std::mutex> guard(cache.lock);
    cache.entries.push_back(std::move(made));
    return &cache.entries.back();
}

void ReleaseLogo(LogoTexture*& entry)
{
    if (!entry) return;
    GLuint texture = 0;
    std::shared_ptr<ffglex::ContextRecord> owner;
    {
        Cache& cache = TheCache();
        std::lock_guard<std::mutex> guard(cache.lock);
        if (--entry->references <= 0)
        {
            texture = entry->texture;
            owner = std::move(entry->record);
            cache.entries.remove_if([&](const LogoTexture& e) { return &e == entry; });
        }
    }
    if (texture && owner && owner->MayDelete()) glDeleteTextures(1, &texture);
    ffglex::ForgetKnownState(); // a deleted object bound anywhere is unbound
    entry = nullptr;
}

std::size_t LogoCacheSize()
{
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return cache.entries.size();
}

void LogoHolder::Update(std::string_view paramValue, double now)
{
    std::string path = CleanFilePath(paramValue);
    if (path == lastParamPath_ && held_ && now < nextCheck_) return;
    lastParamPath_ = path;
    nextCheck_ = now + kCheckInterval;

    LogoFile file;
    if (!path.empty())
        file = {path, platform::FileStamp(path)};
    else
        file = FindLogoFile(folders_ ? folders_() : platform::BrandFolders());

    if (held_ && file.path == heldPath_ && file.stamp == heldStamp_) return;
    heldPath_ = file.path;
    heldStamp_ = file.stamp;
    ReleaseLogo(held_);
    held_ = AcquireLogo(file.path, file.stamp);
    ReportLogo(path, *held_);
    loaded_ = held_->loaded;
    aspect_ = held_->aspect;
    texelHeight_ = held_->texelHeight;
}

void LogoHolder::ReportLogo(const std::string& named, const LogoTexture& got)
{
    // A named file that is not there, or not a picture, is said once per
    // value: the check every two seconds must not fill the host's log.
    if (named.empty() || got.loaded)
    {
        reported_.clear();
        return;
    }
    if (named == reported_) return;
    reported_ = named;
    // A pasted-in text can be kilobytes long; the log line stays readable.
    constexpr std::size_t kShown = 200;
    const std::string shown = named.size() > kShown ? named.substr(0, kShown) + "..." : named;
    nuvhost::LogToHost(got.stamp == 0
                           ? "the Logo file \"" + shown + "\" does not exist; no logo is drawn"
                           : "the Logo file \"" + shown +
                                 "\" cannot be read as a picture; no logo is drawn");
}

void LogoHolder::Release()
{
    ReleaseLogo(held_);
    loaded_ = false;
    heldPath_.clear();
    heldStamp_ = -1;
    nextCheck_ = 0.0;
}

} // namespace nuv::brand
