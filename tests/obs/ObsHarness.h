#pragma once
// libobs for the filter's tests, headless: a private Xvfb, libobs started on
// its X11/EGL platform with the OpenGL back end, and the two modules the tests
// need (the image source, our filter) opened one by one, as loading all of
// Debian's plug-ins pulls in Qt.
//
// Sources are drawn from the test's thread inside OBS's graphics context, as
// OBS draws them for a filter, into an sRGB texture (so sources that draw in
// linear light store sRGB bytes)
// and read back, bytes as stored, through a stage surface.

#include "tools/render/Image.h"

#include <obs.h>

#include <string>

namespace obstest
{

// Starts Xvfb and libobs once for the program (a gtest environment).
void InstallEnvironment();

// An image source showing the file (caller releases).
obs_source_t* MakeImageSource(const std::string& path, const char* name);

// Our filter on source with the module and the settings in json merged in
// (caller releases the filter; it stays attached to the source).
obs_source_t* AddFilter(obs_source_t* source, const std::string& module,
                        const std::string& json = "{}");

// What OBS draws for source at its own size: straight RGBA, top row first.
// drawnAfter: a second source drawn after it at its right, in the same
// target, the way OBS draws scene items; its part is returned in *after.
// withSamplers: a sampler object bound on units 0-7 first, as a host may
// leave one, and unbound after.
ffglrender::Image Render(obs_source_t* source, obs_source_t* drawnAfter = nullptr,
                         ffglrender::Image* after = nullptr, bool withSamplers = false);

// Share of pixels whose four channels are all within tolerance; the worst
// difference in *worst.
double ShareWithin(const ffglrender::Image& a, const ffglrender::Image& b, int tolerance,
                   int* worst = nullptr);

} // namespace obstest
