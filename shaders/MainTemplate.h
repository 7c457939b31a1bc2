#pragma once
// The main program's template: the declarations placed ahead of the library
// and the `main()` that wraps the effect's own code. The engine renames the
// effect's `main` to `fxMainNuv` and makes it read `fxUV` where it wrote `i_uv`,
// so an effect rides the body (inertia) without knowing about it; the
// finishing steps (Studio 3D, motion reveal, screen logo) then work on the
// undisplaced picture so they stay fixed to the screen.
//
// Switches, each defined to 0 or 1 by the engine ahead of the header:
// FX_GENERIC_INERTIA (reads `Inertia`), FX_MAKE_3D (reads `Studio_3D`),
// FX_MOTION_REVEAL (reads `Motion_Mode`, `Motion`), FX_BRAND (brand uniforms).
// A parameter uniform is read only under its switch, because the parameter
// exists only when its switch is 1. A main-program variant also defines
// FX_GENERIC_INERTIA_OFF, FX_MAKE_3D_OFF or FX_MOTION_REVEAL_OFF when the
// frame's parameters leave that step out, and FX_INERTIA_PRE_OFF or
// FX_INERTIA_TAPS_OFF for the inertia read the frame's size does not use
// (engine/MainVariants.h).

namespace shaders
{

// `fxUV` / `fxUV0`: the displaced and the undisplaced texture coordinate
// (picture uv x maxUV). `inertiaField` holds the once-per-frame low-passed
// displacement when `fxInertiaPre` is 1.
inline constexpr const char* kMainHeader = R"GLSL(
vec2 fxUV;
vec2 fxUV0;
uniform sampler2D revealField;
uniform sampler2D inertiaField;
uniform float fxInertiaPre;
)GLSL";

inline constexpr const char* kMainBody = R"GLSL(
void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;
#if FX_GENERIC_INERTIA && !defined(FX_GENERIC_INERTIA_OFF)
    if (Inertia > 0.0)
    {
        // The displacement is low-passed so the body moves as one piece.
        // The engine leaves out whichever of the two reads this frame's size
        // does not use (FX_INERTIA_PRE_OFF, FX_INERTIA_TAPS_OFF).
        vec2 Dm = vec2(0.0);
#ifndef FX_INERTIA_PRE_OFF
        if (fxInertiaPre > 0.5)
        {
            Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
        }
#endif
#ifndef FX_INERTIA_TAPS_OFF
        if (!(fxInertiaPre > 0.5))
        {
            // Nine taps on a golden-angle disc that is round in pixels.
            float pxAspect = resolution.y / max(resolution.x, 1.0);
            vec2 sum = 2.0 * inertiaD(uv0);
            for (int k = 1; k < 9; ++k)
            {
                float angle = 2.39996 * float(k);
                float radius = 0.04 * sqrt(float(k) / 8.0);
                sum += inertiaD(uv0 + vec2(cos(angle) * radius * pxAspect, sin(angle) * radius));
            }
            Dm = sum / 10.0;
        }
#endif
        float dl = length(Dm);
        if (dl > 0.02) Dm *= 0.02 / dl;
        // Nothing moves below 0.0015 uv: no micro-jitter at rest.
        Dm *= smoothstep(0.0015, 0.005, dl);
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif
    fxMainNuv();
#if FX_MAKE_3D && !defined(FX_MAKE_3D_OFF)
    if (Studio_3D > 0.001)
        fragColor = make3DPM(fragColor, uv0, 0.9 * Studio_3D, 0.6 * Studio_3D, 0.7 * Studio_3D);
#endif
#if FX_MOTION_REVEAL && !defined(FX_MOTION_REVEAL_OFF)
    if (Motion_Mode > 0.5 && Motion > 0.001)
    {
        // Only what moves shows the effect; still parts fall back to the input.
        float mv = smoothstep(0.02, 0.5,
                              texture(revealField, pictureCoord(uv0, textureSize(revealField, 0))).r);
        fragColor = mix(srcPM(uv0), fragColor, mix(1.0, mv, Motion));
    }
#endif
#if FX_BRAND
    fragColor = brandScreen(fragColor, uv0);
#endif
#if FX_MAKE_3D || FX_MOTION_REVEAL || FX_BRAND
    // The finishing steps take host values as sent (an infinite Motion or
    // Studio_3D included): the host gets valid premultiplied colour anyway.
    fragColor = safePM(fragColor);
#endif
}
)GLSL";

} // namespace shaders
