#pragma once
// The person segmentation network built into the module: its op list and
// weights, generated at build time from assets/models/ by matte/gen.
// Constant data; callable from any thread.

#include "matte/OpList.h"

namespace nuvmatte
{

const NetworkView& PersonNetwork();

} // namespace nuvmatte
