#!/usr/bin/python3
"""Writes the font reader fixtures.

From the system fonts (fonts-dejavu-core, fonts-liberation2), read with
fontTools: character map entries, horizontal metrics and outline points of a
sample of glyphs (<name>.txt), and FreeType's unhinted coverage of sample
glyphs at 16, 32 and 64 pixels (dejavu_freetype.bin). Small fonts built with
fontTools' FontBuilder exercise character map formats 4, 6 and 12 and the
composite glyph rules (crafted_*.ttf).

Reference text lines:
  cmap <code point> <glyph>
  hmtx <glyph> <advance> <left side bearing>
  pts <glyph> <x>,<y>,<kind> ...   (kind 0 start, 1 on-curve, 2 control)
The points are fontTools' coordinates re-emitted contour by contour from the
first on-curve point, with implied midpoints made explicit.

engine_advances.txt: adv <font file> <unitsPerEm> <code point> <advance>.

FreeType records: little-endian int32 glyph, pixel size, left, top (y down),
width, height, then width x height coverage bytes.

Usage: tools/gen_font_fixtures.py <output directory>
"""
import math
import os
import struct
import sys

import freetype
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

OUT = sys.argv[1] if len(sys.argv) > 1 else "."
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
LIBERATION = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"


def round_away(v):
    return int(math.copysign(math.floor(abs(v) + 0.5), v))


def emit_contour(pts, flags):
    n = len(pts)
    first = next((i for i in range(n) if flags[i] & 1), 0)
    out = [(pts[first][0], pts[first][1], 0)]
    prev = first
    for k in range(1, n + 1):
        j = (first + k) % n
        on = flags[j] & 1
        if not on and not flags[prev] & 1:
            # Integer division toward zero, as C does.
            mx = int((pts[prev][0] + pts[j][0]) / 2)
            my = int((pts[prev][1] + pts[j][1]) / 2)
            out.append((mx, my, 1))
        out.append((pts[j][0], pts[j][1], 1 if on else 2))
        prev = j
    return out


def glyph_points(font, name):
    """A simple glyph's contours emitted on its own; a composite's components
    emitted first, then moved: midpoints are taken in component units."""
    glyf = font["glyf"]
    g = glyf[name]
    if g.numberOfContours == 0:
        return []
    if not g.isComposite():
        coords, ends, flags = g.getCoordinates(glyf)
        out, start = [], 0
        for end in ends:
            out += emit_contour(list(coords[start:end + 1]), flags[start:end + 1])
            start = end + 1
        return out
    out = []
    for c in g.components:
        pts = glyph_points(font, c.glyphName)
        if not hasattr(c, "transform"):
            out += [(x + c.x, y + c.y, k) for x, y, k in pts]
            continue
        (a, b), (cc, d) = c.transform
        dx, dy = c.x, c.y
        if c.flags & 0x0800 and not c.flags & 0x1000:
            dx, dy = a * c.x + cc * c.y, b * c.x + d * c.y
        out += [(round_away(a * x + cc * y + dx), round_away(b * x + d * y + dy), k)
                for x, y, k in pts]
    return out


def reference_dump(path, name):
    font = TTFont(path)
    order = font.getGlyphOrder()
    cmap = font.getBestCmap()
    lines = []
    codes = sorted(c for c in cmap if c < 0x250) + sorted(c for c in cmap if c >= 0x250)[::37]
    codes += [0xE000, 0x10FFFF, 0x1F600]  # unmapped in both fonts
    for c in codes:
        lines.append("cmap %d %d" % (c, font.getGlyphID(cmap[c]) if c in cmap else 0))
    hmtx = font["hmtx"]
    for gid in range(0, len(order), 13):
        adv, lsb = hmtx[order[gid]]
        lines.append("hmtx %d %d %d" % (gid, adv, lsb))
    glyf = font["glyf"]
    composites = [i for i, n in enumerate(order) if glyf[n].isComposite()][:40]
    simples = [i for i, n in enumerate(order) if glyf[n].numberOfContours > 0][::97]
    for gid in sorted(set(composites + simples)):
        pts = glyph_points(font, order[gid])
        lines.append("pts %d " % gid + " ".join("%d,%d,%d" % p for p in pts))
    with open(os.path.join(OUT, name), "w") as f:
        f.write("\n".join(lines) + "\n")


def freetype_dump(path, name):
    face = freetype.Face(path)
    font = TTFont(path)
    cmap = font.getBestCmap()
    sample = "AaBgQ@&%8WMeo" + "\u00e9\u00c5\u03a9\u0416"
    out = b""
    for px in (16, 32, 64):
        face.set_pixel_sizes(0, px)
        for ch in sample:
            gid = font.getGlyphID(cmap[ord(ch)])
            face.load_glyph(gid, freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_NO_BITMAP |
                            freetype.FT_LOAD_RENDER)
            slot = face.glyph
            bm = slot.bitmap
            rows = b"".join(bytes(bm.buffer[r * bm.pitch:r * bm.pitch + bm.width])
                            for r in range(bm.rows))
            out += struct.pack("<6i", gid, px, slot.bitmap_left, -slot.bitmap_top, bm.width,
                               bm.rows) + rows
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(out)


# Crafted fonts.

def square(x0=0, y0=0, size=100):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0 + size, y0))
    pen.lineTo((x0 + size, y0 + size))
    pen.lineTo((x0, y0 + size))
    pen.closePath()
    return pen.glyph()


def only_off_curve():
    # Four control points: a rounded shape made of implied midpoints.
    g = Glyph()
    from fontTools.ttLib.tables._g_l_y_f import GlyphCoordinates
    g.coordinates = GlyphCoordinates([(0, 50), (50, 100), (100, 50), (50, 0)])
    g.flags = bytearray([0, 0, 0, 0])
    g.endPtsOfContours = [3]
    g.numberOfContours = 1
    g.program = None
    from fontTools.ttLib.tables import ttProgram
    g.program = ttProgram.Program()
    g.program.fromBytecode(b"")
    return g


def composite(parts, box=(0, 0, 100, 100)):
    g = Glyph()
    g.numberOfContours = -1
    g.components = []
    for name, x, y, flags, transform in parts:
        c = GlyphComponent()
        c.glyphName = name
        c.x, c.y = x, y
        c.flags = flags
        if transform is not None:
            c.transform = transform
        g.components.append(c)
    g.xMin, g.yMin, g.xMax, g.yMax = box
    return g


def build(name, glyphs, cmap_subtable=None, cmap=None):
    order = list(glyphs)
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.updateHead(created=0x7C259DC0, modified=0x7C259DC0)  # fixed: same bytes every run
    fb.font.recalcTimestamp = False
    fb.setupCharacterMap(cmap or {})
    fb.setupGlyf(glyphs, calcGlyphBounds=False)
    for n, g in glyphs.items():
        if g.numberOfContours > 0:
            g.recalcBounds(fb.font["glyf"])
    fb.setupHorizontalMetrics({n: (500 + 10 * i, 0) for i, n in enumerate(order)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Crafted", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.setupMaxp()
    if cmap_subtable is not None:
        fb.font["cmap"].tables = [cmap_subtable]
    fb.font.recalcBBoxes = False  # self-referencing composites
    fb.font["maxp"].numGlyphs = len(order)
    fb.save(os.path.join(OUT, name))


def cmap_fonts():
    names = [".notdef"] + ["g%d" % i for i in range(1, 8)]
    glyphs = {n: square() for n in names}
    glyphs[".notdef"] = Glyph()
    glyphs[".notdef"].numberOfContours = 0
    for fmt, platform, enc, mapping in (
            (4, 3, 1, {0x41: "g1", 0x42: "g5", 0x43: "g2", 0x44: "g7", 0x2764: "g3",
                       0xFFFD: "g4"}),
            (6, 3, 1, {0x30: "g1", 0x31: "g2", 0x33: "g6"}),
            (12, 3, 10, {0x41: "g1", 0x1F600: "g2", 0x1F601: "g3", 0x10FFFD: "g7"})):
        st = CmapSubtable.newSubtable(fmt)
        st.platformID, st.platEncID, st.language = platform, enc, 0
        st.cmap = mapping
        build("crafted_cmap%d.ttf" % fmt, dict(glyphs), st)


def composite_font():
    s = 0.5
    glyphs = {
        ".notdef": square(),
        "sq": square(),
        "off": only_off_curve(),
        "space": Glyph(),
        "scaled": composite([("sq", 10, 20, 0x0800, [[s, 0], [0, s]])]),
        "unscaled": composite([("sq", 10, 20, 0x0800 | 0x1000, [[s, 0], [0, s]])]),
        "xy": composite([("sq", 0, 0, 0, [[1.5, 0], [0, 0.5]])]),
        "rot": composite([("sq", 30, 0, 0x0800, [[0, 1], [-1, 0]])]),
        "bytes": composite([("sq", -5, 7, 0, None)]),
        "self": composite([("self", 0, 0, 0, None), ("sq", 1, 2, 0, None)]),
    }
    glyphs["space"].numberOfContours = 0
    prev = "sq"
    for level in range(1, 7):
        glyphs["n%d" % level] = composite([(prev, 1, 0, 0, None)])
        prev = "n%d" % level
    # Each level names the one below 16 times: 16^5 visits without a budget.
    prev = "sq"
    for level in range(1, 6):
        glyphs["b%d" % level] = composite([(prev, 0, 0, 0, None)] * 16)
        prev = "b%d" % level
    build("crafted_composite.ttf", glyphs, cmap={0x20: "space", 0x41: "sq"})
    with open(os.path.join(OUT, "crafted_composite.txt"), "w") as f:
        order = list(glyphs)
        f.write("\n".join("%s %d" % (n, order.index(n)) for n in order) + "\n")


def advances(name):
    """hmtx advances of sample characters: DejaVu Sans, and a crafted font
    of another unitsPerEm that only it maps."""
    lines = []
    for path, cps in ((DEJAVU, "Ag W.\u00e9\u4e2d"), (os.path.join(OUT, "crafted_cmap12.ttf"),
                                                     "\U0010fffd")):
        font = TTFont(path)
        cmap = font.getBestCmap()
        upem = font["head"].unitsPerEm
        for ch in cps:
            glyph = cmap.get(ord(ch), ".notdef")
            lines.append("adv %s %d %d %d" % (os.path.basename(path), upem, ord(ch),
                                               font["hmtx"][glyph][0]))
    with open(os.path.join(OUT, name), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    reference_dump(DEJAVU, "dejavu_sans.txt")
    reference_dump(LIBERATION, "liberation_sans.txt")
    freetype_dump(DEJAVU, "dejavu_freetype.bin")
    cmap_fonts()
    composite_font()
    advances("engine_advances.txt")
