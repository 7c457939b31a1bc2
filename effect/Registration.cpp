// Registers the plug-in this library describes to the host.

#include "framework/Effect.h"
#include "host/PluginDescription.h"

namespace
{

// Draws the host's picture unchanged until the effect class takes its place.
class PassThrough : public ffglqs::Effect
{
public:
    PassThrough()
    {
        SetFragmentShader(R"GLSL(
void main()
{
    fragColor = texture(inputTexture, i_uv);
}
)GLSL");
    }
};

PluginRegistration<PassThrough> registration({"K9Q2", "Nuv Brindlecast", "", "", 1, 0});

} // namespace
