#pragma once
// A plain copy pass: the baseline a bench compares an effect to when no copy
// module is given.
//
// Thread: the GL context's thread, context current. Released by Release (or
// the destructor) while the same context is current.

#include <cstdint>
#include <string>

namespace ffglrender
{

// Draws a texture unchanged into the bound framebuffer: what the cheapest
// possible effect costs.
class CopyPass
{
public:
    CopyPass() = default;
    ~CopyPass() { Release(); }
    CopyPass(const CopyPass&) = delete;
    CopyPass& operator=(const CopyPass&) = delete;

    bool Create(std::string* error);
    void Release();
    void Draw(uint32_t texture);

private:
    uint32_t program_ = 0, vao_ = 0;
};

} // namespace ffglrender
