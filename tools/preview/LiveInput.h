#pragma once
// The input the module is given: the input feed (a picture, clip, camera or
// the pattern, decoded on the feed's own thread) and the texture each frame
// of it is uploaded into. With --matte person the matte runs here, on the GL
// thread, with the module's own passes (ffglrender's InputMatte). Everything between a decoded
// frame and the module's input texture happens here, in TakeInputFrame.
//
// Thread: the window's GL thread, its context current. LiveInput owns the
// feed (whose destructor stops its thread) and the input texture, released in
// that context.

#include "tools/host/HostGL.h"
#include "tools/preview/InputFeed.h"
#include "tools/render/InputMatte.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ffglpreview
{

struct App;

struct LiveInput
{
    std::unique_ptr<InputFeed> feed;
    std::unique_ptr<standin::HostTexture> texture; // the module's input; null until a frame came
    // --matte person: the matte's GPU passes, made at the first frame.
    std::unique_ptr<ffglrender::InputMatte> matte;
    std::string field; // the Host tab's input field

    void Release();
};

// The bundled sample picture: beside the tool when installed, else in the
// source tree it was built from.
std::string DefaultInput();

// Starts a feed for inputName at the render size, with the command line's
// fit, motion and matte, in place of the one running. False with *error; the
// feed running stays then.
bool StartFeed(App& app, const std::string& inputName, std::string* error);

// StartFeed for the user: says what came of it.
void OpenInput(App& app, const std::string& inputName);

// Once a frame, before the module's frame: tells a live feed the host time
// shown, takes the feed's frame for frameIndex if there is one and uploads it
// into the input texture. A decoding failure is said; the last frame stays.
void TakeInputFrame(App& app, long frameIndex, double hostTime);

} // namespace ffglpreview
