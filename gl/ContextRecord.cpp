#include "gl/ContextRecord.h"

#include "gl/KnownState.h"
#include "gl/ScopedVAOBinding.h"
#include "platform/GLContext.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <vector>

namespace ffglex
{

namespace
{

// Every context has at least 16 attributes; the last of those is the one a
// host's own arrays are least likely to give a divisor.
constexpr GLuint kMarkerAttribute = 15;

struct Registry
{
    std::mutex lock;
    std::vector<std::shared_ptr<ContextRecord>> records;
    std::vector<ContextRecord::TeardownHook> hooks;
    std::uint64_t lastSerial = 0;
    std::uint32_t seed = 0;
};

// Never destroyed: instances a host leaves alive at exit still detach.
Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

thread_local int t_forgetDepth = 0;

// Divisors unique within the process and unlikely to repeat across two copies
// of the module loaded into one host: a random seed per load, stepped by an
// odd constant, kept positive for glGetVertexAttribiv.
GLint MakeToken(Registry& registry, std::uint64_t serial)
{
    if (registry.seed == 0)
    {
        std::random_device device;
        registry.seed = device() ^ static_cast<std::uint32_t>(
                                       std::chrono::steady_clock::now().time_since_epoch().count());
    }
    const std::uint32_t mixed = registry.seed + static_cast<std::uint32_t>(serial) * 0x9E3779B1u;
    const GLint token = static_cast<GLint>(mixed & 0x7FFFFFFFu);
    return token != 0 ? token : 1;
}

// Erases the record from the list; answers whether it was there.
bool EraseLocked(Registry& registry, const ContextRecord* record)
{
    auto& list = registry.records;
    auto it = std::find_if(list.begin(), list.end(),
                           [record](const std::shared_ptr<ContextRecord>& r)
                           { return r.get() == record; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

} // namespace

ForgetGLScope::ForgetGLScope(bool active) : active_(active)
{
    if (active_) ++t_forgetDepth;
}

ForgetGLScope::~ForgetGLScope()
{
    if (active_) --t_forgetDepth;
}

bool GLDeletesAllowed()
{
    return t_forgetDepth == 0;
}

bool ContextRecord::MarkerMatches() const
{
    if (marker_ == 0) return false;
    // One query: a name that is no vertex array here leaves the value as it
    // was and raises an error, ours to clear (only when the context is gone).
    if (glGetVertexArrayIndexediv)
    {
        GLint divisor = -1;
        glGetVertexArrayIndexediv(marker_, kMarkerAttribute, GL_VERTEX_ATTRIB_ARRAY_DIVISOR,
                                  &divisor);
        if (divisor == -1) glGetError();
        return divisor == token_;
    }
    // Only so that binding a name this context never made raises no error:
    // the divisor below is the proof, not the name.
    if (glIsVertexArray(marker_) != GL_TRUE) return false;
    GLint divisor = 0;
    {
        ScopedVAOBinding binding(marker_);
        glGetVertexAttribiv(kMarkerAttribute, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
    }
    return divisor == token_;
}

bool ContextRecord::MakeMarker()
{
    glGenVertexArrays(1, &marker_);
    if (marker_ == 0) return false;
    ScopedVAOBinding binding(marker_);
    glVertexAttribDivisor(kMarkerAttribute, static_cast<GLuint>(token_));
    return true;
}

std::shared_ptr<ContextRecord> ContextRecord::Current()
{
    void* const handle = platform::CurrentGLContext();
    if (!handle) return nullptr;
    Registry& registry = TheRegistry();
    std::vector<std::shared_ptr<ContextRecord>> gone;
    std::shared_ptr<ContextRecord> found;
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        auto& list = registry.records;
        for (auto it = list.begin(); it != list.end();)
        {
            if ((*it)->handle_ != handle)
            {
                ++it;
            }
            else if ((*it)->Proven())
            {
                found = *it;
                ++it;
            }
            else
            {
                gone.push_back(*it);
                it = list.erase(it);
            }
        }
        if (!found)
        {
            std::shared_ptr<ContextRecord> made(new ContextRecord());
            made->handle_ = handle;
            made->serial_ = ++registry.lastSerial;
            made->token_ = MakeToken(registry, made->serial_);
            if (made->MakeMarker())
            {
                list.push_back(made);
                found = std::move(made);
            }
        }
    }
    // The context these were made in is gone; its objects went with it, and
    // their names may now be the host's.
    for (const auto& record : gone) record->Retire(false);
    return found;
}

bool ContextRecord::IsCurrent() const
{
    if (retired_.load()) return false;
    if (platform::CurrentGLContext() != handle_) return false;
    return Proven();
}

bool ContextRecord::Proven() const
{
    // Within one frame call the context cannot change under the module, so
    // the marker is asked once per frame and record.
    thread_local const ContextRecord* t_proven = nullptr;
    thread_local std::uint64_t t_provenFrame = 0;
    const std::uint64_t frame = KnownFrame();
    if (frame != 0 && t_proven == this && t_provenFrame == frame) return true;
    if (!MarkerMatches()) return false;
    t_proven = this;
    t_provenFrame = frame;
    return true;
}

bool ContextRecord::MayDelete() const
{
    return GLDeletesAllowed() && IsCurrent();
}

void ContextRecord::AttachInstance()
{
    std::lock_guard<std::mutex> hold(TheRegistry().lock);
    ++instances_;
}

void ContextRecord::DetachInstance()
{
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        if (instances_ > 0) --instances_;
        if (instances_ > 0) return;
        EraseLocked(registry, this);
    }
    Retire(MayDelete());
}

int ContextRecord::Instances() const
{
    std::lock_guard<std::mutex> hold(TheRegistry().lock);
    return instances_;
}

void ContextRecord::AddTeardownHook(TeardownHook hook)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    if (std::find(registry.hooks.begin(), registry.hooks.end(), hook) == registry.hooks.end())
        registry.hooks.push_back(hook);
}

void ContextRecord::Retire(bool deleteGL)
{
    if (retired_.exchange(true)) return;
    std::vector<TeardownHook> hooks;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> hold(registry.lock);
        hooks = registry.hooks;
    }
    for (TeardownHook hook : hooks) hook(*this, deleteGL);
    if (deleteGL && marker_ != 0) glDeleteVertexArrays(1, &marker_);
    marker_ = 0;
}

void ContextRecord::DropUnused()
{
    Registry& registry = TheRegistry();
    std::vector<std::shared_ptr<ContextRecord>> unused;
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        auto& list = registry.records;
        for (auto it = list.begin(); it != list.end();)
        {
            if ((*it)->instances_ > 0)
            {
                ++it;
                continue;
            }
            unused.push_back(*it);
            it = list.erase(it);
        }
    }
    for (const auto& record : unused) record->Retire(record->MayDelete());
}

std::size_t ContextRecord::Count()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    return registry.records.size();
}

} // namespace ffglex
