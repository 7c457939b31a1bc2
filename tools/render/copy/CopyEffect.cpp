// "Plain Copy": an FFGL 2 effect that draws its input unchanged, built on the
// product's own plug-in framework. ffglrender --bench runs it beside the
// effect being measured, so a quoted cost ratio counts the effect's own work
// and not what every module of this framework pays per frame.

#include "framework/Effect.h"
#include "host/PluginDescription.h"

namespace
{

class PlainCopy : public ffglqs::Effect
{
public:
    PlainCopy()
    {
        SetFragmentShader(R"GLSL(
void main()
{
    fragColor = texture(inputTexture, i_uv);
}
)GLSL");
    }
};

PluginRegistration<PlainCopy> registration({"CPY0", "Plain Copy", "", "", 1, 0});

} // namespace
