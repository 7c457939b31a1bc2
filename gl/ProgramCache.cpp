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

ProgramCache::ProgramCache()
{
    ContextRecord::AddTeardownHook(&ProgramCache::DropRecord);
}

void ProgramCache::DropRecord(ContextRecord& record, bool deleteGL)
{
    // Entries are erased at their last release, so every entry left is still
    // held. In a live context (deleteGL) its holder goes on using it; it is
    // no longer handed out, and its last release deletes nothing. In a
    // context that is gone the name means nothing any more.
    if (deleteGL) return;
    ProgramCache& cache = Instance();
    std::lock_guard<std::mutex> lock(cache.mutex_);
    for (ProgramCacheEntry& entry : cache.entries_)
        if (entry.record.get() == &record) entry.program = 0;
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

ProgramCacheEntry* ProgramCache::Acquire(const std::shared_ptr<ContextRecord>& record,
                                         const std::string& key)
{
    if (!record || record->Retired()) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    for (ProgramCacheEntry& entry : entries_)
    {
        if (entry.record != record || entry.program == 0 || entry.key != key) continue;
        ++entry.useCount;
        return &entry;
    }
    return nullptr;
}

ProgramCacheEntry* ProgramCache::Insert(std::shared_ptr<ContextRecord> record, std::string key,
                                        GLuint program)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(ProgramCacheEntry{std::move(record), std::move(key), program, 1});
    return &entries_.back();
}

void ProgramCache::Release(ProgramCacheEntry* entry)
{
    if (!entry) return;
    GLuint doomed = 0;
    std::shared_ptr<ContextRecord> owner;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--entry->useCount > 0) return;
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
        {
            if (&*it != entry) continue;
            doomed = it->program;
            owner = std::move(it->record);
            entries_.erase(it);
            break;
        }
    }
    if (doomed != 0 && owner && owner->MayDelete()) glDeleteProgram(doomed);
}

std::size_t ProgramCache::Size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

} // namespace ffglex
