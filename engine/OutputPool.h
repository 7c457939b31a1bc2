#pragma once
// The process-wide pool of 8-bit render targets for reduced-size main passes
// (and the debris system's source picture). Instances of one size in one GL
// context share one target: its contents live only from the clear before the
// main pass to the stretch that follows in the same frame, so sharing is safe
// as long as one context's instances render one frame at a time.
//
// Caller: a render thread of the host with the GL context current. Entries
// belong to the context record (gl/ContextRecord.h) current when they were
// made, so targets are never handed across contexts, not even to a new
// context that got an old one's handle; the list itself is locked, because
// instances in other contexts may be driven from other threads. One
// context's instances are driven from one thread.
//
// Ownership: the pool owns each entry and its framebuffer on behalf of the
// entry's record; a slot is a reference counted in the entry's use count.
// The last release deletes the target only when its record MayDelete(),
// else forgets it; when the record ends with its context gone, targets still
// held forget their names.

#include "gl/FrameBuffer.h"

#include <cstddef>
#include <vector>

namespace nuvfx
{

struct OutputPoolEntry;

struct OutputSlot
{
    OutputPoolEntry* entry = nullptr;
};

// Makes the slot hold a target of w x h in the current context: keeps the one
// it holds when it fits, else shares an existing one, else makes one. Answers
// false (slot empty) when no target can be made.
bool AcquireOutput(OutputSlot& slot, int width, int height);

// Empties the slot; the target is deleted when its last user lets go.
void ReleaseOutput(OutputSlot& slot);

// The held target, or null for an empty slot.
const ffglex::FrameBuffer* OutputTarget(const OutputSlot& slot);

// Diagnostics and tests: the held entry's use count (0 for an empty slot) and
// the number of entries in the pool.
int OutputUseCount(const OutputSlot& slot);
size_t OutputPoolSize();
struct OutputPoolEntryInfo
{
    int width = 0, height = 0, useCount = 0;
};
std::vector<OutputPoolEntryInfo> OutputPoolEntries();

} // namespace nuvfx
