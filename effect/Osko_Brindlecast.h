#pragma once
// Osko_Brindlecast: the one effect of this plug-in, the class the factory
// creates. Everything it does per frame comes from the engine and the brand
// layer; what makes it this effect is decided in the constructor: its own
// parameters (BrindlecastParams.h), a small flow pre-pass, one brand text line
// ("Title", drawn in the window title bars) and the shader text
// (BrindlecastShader.h) it hands to the engine.
//
// Who calls: the plug-in factory constructs it, on the host's thread, before
// any GL resource exists; the constructor does no GL work. Its GL resources
// belong to its bases and are released by them in DeInitGL, never in the
// destructor.

#include "brand/Brand.h"
#include "engine/FXBase.h"

class Osko_Brindlecast : public Branded<FXBase>
{
public:
    Osko_Brindlecast();
    ~Osko_Brindlecast() override;
};
