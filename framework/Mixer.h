#pragma once
// A plug-in that blends two input pictures (min and max inputs 2): the
// destination on `textureDest` read at `i_uv_dest`, the source on `textureSrc`
// read at `i_uv_src`, and the float parameter `mixVal` it adds itself.
// Render answers FF_FAIL without two inputs.

#include "framework/Plugin.h"

namespace ffglqs
{

class Mixer : public Plugin
{
public:
    Mixer();
    FFResult Render(ProcessOpenGLStruct* record) override;
};

} // namespace ffglqs
