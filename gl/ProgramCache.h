#pragma once
// Linked GL programs shared between every ShaderProgram of the process.
//
// A host that opens the same effect on several layers builds the same program
// again and again; the cache hands the second and later builders the program
// the first one linked, as long as they ask from the same GL context with the
// exact same source texts. Programs of different contexts are never shared.
//
// Thread: any thread with a GL context current. One mutex guards the entry
// list; it is held while scanning and while inserting or removing, never
// while compiling or linking. ShaderProgram is the only intended caller.

#include <GL/glew.h>

#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace ffglex
{

struct ProgramCacheEntry
{
    void* context = nullptr; // the context current when the program was linked
    std::string key;
    GLuint program = 0;
    int useCount = 0;
};

class ProgramCache
{
public:
    // The process-wide cache, made on first use (thread-safe).
    static ProgramCache& Instance();

    // Forms the key of a program from its texts: vertex, 0x01, geometry, 0x01,
    // fragment, 0x01, then each varying followed by 0x02. Null texts count as
    // empty.
    static std::string MakeKey(const char* vertex, const char* geometry, const char* fragment,
                               const std::vector<std::string>& varyings);

    // Finds the first entry of this context with this key whose program GL
    // still knows (glIsProgram, asked under the lock), takes one more hold on
    // it and answers it; null when there is none. The caller owns the hold.
    ProgramCacheEntry* Acquire(void* context, const std::string& key);

    // Adds a freshly linked program with one hold, owned by the caller, and
    // answers its entry. The cache takes over deleting the program.
    ProgramCacheEntry* Insert(void* context, std::string key, GLuint program);

    // Gives up one hold. When it was the last, the entry is removed and the
    // program deleted (outside the lock, in the caller's current context).
    void Release(ProgramCacheEntry* entry);

    // Number of entries, for tests and diagnostics.
    std::size_t Size() const;

private:
    ProgramCache() = default;
    mutable std::mutex mutex_;
    std::list<ProgramCacheEntry> entries_;
};

} // namespace ffglex
