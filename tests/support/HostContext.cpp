/*
 * Creates the process-wide headless context on first use and loads the host GL entry points into
 * it.
 */
#include "tests/support/HostContext.h"

#include "tools/host/HostGL.h"

#include <memory>
#include <string>

namespace probe
{

standin::EglContext* HostEglContext()
{
    static std::unique_ptr<standin::EglContext> context = []
    {
        std::string error;
        auto created = standin::EglContext::Create({}, &error);
        // A context whose entry points fail to load is dropped, so callers get null rather than a
        // half-ready context.
        if (created && !standin::LoadHostGL(&error)) created.reset();
        // Because this runs inside the static's initializer, the failure is added only to the
        // first test that asks.
        if (!created) ADD_FAILURE() << "headless GL context: " << error;
        return created;
    }();
    return context.get();
}

} // namespace probe
