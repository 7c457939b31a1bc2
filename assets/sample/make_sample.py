#!/usr/bin/env python3
"""Makes assets/sample/astronaut.png: a person with an alpha matte.

The photograph is NASA's portrait of astronaut Eileen Collins, which
scikit-image ships as its "astronaut" test picture (NASA Great Images
database; no known copyright restrictions, released into the public domain).
The matte is cut with OpenCV's GrabCut from a few fixed seed regions, then
cleaned (largest body, holes filled) and feathered by a pixel or two so the
edge is soft the way a real keyer's is. The helmet on the table, the flag and
the shuttle model are background.

Only needed to regenerate the sample; the build never runs it. On Debian:

    apt-get install python3-skimage python3-opencv
    /usr/bin/python3 assets/sample/make_sample.py

The output is written with straight (not premultiplied) alpha, as PNG stores
it. GrabCut's colour models are seeded from OpenCV's generator, which is fixed
below, so running the script twice gives the same file.
"""

import os
import sys

import cv2
import numpy as np
import skimage.data

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "astronaut.png")


def seed_mask(h, w):
    """Seeds in the 512 x 512 portrait: certain and probable person and
    background regions, from a look at the picture."""
    m = np.full((h, w), cv2.GC_PR_BGD, np.uint8)

    # The person's outline, loosely: hair, shoulders, suit down to the bottom.
    outline = np.array(
        [(150, 8), (305, 8), (318, 150), (362, 300), (372, 512), (14, 512),
         (16, 300), (105, 175), (140, 70)], np.int32)
    cv2.fillPoly(m, [outline], cv2.GC_PR_FGD)

    # Certain background: flag and wall above the shoulders, the shuttle, the
    # table and the helmet on it, and the top edge.
    for x0, y0, x1, y1 in [(0, 0, 60, 250), (0, 0, 512, 6), (330, 0, 512, 250),
                           (372, 260, 512, 512), (0, 0, 135, 150),
                           (0, 250, 16, 512), (0, 250, 42, 282)]:
        m[y0:y1, x0:x1] = cv2.GC_BGD
    cv2.circle(m, (398, 446), 100, int(cv2.GC_BGD), -1)

    # Certain person: face, collar ring, chest, the suit's lower body.
    cv2.ellipse(m, (224, 118), (42, 52), 0, 0, 360, int(cv2.GC_FGD), -1)
    cv2.ellipse(m, (210, 225), (80, 45), 0, 0, 360, int(cv2.GC_FGD), -1)
    m[300:512, 70:265] = cv2.GC_FGD
    return m


def largest_component(mask):
    n, labels, stats, _ = cv2.connectedComponentsWithStats(mask, connectivity=8)
    if n <= 1:
        return mask
    best = 1 + int(np.argmax(stats[1:, cv2.CC_STAT_AREA]))
    return np.where(labels == best, 255, 0).astype(np.uint8)


def fill_holes(mask):
    h, w = mask.shape
    flood = mask.copy()
    border = np.zeros((h + 2, w + 2), np.uint8)
    cv2.floodFill(flood, border, (0, 0), 255)
    return mask | cv2.bitwise_not(flood)


def main():
    cv2.setRNGSeed(20260101)
    cv2.setNumThreads(1)

    rgb = skimage.data.astronaut()  # (512, 512, 3) uint8, RGB
    bgr = cv2.cvtColor(rgb, cv2.COLOR_RGB2BGR)
    h, w = rgb.shape[:2]

    m = seed_mask(h, w)
    bgd = np.zeros((1, 65), np.float64)
    fgd = np.zeros((1, 65), np.float64)
    cv2.grabCut(bgr, m, None, bgd, fgd, 8, cv2.GC_INIT_WITH_MASK)

    person = np.where((m == cv2.GC_FGD) | (m == cv2.GC_PR_FGD), 255, 0).astype(np.uint8)
    person = cv2.morphologyEx(person, cv2.MORPH_OPEN,
                              cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (5, 5)))
    person = largest_component(person)
    person = fill_holes(person)

    # A soft edge of about two pixels; the inside stays fully opaque.
    alpha = cv2.GaussianBlur(person.astype(np.float32), (0, 0), 1.2)
    alpha = np.clip(np.rint(alpha), 0, 255).astype(np.uint8)

    rgba = np.dstack([rgb, alpha])
    # Where alpha is zero the colour is never seen; zero it so the file
    # compresses well and carries no stray background.
    rgba[alpha == 0, :3] = 0
    ok = cv2.imwrite(OUT, cv2.cvtColor(rgba, cv2.COLOR_RGBA2BGRA),
                     [cv2.IMWRITE_PNG_COMPRESSION, 9])
    if not ok:
        sys.exit("make_sample: could not write " + OUT)
    cover = float(np.count_nonzero(alpha)) / alpha.size
    print("wrote %s (%dx%d RGBA, %.0f%% covered)" % (OUT, w, h, cover * 100))


if __name__ == "__main__":
    main()
