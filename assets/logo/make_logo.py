#!/usr/bin/env python3
"""Makes assets/logo/nuv-logo.png: the small logo the README's brand still shows.

A round badge with a warm gradient and a white arrow cursor in a dark outline,
on a transparent background, drawn with 4 x 4 supersampling so the edges are
soft. Only the Python standard library is used (the PNG is written by hand),
and the output is the same on every run:

    python3 assets/logo/make_logo.py
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "nuv-logo.png")
SIZE = 160
SS = 4  # samples per pixel side

# The classic arrow cursor, in badge units (0..1, y down), tip first.
ARROW = [(0.36, 0.22), (0.36, 0.76), (0.48, 0.64), (0.57, 0.83), (0.64, 0.80),
         (0.55, 0.61), (0.71, 0.61)]


def inside(poly, x, y):
    """Even-odd rule."""
    hit = False
    n = len(poly)
    for i in range(n):
        x0, y0 = poly[i]
        x1, y1 = poly[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit


def dist_to_poly(poly, x, y):
    best = 1e9
    n = len(poly)
    for i in range(n):
        x0, y0 = poly[i]
        x1, y1 = poly[(i + 1) % n]
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        px, py = x0 + t * dx, y0 + t * dy
        best = min(best, ((x - px) ** 2 + (y - py) ** 2) ** 0.5)
    return best


def sample(x, y):
    """Straight RGBA (0..1) at a badge point."""
    r = ((x - 0.5) ** 2 + (y - 0.5) ** 2) ** 0.5
    if r > 0.48:
        return (0.0, 0.0, 0.0, 0.0)
    if inside(ARROW, x, y):
        return (1.0, 1.0, 1.0, 1.0)
    if dist_to_poly(ARROW, x, y) < 0.035 or r > 0.45:
        return (0.08, 0.06, 0.12, 1.0)
    t = (x + y) * 0.5  # warm diagonal gradient: orange to magenta
    return (1.0, 0.55 - 0.4 * t, 0.1 + 0.6 * t, 1.0)


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter: none
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    c = sample((px + (sx + 0.5) / SS) / SIZE, (py + (sy + 0.5) / SS) / SIZE)
                    for k in range(3):
                        acc[k] += c[k] * c[3]
                    acc[3] += c[3]
            a = acc[3] / (SS * SS)
            # Averaged premultiplied, stored straight as PNG wants.
            rgb = [acc[k] / acc[3] if acc[3] > 0 else 0.0 for k in range(3)]
            row += bytes([round(v * 255) for v in rgb] + [round(a * 255)])
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(render(), 9))
    png += chunk(b"IEND", b"")
    with open(OUT, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
