/*
 * Makes and reads the render target and draws it into the window, either centred at pixel size or
 * fitted with an 8-pixel margin. ApplyRenderSize resizes the render as a whole: it ends a
 * recording, remakes the target and the module's instance, and restarts the input. When either the
 * target or the instance fails, it returns to the old size.
 */
#include "tools/preview/Output.h"

#include "tools/preview/App.h"

namespace ffglpreview
{

bool Output::MakeTarget(std::string* error)
{
    target = standin::HostTarget::Create(uint32_t(width), uint32_t(height));
    if (!target)
    {
        *error =
            "cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " output";
        return false;
    }
    return true;
}

ffglrender::Image Output::Read() const
{
    ffglrender::Image image;
    image.width = int(target->Width());
    image.height = int(target->Height());
    image.rgba = target->ReadRGBA8(true);
    return image;
}

void Output::Draw(int areaW, int areaH)
{
    if (!target || !drawn) return;
    int x, y, bw, bh;
    if (pixelSize)
    {
        bw = width;
        bh = height;
        // A render larger than the area gets a negative offset and overflows equally on both
        // sides.
        x = (areaW - bw) / 2;
        y = (areaH - bh) / 2;
    }
    else
        FitBox(8, 8, areaW - 16, areaH - 16, width, height, &x, &y, &bw, &bh);
    view.Draw(target->Texture(), x, y, bw, bh, backdrop);
}

void Output::Release()
{
    target.reset();
    view.Release();
}

void ApplyRenderSize(App& app, int w, int h)
{
    Output& out = app.output;
    if (w == out.width && h == out.height) return;
    // A clip has one frame size: it ends here, complete.
    if (app.capture.recording) ToggleRecording(app);
    const int oldW = out.width, oldH = out.height;
    out.width = w;
    out.height = h;
    std::string error;
    if (!out.MakeTarget(&error) || (app.slot.Loaded() && !app.slot.Resize(w, h, &error)))
    {
        app.messages.Say(error, true);
        out.width = oldW;
        out.height = oldH;
        // The target made at the new size replaced the old one, so it is made again at the old
        // size.
        out.MakeTarget(&error);
        return;
    }
    app.input.texture.reset();
    if (app.input.feed) OpenInput(app, app.input.feed->Settings().inputName);
}

} // namespace ffglpreview
