#pragma once
// Linked GL programs shared between every ShaderProgram of the process.
//
// A host that opens the same effect on several layers builds the same program
// again and again; the cache hands the second and later builders the program
// the first one linked, as long as they ask under the same context record
// (gl/ContextRecord.h) with the exact same source texts. Programs of different
// contexts are never shared.
//
// Ownership: every entry belongs to the record it was linked under. The last
// hold deletes the program only when that record MayDelete(). When the
// record ends, entries still held (by holders outside an instance) keep their
// program for those holders, or forget it when the context is gone.
//
// Thread: any thread with a GL context current. One mutex guards the entry
// list; it is held while scanning and while inserting or removing, never
// while compiling, linking, deleting or asking a record whether it is
// current. ShaderProgram is the only intended caller.

#include "gl/ContextRecord.h"

#include <GL/glew.h>

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffglex
{

struct ProgramCacheEntry
{
    std::shared_ptr<ContextRecord> record; // the context it was linked in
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

    // Finds the entry of this record with this key, takes one more hold on it
    // and answers it; null when there is none (or the record is retired). The
    // caller owns the hold.
    ProgramCacheEntry* Acquire(const std::shared_ptr<ContextRecord>& record,
                               const std::string& key);

    // Adds a freshly linked program with one hold, owned by the caller, and
    // answers its entry. The cache takes over deleting the program.
    ProgramCacheEntry* Insert(std::shared_ptr<ContextRecord> record, std::string key,
                              GLuint program);

    // Gives up one hold. When it was the last, the entry is removed and the
    // program deleted when its record MayDelete(); otherwise only forgotten.
    void Release(ProgramCacheEntry* entry);

    // Number of entries, for tests and diagnostics.
    std::size_t Size() const;

private:
    ProgramCache();
    // The record's tear-down: with its context gone, every entry of it
    // forgets its program. Entries (all still held) stay until their last
    // release and are never handed out again.
    static void DropRecord(ContextRecord& record, bool deleteGL);

    mutable std::mutex mutex_;
    std::list<ProgramCacheEntry> entries_;
};

} // namespace ffglex
