#pragma once
// A plug-in that takes one input picture (min and max inputs 1). The fragment
// code samples `inputTexture` at `i_uv`, which already covers only the visible
// part of the host's texture (i_uv / maxUV is the picture coordinate 0..1).
//
// Render binds input 0 on unit 0, sets `inputTexture` and `maxUV` and draws
// the quad; without an input it answers FF_FAIL and draws nothing (the
// instance stays usable). Derived classes that draw differently override
// Render and keep the header, vertex text and input counts.

#include "framework/Plugin.h"

namespace ffglqs
{

class Effect : public Plugin
{
public:
    Effect();
    FFResult Render(ProcessOpenGLStruct* record) override;
};

} // namespace ffglqs
