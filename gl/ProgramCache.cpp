#include "gl/ProgramCache.h"

#include <utility>
#include <vector>

namespace ffglex
{

ProgramCache& ProgramCache::Instance()
{
    // Never destroyed: instances still alive when the host unloads the
    // module at exit would otherwise release into a dead cache.
    static ProgramCache* cache = new ProgramCache();
    return *cache;
}

std::string ProgramCache::MakeKey(const char* vertex, const char* geometry, const char* fragment,
                                  const std::vector<std::string>& varyings)
{
    std::string key;
    key += vertex ? vertex : "";
    key += '\x01';
    key += geometry ? geometry : "";
    key += '\x01';
    key += fragment ? fragment : "";
    key += '\x01';
    for (const std::string& name : varyings)
    {
        key += name;
        key += '\x02';
    }
    return key;
}

ProgramCacheEntry* ProgramCache::Acquire(void* context, const std::string& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (ProgramCacheEntry& entry : entries_)
    {
        if (entry.context != context || entry.key != key) continue;
        // A program the host's context lost (or deleted behind our back) is
        // passed over; its holders still release it one by one.
        if (glIsProgram(entry.program) != GL_TRUE) continue;
        ++entry.useCount;
        return &entry;
    }
    return nullptr;
}

ProgramCacheEntry* ProgramCache::Insert(void* context, std::string key, GLuint program)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(ProgramCacheEntry{context, std::move(key), program, 1});
    return &entries_.back();
}

void ProgramCache::Release(ProgramCacheEntry* entry)
{
    if (!entry) return;
    GLuint doomed = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--entry->useCount > 0) return;
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
        {
            if (&*it != entry) continue;
            doomed = it->program;
            entries_.erase(it);
            break;
        }
    }
    if (doomed != 0 && glIsProgram(doomed) == GL_TRUE) glDeleteProgram(doomed);
}

std::size_t ProgramCache::Size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

} // namespace ffglex
