#include "engine/OutputPool.h"

#include "gl/ContextRecord.h"

#include <list>
#include <memory>
#include <mutex>

namespace nuvfx
{

struct OutputPoolEntry
{
    std::shared_ptr<ffglex::ContextRecord> record; // the context the target lives in
    int width = 0;
    int height = 0;
    GLenum format = GL_RGBA8;
    int useCount = 0;
    ffglex::FrameBuffer target;
};

namespace
{

// A list keeps entry addresses stable while others come and go.
std::list<OutputPoolEntry>& Pool()
{
    static std::list<OutputPoolEntry> pool;
    return pool;
}

// A host may drive instances in different GL contexts from different render
// threads (the program cache allows for it); the list is shared by all of
// them, so every look at it is locked. Entries of another context are never
// touched, so GL work under the lock only ever concerns the caller's context.
// Asking a record whether it is current happens under this lock too; a
// record never takes this lock itself except through its tear-down hook,
// which runs outside any pool call.
std::mutex& PoolMutex()
{
    static std::mutex mutex;
    return mutex;
}

void ReleaseLocked(OutputSlot& slot)
{
    OutputPoolEntry* e = slot.entry;
    slot.entry = nullptr;
    if (!e) return;
    if (--e->useCount > 0) return;
    auto& pool = Pool();
    for (auto it = pool.begin(); it != pool.end(); ++it)
    {
        if (&*it == e)
        {
            if (it->record && it->record->MayDelete())
                it->target.Release();
            else
                it->target.Forget();
            pool.erase(it);
            return;
        }
    }
}

// The record's tear-down. Every entry left is held by a slot: in a live
// context (deleteGL) its holder goes on drawing into it; with the context gone
// its names mean nothing any more. Either way it is never matched again.
void DropRecord(ffglex::ContextRecord& record, bool deleteGL)
{
    if (deleteGL) return;
    std::lock_guard<std::mutex> lock(PoolMutex());
    for (OutputPoolEntry& e : Pool())
        if (e.record.get() == &record) e.target.Forget();
}

bool Matches(const OutputPoolEntry& e, const ffglex::ContextRecord* record, int width, int height)
{
    return e.record.get() == record && e.width == width && e.height == height &&
           e.format == GL_RGBA8 && e.target.FBO() != 0;
}

} // namespace

bool AcquireOutput(OutputSlot& slot, int width, int height)
{
    static const bool hooked = (ffglex::ContextRecord::AddTeardownHook(&DropRecord), true);
    (void)hooked;
    std::shared_ptr<ffglex::ContextRecord> record = ffglex::ContextRecord::Current();
    std::lock_guard<std::mutex> lock(PoolMutex());
    if (slot.entry && record && Matches(*slot.entry, record.get(), width, height)) return true;
    ReleaseLocked(slot);
    if (width <= 0 || height <= 0 || !record) return false;

    for (OutputPoolEntry& e : Pool())
    {
        if (Matches(e, record.get(), width, height))
        {
            ++e.useCount;
            slot.entry = &e;
            return true;
        }
    }
    OutputPoolEntry fresh;
    fresh.record = std::move(record);
    fresh.width = width;
    fresh.height = height;
    fresh.useCount = 1;
    if (!fresh.target.Initialise(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                 GL_RGBA8))
    {
        return false;
    }
    Pool().push_back(std::move(fresh));
    slot.entry = &Pool().back();
    return true;
}

void ReleaseOutput(OutputSlot& slot)
{
    std::lock_guard<std::mutex> lock(PoolMutex());
    ReleaseLocked(slot);
}

const ffglex::FrameBuffer* OutputTarget(const OutputSlot& slot)
{
    return slot.entry ? &slot.entry->target : nullptr;
}

int OutputUseCount(const OutputSlot& slot)
{
    std::lock_guard<std::mutex> lock(PoolMutex());
    return slot.entry ? slot.entry->useCount : 0;
}

size_t OutputPoolSize()
{
    std::lock_guard<std::mutex> lock(PoolMutex());
    return Pool().size();
}

std::vector<OutputPoolEntryInfo> OutputPoolEntries()
{
    std::lock_guard<std::mutex> lock(PoolMutex());
    std::vector<OutputPoolEntryInfo> list;
    for (const OutputPoolEntry& e : Pool()) list.push_back({e.width, e.height, e.useCount});
    return list;
}

} // namespace nuvfx
