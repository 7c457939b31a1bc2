#pragma once
// A headless OpenGL context for the stand-in host: EGL on Mesa's surfaceless
// platform, desktop OpenGL 4.1 core profile, no window and no default
// framebuffer. The host owns the context; a plug-in only ever sees it current.
//
// Thread: create, make current and destroy on one thread. Several contexts may
// exist in one process; MakeCurrent switches between them.

#include <memory>
#include <string>

namespace standin
{

struct EglContextDesc
{
    int major = 4;
    int minor = 1;
    bool core = true;
};

class EglContext
{
public:
    // Creates the context and makes it current. On failure returns null and
    // writes the reason into *error when given.
    static std::unique_ptr<EglContext> Create(const EglContextDesc& desc = {},
                                              std::string* error = nullptr);
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    bool MakeCurrent();
    static void ReleaseCurrent();
    void* Handle() const { return context_; }

private:
    EglContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
};

} // namespace standin
