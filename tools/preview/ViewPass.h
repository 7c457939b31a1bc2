#pragma once
// Draws the effect's premultiplied output into the window over a backdrop
// that shows its alpha: a checkerboard, black, or key green.
//
// Thread: the window's GL context thread, context current. Create after the
// context is made; Release (or the destructor) while it is still current.

#include <cstdint>
#include <string>

namespace ffglpreview
{

enum class Backdrop
{
    Checker,
    Black,
    Green,
};

class ViewPass
{
public:
    ViewPass() = default;
    ~ViewPass() { Release(); }
    ViewPass(const ViewPass&) = delete;
    ViewPass& operator=(const ViewPass&) = delete;

    bool Create(std::string* error);
    void Release();
    // Draws texture into the box (window pixels, origin lower left) of the
    // bound framebuffer; sets the viewport to the box.
    void Draw(uint32_t texture, int x, int y, int width, int height, Backdrop backdrop);

private:
    uint32_t program_ = 0, vao_ = 0;
    int textureLoc_ = -1, backdropLoc_ = -1, sizeLoc_ = -1;
};

// The largest box of aspect w:h inside the area, centred.
void FitBox(int areaX, int areaY, int areaW, int areaH, int w, int h, int* x, int* y, int* bw,
            int* bh);

} // namespace ffglpreview
