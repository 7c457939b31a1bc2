// Registers the plug-in this library describes to the host.

#include "effect/Osko_Brindlecast.h"
#include "host/PluginDescription.h"

namespace
{

PluginRegistration<Osko_Brindlecast> registration({"K9Q2", "Nuv Brindlecast", "", "", 1, 0});

} // namespace
