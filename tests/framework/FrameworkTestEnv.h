#pragma once
// One headless GL context for the test program, with the GL entry points
// loaded, and small plug-in classes that open the framework's protected
// set-up calls to the tests.

#include "framework/Effect.h"
#include "framework/Mixer.h"
#include "framework/Source.h"
#include "tests/support/HostContext.h"
#include "tools/host/EglContext.h"
#include "tools/host/HostGL.h"

#include <gtest/gtest.h>

namespace fwtest
{

inline standin::EglContext* Context()
{
    return probe::HostEglContext();
}

using GLTest = probe::HostContextTest;

template <class Base> class Open : public Base
{
public:
    using Base::AddHueColorParam;
    using Base::AddParam;
    using Base::AddRGBColorParam;
    using Base::Include;
    using Base::SetFragmentShader;
};

using TestEffect = Open<ffglqs::Effect>;
using TestMixer = Open<ffglqs::Mixer>;
using TestSource = Open<ffglqs::Source>;

inline constexpr const char* kCopyShader = R"GLSL(
void main()
{
    fragColor = texture(inputTexture, i_uv);
}
)GLSL";

} // namespace fwtest
