#pragma once
// The effect's output: the target the module draws into at the render size,
// and how the window shows it (fitted or at pixel size, over a backdrop).
//
// Thread: the window's GL thread, its context current. Output owns the target
// and the view pass; both are released in that context (Release).

#include "tools/host/HostGL.h"
#include "tools/preview/ViewPass.h"
#include "tools/render/Image.h"

#include <memory>
#include <string>

namespace ffglpreview
{

struct App;

struct Output
{
    int width = 640, height = 360; // the render size
    std::unique_ptr<standin::HostTarget> target;
    bool drawn = false; // the module has drawn into the target at least once
    ViewPass view;
    Backdrop backdrop = Backdrop::Checker;
    bool pixelSize = false;

    // A new target at the render size; false with *error.
    bool MakeTarget(std::string* error);
    // The target's pixels, premultiplied, top row first.
    ffglrender::Image Read() const;
    // Shows the target in the window's picture area (areaW x areaH from the
    // lower left) of the bound framebuffer; sets the viewport to the box.
    void Draw(int areaW, int areaH);
    void Release();
};

// Resizes the render: a recording ends (a clip has one size), the target and
// the module's instance are made anew and the input restarts at the new size.
// When the module cannot take the size, the old size stays and it is said.
void ApplyRenderSize(App& app, int width, int height);

} // namespace ffglpreview
