#!/usr/bin/python3
"""Builds the client's icon font: Debian's Font Awesome 4 with the edition marks added.

Usage: make_icon_font.py <output.ttf> [<source fontawesome-webfont.ttf>]

The source is the font of Debian's fonts-font-awesome package (SIL OFL 1.1; the licence is kept
beside the output as fontawesome-webfont.LICENSE.txt). The family name "FontAwesome" and every
existing glyph stay as they are; the edition marks are new glyphs at U+F501-U+F509 and
U+F510-U+F514 (U+F50A-U+F50F stay unassigned). Each mark is a ring around a shape of its own,
drawn on the font's 1792-unit em like the other icons.
"""

import math
import sys

from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf"
ADVANCE = 1536
CENTRE = (768, 640)  # the icons of the font sit between y = -128 and y = 1408
OUTER = 760
RING = 120

MARKS = list(range(0xF501, 0xF50A)) + list(range(0xF510, 0xF515))


def circle(pen, cx, cy, r, clockwise, steps=48):
    """A closed polygonal circle; TrueType fills clockwise outer contours."""
    points = []
    for i in range(steps):
        a = 2 * math.pi * i / steps
        points.append((round(cx + r * math.cos(a)), round(cy + r * math.sin(a))))
    if clockwise:
        points.reverse()
    polygon(pen, points)


def polygon(pen, points):
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()


def clockwise(points):
    area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))
    return points if area < 0 else list(reversed(points))


def star(cx, cy, r_out, r_in, n, rot=90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + 180.0 * i / n)
        pts.append((round(cx + r * math.cos(a)), round(cy + r * math.sin(a))))
    return clockwise(pts)


def regular(cx, cy, r, n, rot=90):
    pts = []
    for i in range(n):
        a = math.radians(rot + 360.0 * i / n)
        pts.append((round(cx + r * math.cos(a)), round(cy + r * math.sin(a))))
    return clockwise(pts)


def bars(cx, cy, count):
    """Rising bars of a chart, the trading motif."""
    shapes = []
    width = 120
    gap = 40
    total = count * width + (count - 1) * gap
    x = cx - total // 2
    for i in range(count):
        h = 200 + i * (400 // max(1, count - 1))
        shapes.append(clockwise([(x, cy - 300), (x + width, cy - 300), (x + width, cy - 300 + h), (x, cy - 300 + h)]))
        x += width + gap
    return shapes


def inner_shapes(index):
    cx, cy = CENTRE
    r = 430
    table = [
        lambda: [regular(cx, cy, r, 3)],
        lambda: [regular(cx, cy, r, 4, 45)],
        lambda: [regular(cx, cy, r, 5)],
        lambda: [regular(cx, cy, r, 6)],
        lambda: [star(cx, cy, r, r * 0.45, 5)],
        lambda: [star(cx, cy, r, r * 0.55, 6)],
        lambda: [regular(cx, cy, r, 4, 90)],
        lambda: [star(cx, cy, r, r * 0.3, 4, 90)],
        lambda: [regular(cx, cy, r, 3, 270)],
        lambda: bars(cx, cy, 3),
        lambda: bars(cx, cy, 4),
        lambda: [star(cx, cy, r, r * 0.6, 8)],
        lambda: [regular(cx, cy, r, 8, 22.5)],
        lambda: [star(cx, cy, r, r * 0.4, 3, 90)],
    ]
    return table[index]()


def draw_mark(glyph_set, index):
    pen = TTGlyphPen(glyph_set)
    cx, cy = CENTRE
    circle(pen, cx, cy, OUTER, clockwise=True)
    circle(pen, cx, cy, OUTER - RING, clockwise=False)
    for shape in inner_shapes(index):
        polygon(pen, shape)
    return pen.glyph()


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    out = sys.argv[1]
    source = sys.argv[2] if len(sys.argv) == 3 else SOURCE
    # Keep the source's timestamp so that a rebuild gives the same bytes.
    font = TTFont(source, recalcTimestamp=False)
    order = font.getGlyphOrder()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    for index, code in enumerate(MARKS):
        name = "edition%04X" % code
        if name in order:
            continue
        order.append(name)
        glyph = draw_mark(font.getGlyphSet(), index)
        glyph.recalcBounds(glyf)
        glyf[name] = glyph
        hmtx[name] = (ADVANCE, glyph.xMin)
        for table in font["cmap"].tables:
            if table.isUnicode():
                table.cmap[code] = name
    font.setGlyphOrder(order)
    font["maxp"].numGlyphs = len(order)
    font["OS/2"].usLastCharIndex = max(font["OS/2"].usLastCharIndex, max(MARKS))
    font.save(out)


if __name__ == "__main__":
    main()
