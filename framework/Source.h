#pragma once
// A plug-in that makes pictures from nothing (no inputs). The fragment code
// gets `i_uv` 0..1 over the output; Render is the base's (draw the quad).

#include "framework/Plugin.h"

namespace ffglqs
{

class Source : public Plugin
{
public:
    Source();
};

} // namespace ffglqs
