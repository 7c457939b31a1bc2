#include "engine/OutputPool.h"

#include "platform/GLContext.h"

#include <list>
#include <mutex>

namespace nuvfx
{

struct OutputPoolEntry
{
    void* context = nullptr;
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
            it->target.Release();
            pool.erase(it);
            return;
        }
    }
}

bool Matches(const OutputPoolEntry& e, void* context, int width, int height)
{
    return e.context == context && e.width == width && e.height == height && e.format == GL_RGBA8 &&
           e.target.FBO() != 0;
}

} // namespace

bool AcquireOutput(OutputSlot& slot, int width, int height)
{
    void* context = platform::CurrentGLContext();
    std::lock_guard<std::mutex> lock(PoolMutex());
    if (slot.entry && Matches(*slot.entry, context, width, height)) return true;
    ReleaseLocked(slot);
    if (width <= 0 || height <= 0) return false;

    for (OutputPoolEntry& e : Pool())
    {
        if (Matches(e, context, width, height))
        {
            ++e.useCount;
            slot.entry = &e;
            return true;
        }
    }
    OutputPoolEntry fresh;
    fresh.context = context;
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
