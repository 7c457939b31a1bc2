#include "text/FontCache.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace nuv::text
{

namespace
{

constexpr long kMaxLoadedFontBytes = 64L * 1024 * 1024 - 1;

struct FontCacheState
{
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<LoadedFont>> fonts;
};

FontCacheState& State()
{
    static FontCacheState state;
    return state;
}

std::vector<unsigned char> ReadWholeFile(const std::string& path)
{
    std::vector<unsigned char> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size >= 1 && size <= kMaxLoadedFontBytes && std::fseek(file, 0, SEEK_SET) == 0)
    {
        bytes.resize(std::size_t(size));
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    }
    std::fclose(file);
    return bytes;
}

std::uint32_t U32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// stb_truetype trusts every offset in the file. It is handed only faces whose
// table directory and tables lie inside the bytes we have, so a truncated or
// damaged file is refused here instead of being read past its end.
bool TablesInside(const unsigned char* data, std::size_t size, std::size_t faceOffset)
{
    if (faceOffset + 12 > size) return false;
    const std::size_t tables = (std::size_t(data[faceOffset + 4]) << 8) | data[faceOffset + 5];
    if (faceOffset + 12 + 16 * tables > size) return false;
    for (std::size_t t = 0; t < tables; ++t)
    {
        const unsigned char* rec = data + faceOffset + 12 + 16 * t;
        const std::uint64_t offset = U32(rec + 8), length = U32(rec + 12);
        if (offset + length > size) return false;
    }
    return true;
}

// stb_truetype's offset lookup trusts the collection header; a face index past
// the collection's count, or a plain font asked for any face but 0, is refused
// here before it reads outside the file.
int FaceOffset(const unsigned char* data, std::size_t size, int faceIndex)
{
    if (faceIndex < 0 || size < 12) return -1;
    if (std::memcmp(data, "ttcf", 4) == 0)
    {
        const std::uint32_t count = U32(data + 8);
        if (std::uint32_t(faceIndex) >= count || 12 + 4 * std::uint64_t(faceIndex) + 4 > size)
            return -1;
    }
    const int offset = stbtt_GetFontOffsetForIndex(data, faceIndex);
    if (offset < 0 || !TablesInside(data, size, std::size_t(offset))) return -1;
    return offset;
}

} // namespace

const LoadedFont* GetLoadedFont(const FontEntry& entry)
{
    const bool embedded = entry.data != nullptr;
    const std::string key =
        embedded ? entry.displayName : entry.path + "#" + std::to_string(entry.faceIndex);

    FontCacheState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (auto it = state.fonts.find(key); it != state.fonts.end()) return it->second.get();

    auto font = std::make_unique<LoadedFont>();
    const unsigned char* data = entry.data;
    std::size_t size = entry.dataSize;
    if (!embedded && !entry.path.empty())
    {
        font->fileBytes = ReadWholeFile(entry.path);
        data = font->fileBytes.data();
        size = font->fileBytes.size();
    }
    if (data && size > 0)
    {
        const int offset = FaceOffset(data, size, embedded ? 0 : entry.faceIndex);
        font->ok = offset >= 0 && stbtt_InitFont(&font->info, data, offset) != 0;
    }
    return state.fonts.emplace(key, std::move(font)).first->second.get();
}

} // namespace nuv::text
