// Apart from the rest of the kit, so that a test module linking the kit for
// its shader helpers does not carry the host's context code.
#include "tools/glprobe/GLProbe.h"

#include "platform/GLLoader.h"

namespace glprobe
{

std::unique_ptr<standin::HostContext> OpenContext(std::string* error)
{
    std::unique_ptr<standin::HostContext> context = standin::HostContext::Create({}, error);
    if (!context) return nullptr;
    if (!platform::LoadGLEntryPoints())
    {
        if (error) *error = "the GL entry points did not load";
        return nullptr;
    }
    return context;
}

} // namespace glprobe
