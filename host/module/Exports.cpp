// The module's two exported functions. Compiled into every loadable module
// (not into a layer library) so that they survive the link's hiding of all
// static-library symbols.

#include "host/PlugMain.h"

NUV_EXPORT FFResult plugMain(FFUInt32 functionCode, FFUInt64 input, FFUInt64 instance)
{
    return nuvhost::PlugMain(functionCode, input, instance);
}

NUV_EXPORT void SetLogCallback(FFLogCallback callback)
{
    nuvhost::StoreLogCallback(callback);
}
