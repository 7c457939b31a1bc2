/*
 * Keeps a per-thread cache of GL state values for the span of a frame scope, so repeated queries
 * within one frame call cost no glGet. Read functions ask GL on a miss and store the answer; Set
 * functions call GL and then record the new value, so the cache stays right only while every
 * change inside the scope goes through them. Entries are keyed by query name, plus the texture
 * unit for per-unit bindings. Nested FrameStateScopes share one cache; UnknownStateScope switches
 * caching off around code that may change state unseen and empties the cache when it ends.
 */
#include "gl/KnownState.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace ffglex
{
namespace
{

// Capabilities share the key space of glGetIntegerv names: glGetIntegerv of
// a capability answers whether it is enabled. The colour mask is kept apart
// since it is read as booleans.
constexpr GLenum kColorMaskKey = GL_COLOR_WRITEMASK;

struct Entry
{
    GLenum pname;
    GLint unit; // GL_TEXTURE0 + n for per-unit values, else 0
    GLint values[4];
};

// Capacity per thread; a full table stops caching new keys and never evicts old ones.
constexpr int kEntries = 96;

struct Record
{
    // Nesting count of FrameStateScope; 0 means reads and writes bypass the cache entirely.
    int depth = 0;
    unsigned long long frame = 0;
    int count = 0;
    Entry entries[kEntries];
};

thread_local Record t_record;

bool PerUnit(GLenum pname)
{
    switch (pname)
    {
    case GL_TEXTURE_BINDING_1D:
    case GL_TEXTURE_BINDING_2D:
    case GL_TEXTURE_BINDING_3D:
    case GL_TEXTURE_BINDING_1D_ARRAY:
    case GL_TEXTURE_BINDING_2D_ARRAY:
    case GL_TEXTURE_BINDING_RECTANGLE:
    case GL_TEXTURE_BINDING_CUBE_MAP:
    case GL_TEXTURE_BINDING_BUFFER:
    case GL_TEXTURE_BINDING_2D_MULTISAMPLE:
    case GL_SAMPLER_BINDING:
        return true;
    default:
        return false;
    }
}

Entry* Find(GLenum pname, GLint unit)
{
    Record& r = t_record;
    for (int i = 0; i < r.count; ++i)
        if (r.entries[i].pname == pname && r.entries[i].unit == unit) return &r.entries[i];
    return nullptr;
}

// Per-unit keys use the active texture unit, itself read through the cache, so a binding read on
// GL_TEXTURE1 never answers for GL_TEXTURE0.
GLint UnitOf(GLenum pname)
{
    return PerUnit(pname) ? ReadInteger(GL_ACTIVE_TEXTURE) : 0;
}

void Store(GLenum pname, GLint unit, const GLint* values, int count)
{
    Record& r = t_record;
    Entry* e = Find(pname, unit);
    if (!e)
    {
        if (r.count == kEntries) return; // full: later reads go to GL
        e = &r.entries[r.count++];
        e->pname = pname;
        e->unit = unit;
    }
    std::copy(values, values + count, e->values);
}

void Drop(GLenum pname)
{
    Record& r = t_record;
    for (int i = 0; i < r.count;)
    {
        // Removal moves the last entry into slot i without advancing, so the moved entry is
        // checked too; entry order is not kept.
        if (r.entries[i].pname == pname)
            r.entries[i] = r.entries[--r.count];
        else
            ++i;
    }
}

} // namespace

FrameStateScope::FrameStateScope()
{
    static std::atomic<unsigned long long> lastFrame{0};
    // Only the outermost scope clears the cache and takes a new frame number from the process-wide
    // counter, which is pre-incremented from 0, so frames inside a scope start at 1 and 0 is left
    // for KnownFrame to answer outside one.
    if (t_record.depth++ != 0) return;
    t_record.count = 0;
    t_record.frame = ++lastFrame;
}

FrameStateScope::~FrameStateScope()
{
    if (--t_record.depth == 0) t_record.count = 0;
}

UnknownStateScope::UnknownStateScope() : depth_(t_record.depth)
{
    t_record.depth = 0;
}

UnknownStateScope::~UnknownStateScope()
{
    // The code run with depth 0 may have changed state, so the cache is emptied before caching
    // resumes.
    t_record.depth = depth_;
    t_record.count = 0;
}

void ReadIntegers(GLenum pname, GLint* values, int count)
{
    if (t_record.depth == 0)
    {
        glGetIntegerv(pname, values);
        return;
    }
    const GLint unit = UnitOf(pname);
    if (const Entry* e = Find(pname, unit))
    {
        std::copy(e->values, e->values + count, values);
        return;
    }
    // All four slots are read and stored whatever count is, zeros where the query writes fewer, so
    // a later read with a larger count finds them.
    GLint read[4] = {};
    glGetIntegerv(pname, read);
    Store(pname, unit, read, 4);
    std::copy(read, read + count, values);
}

GLint ReadInteger(GLenum pname)
{
    GLint value = 0;
    ReadIntegers(pname, &value, 1);
    return value;
}

void NoteIntegers(GLenum pname, const GLint* values, int count)
{
    if (t_record.depth == 0) return;
    // The element buffer binding belongs to the vertex array.
    if (pname == GL_VERTEX_ARRAY_BINDING) Drop(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    Store(pname, UnitOf(pname), values, count);
}

void NoteInteger(GLenum pname, GLint value)
{
    NoteIntegers(pname, &value, 1);
}

bool ReadEnabled(GLenum capability)
{
    if (t_record.depth == 0) return glIsEnabled(capability) == GL_TRUE;
    if (const Entry* e = Find(capability, 0)) return e->values[0] != 0;
    const GLint enabled = glIsEnabled(capability) == GL_TRUE ? 1 : 0;
    Store(capability, 0, &enabled, 1);
    return enabled != 0;
}

void SetEnabled(GLenum capability, bool enabled)
{
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
    NoteInteger(capability, enabled ? 1 : 0);
}

void ReadColorMask(GLboolean mask[4])
{
    if (t_record.depth != 0)
        if (const Entry* e = Find(kColorMaskKey, 0))
        {
            for (int i = 0; i < 4; ++i) mask[i] = e->values[i] ? GL_TRUE : GL_FALSE;
            return;
        }
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    if (t_record.depth == 0) return;
    const GLint values[4] = {mask[0], mask[1], mask[2], mask[3]};
    Store(kColorMaskKey, 0, values, 4);
}

void SetColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    glColorMask(r, g, b, a);
    const GLboolean mask[4] = {r, g, b, a};
    if (t_record.depth == 0) return;
    const GLint values[4] = {mask[0] ? 1 : 0, mask[1] ? 1 : 0, mask[2] ? 1 : 0, mask[3] ? 1 : 0};
    Store(kColorMaskKey, 0, values, 4);
}

void ReadViewport(GLint rect[4])
{
    ReadIntegers(GL_VIEWPORT, rect, 4);
}

void SetViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    glViewport(x, y, width, height);
    const GLint rect[4] = {x, y, GLint(width), GLint(height)};
    NoteIntegers(GL_VIEWPORT, rect, 4);
}

void ReadClearColor(GLfloat color[4])
{
    if (t_record.depth != 0)
        if (const Entry* e = Find(GL_COLOR_CLEAR_VALUE, 0))
        {
            std::memcpy(color, e->values, sizeof(GLfloat) * 4);
            return;
        }
    glGetFloatv(GL_COLOR_CLEAR_VALUE, color);
    if (t_record.depth == 0) return;
    GLint bits[4];
    // Float colours are kept bit for bit in the integer slots and copied back the same way, not
    // converted.
    std::memcpy(bits, color, sizeof bits);
    Store(GL_COLOR_CLEAR_VALUE, 0, bits, 4);
}

void SetClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    glClearColor(r, g, b, a);
    if (t_record.depth == 0) return;
    const GLfloat color[4] = {r, g, b, a};
    GLint bits[4];
    std::memcpy(bits, color, sizeof bits);
    Store(GL_COLOR_CLEAR_VALUE, 0, bits, 4);
}

unsigned long long KnownFrame()
{
    return t_record.depth != 0 ? t_record.frame : 0;
}

void ForgetKnownState()
{
    // Depth and frame number are kept, so caching continues in the same frame with fresh reads.
    t_record.count = 0;
}

} // namespace ffglex
