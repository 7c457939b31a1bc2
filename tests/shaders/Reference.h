#pragma once
// C++ references for the library functions whose faults would be silent, in
// single precision and in the same order of operations as the GLSL.

#include <algorithm>
#include <cmath>

namespace ref
{

inline float fract(float x)
{
    return x - std::floor(x);
}

inline float hash11(float p)
{
    p = fract(p * 0.1031f);
    p *= p + 33.33f;
    p *= p + p;
    return fract(p);
}

inline float hash21(float px, float py)
{
    float qx = fract(px * 0.1031f), qy = fract(py * 0.1031f), qz = fract(px * 0.1031f);
    const float s = qx * (qy + 33.33f) + qy * (qz + 33.33f) + qz * (qx + 33.33f);
    qx += s;
    qy += s;
    qz += s;
    return fract((qx + qy) * qz);
}

inline void hash22(float px, float py, float out[2])
{
    float qx = fract(px * 0.1031f), qy = fract(py * 0.1030f), qz = fract(px * 0.0973f);
    const float s = qx * (qy + 33.33f) + qy * (qz + 33.33f) + qz * (qx + 33.33f);
    qx += s;
    qy += s;
    qz += s;
    out[0] = fract((qx + qy) * qz);
    out[1] = fract((qx + qz) * qy);
}

inline void hash32(float px, float py, float out[3])
{
    float qx = fract(px * 0.1031f), qy = fract(py * 0.1030f), qz = fract(px * 0.0973f);
    // y, x, z order in the dot product.
    const float s = qx * (qy + 33.33f) + qy * (qx + 33.33f) + qz * (qz + 33.33f);
    qx += s;
    qy += s;
    qz += s;
    out[0] = fract((qx + qy) * qz);
    out[1] = fract((qx + qz) * qy);
    out[2] = fract((qy + qz) * qx);
}

inline float mix(float a, float b, float t)
{
    return a * (1.0f - t) + b * t;
}

// 3D simplex noise, written out corner by corner: skew to the simplex grid,
// rank the offsets to find the four corners, hash each corner through the
// permutation polynomial (34x + 1)x mod 289, take its gradient from the 7x7
// ring, and sum the corner contributions with the (0.6 - d^2)^4 falloff.
inline float mod289(float x)
{
    return x - std::floor(x * (1.0f / 289.0f)) * 289.0f;
}
inline float permute(float x)
{
    return mod289((x * 34.0f + 1.0f) * x);
}

inline float snoise(float vx, float vy, float vz)
{
    const float skew = (vx + vy + vz) * (1.0f / 3.0f);
    const float i[3] = {std::floor(vx + skew), std::floor(vy + skew), std::floor(vz + skew)};
    const float unskew = (i[0] + i[1] + i[2]) * (1.0f / 6.0f);
    const float x0[3] = {vx - i[0] + unskew, vy - i[1] + unskew, vz - i[2] + unskew};

    // Corner offsets from the ordering of x0's components (ties as step()).
    const float g[3] = {x0[0] >= x0[1] ? 1.0f : 0.0f, x0[1] >= x0[2] ? 1.0f : 0.0f,
                        x0[2] >= x0[0] ? 1.0f : 0.0f};
    const float l[3] = {1 - g[0], 1 - g[1], 1 - g[2]};
    const float lzxy[3] = {l[2], l[0], l[1]};
    float o[4][3];
    for (int k = 0; k < 3; ++k)
    {
        o[0][k] = 0.0f;
        o[1][k] = std::min(g[k], lzxy[k]);
        o[2][k] = std::max(g[k], lzxy[k]);
        o[3][k] = 1.0f;
    }
    const float cornerShift[4] = {0.0f, 1.0f / 6.0f, 1.0f / 3.0f, 0.5f};

    const float im[3] = {mod289(i[0]), mod289(i[1]), mod289(i[2])};
    float sum = 0.0f;
    for (int c = 0; c < 4; ++c)
    {
        float x[3];
        for (int k = 0; k < 3; ++k) x[k] = x0[k] - o[c][k] + cornerShift[c];
        const float p =
            permute(permute(permute(im[2] + o[c][2]) + im[1] + o[c][1]) + im[0] + o[c][0]);

        // Gradient on the 7x7 ring.
        const float j = p - 49.0f * std::floor(p * (1.0f / 7.0f) * (1.0f / 7.0f));
        const float gxI = std::floor(j * (1.0f / 7.0f));
        const float gyI = std::floor(j - 7.0f * gxI);
        float gx = gxI * (2.0f / 7.0f) + (0.5f / 7.0f - 1.0f);
        float gy = gyI * (2.0f / 7.0f) + (0.5f / 7.0f - 1.0f);
        const float h = 1.0f - std::fabs(gx) - std::fabs(gy);
        if (h <= 0.0f)
        {
            gx -= std::floor(gx) * 2.0f + 1.0f;
            gy -= std::floor(gy) * 2.0f + 1.0f;
        }
        const float norm = 1.79284291400159f - 0.85373472095314f * (gx * gx + gy * gy + h * h);
        const float dotGX = (gx * x[0] + gy * x[1] + h * x[2]) * norm;

        const float m = std::max(0.6f - (x[0] * x[0] + x[1] * x[1] + x[2] * x[2]), 0.0f);
        sum += m * m * m * m * dotGX;
    }
    return 42.0f * sum;
}

} // namespace ref
