#!/usr/bin/python3
"""Writes the colour glyph fixtures.

Noto Color Emoji (fonts-noto-color-emoji), read with fontTools: for sample
emoji, the CBDT strike's PNG bytes and metrics, and Pillow's decode of them
in blue, green, red, alpha order. Crafted fonts built on fontTools'
FontBuilder: CBLC/CBDT with index formats 1-5 and image formats 17-19 plus a
strike of bitDepth 8 (crafted_cbdt.ttf), sbix with PNG and dupe glyphs
(crafted_sbix.ttf, fontTools' sbix classes), COLR v0 with CPAL
(crafted_colr.ttf, fontTools' colorLib).

colour_manifest.txt, one check a line:
  cbdt <font> <glyph> <target ppem> <ppem> <width> <height> <bearing x>
       <bearing y> <sha256 of the PNG> <sha256 of the BGRA at the strike's size>
  sbix <font> <glyph> <target ppem> <ppem> <origin x> <origin y> <sha256 of the
       PNG> <sha256 of the BGRA>
  none <font> <table> <glyph> <target ppem>   (no image expected)
<font> "noto" is the system font, others are files of this folder.

Usage: tools/gen_colour_fixtures.py <output directory>
"""
import hashlib
import io
import os
import struct
import sys

from PIL import Image
from fontTools.colorLib.builder import buildCOLR, buildCPAL
from fontTools.fontBuilder import FontBuilder
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables.sbixGlyph import Glyph as SbixGlyph
from fontTools.ttLib.tables.sbixStrike import Strike as SbixStrike

from gen_font_fixtures import square

OUT = sys.argv[1]
NOTO = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
lines = []


def sha(b):
    return hashlib.sha256(b).hexdigest()


def bgra_of(png):
    """Pillow's pixels in blue, green, red, alpha order; a pixel without
    alpha carries no colour."""
    im = Image.open(io.BytesIO(png)).convert("RGBA")
    out = bytearray()
    for r, g, b, a in im.getdata():
        out += bytes((b, g, r, a)) if a else b"\0\0\0\0"
    return bytes(out)


def png_of(w, h, seed):
    im = Image.new("RGBA", (w, h))
    im.putdata([((x * 40 + seed * 17) % 256, (y * 60 + seed * 29) % 256, (seed * 53) % 256,
                 255 if (x + y + seed) % 3 else 128) for y in range(h) for x in range(w)])
    out = io.BytesIO()
    im.save(out, "PNG")
    return out.getvalue()


def noto():
    font = TTFont(NOTO)
    cmap = font.getBestCmap()
    strike = font["CBLC"].strikes[0].bitmapSizeTable
    data = font["CBDT"].strikeData[0]
    for cp in (0x1F600, 0x2764, 0x1F44D, 0x1F308):
        name = cmap[cp]
        b = data[name]
        m = b.metrics
        lines.append("cbdt noto %d %d %d %d %d %d %d %s %s" % (
            font.getGlyphID(name), strike.ppemY, strike.ppemY, m.width, m.height, m.BearingX,
            m.BearingY, sha(b.imageData), sha(bgra_of(b.imageData))))


def base_font(names):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.updateHead(created=0x7C259DC0, modified=0x7C259DC0)  # fixed: same bytes every run
    fb.font.recalcTimestamp = False
    fb.setupCharacterMap({0x41 + i: n for i, n in enumerate(names[1:])})
    glyphs = {n: square(0, 0, 100) for n in names}
    glyphs["sq2"] = square(50, 50, 100) if "sq2" in glyphs else None
    glyphs = {n: g for n, g in glyphs.items() if g is not None}
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (600, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Colour", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    return fb


def raw(tag, data):
    t = DefaultTable(tag)
    t.data = data
    return t


def small_metrics(w, h, bx, by):
    return struct.pack(">BBbbB", h, w, bx, by, w)


def big_metrics(w, h, bx, by):
    return struct.pack(">BBbbBbbB", h, w, bx, by, w, 0, 0, h)


class Cbdt:
    """CBDT bytes with one image record per call."""

    def __init__(self):
        self.data = bytearray(struct.pack(">HH", 3, 0))

    def add(self, record):
        at = len(self.data)
        self.data += record
        return at


def image_record(fmt, png, w, h, bx, by, pad_to=0):
    if fmt == 17:
        rec = small_metrics(w, h, bx, by) + struct.pack(">I", len(png)) + png
    elif fmt == 18:
        rec = big_metrics(w, h, bx, by) + struct.pack(">I", len(png)) + png
    else:
        rec = struct.pack(">I", len(png)) + png
    return rec + b"\0" * max(0, pad_to - len(rec))


def cbdt_font():
    names = [".notdef"] + ["g%d" % i for i in range(1, 13)]
    fb = base_font(names)
    cbdt = Cbdt()
    pngs = {g: png_of(4 + g % 3, 3 + g % 2, g) for g in range(0, 13)}
    dims = {g: Image.open(io.BytesIO(pngs[g])).size for g in pngs}

    def meta(g):
        w, h = dims[g]
        return w, h, 1 + g, 10 + g

    # Each subtable: (first, last, index format, image format, glyph list).
    def subtable(first, last, ifmt, imgfmt, listed=None, png_for=lambda g: pngs[g]):
        glyphs = listed if listed is not None else list(range(first, last + 1))
        base = len(cbdt.data)
        head = struct.pack(">HHI", ifmt, imgfmt, base)
        if ifmt in (1, 3):
            offs = []
            for g in glyphs:
                offs.append(len(cbdt.data) - base)
                cbdt.add(image_record(imgfmt, png_for(g), *meta(g)))
            offs.append(len(cbdt.data) - base)
            body = b"".join(struct.pack(">I" if ifmt == 1 else ">H", o) for o in offs)
            if ifmt == 3 and len(offs) % 2:
                body += b"\0\0"
            return head + body
        if ifmt == 4:
            pairs = []
            for g in glyphs:
                pairs.append((g, len(cbdt.data) - base))
                cbdt.add(image_record(imgfmt, png_for(g), *meta(g)))
            pairs.append((0, len(cbdt.data) - base))
            return head + struct.pack(">I", len(glyphs)) + b"".join(
                struct.pack(">HH", g, o) for g, o in pairs)
        # 2 and 5: one image size and one set of big metrics for all.
        size = max(len(image_record(imgfmt, png_for(g), *meta(g))) for g in glyphs)
        w, h, bx, by = meta(glyphs[0])
        for g in glyphs:
            cbdt.add(image_record(imgfmt, png_for(g), *meta(g), pad_to=size))
        body = struct.pack(">I", size) + big_metrics(w, h, bx, by)
        if ifmt == 5:
            body += struct.pack(">I", len(glyphs)) + b"".join(struct.pack(">H", g) for g in glyphs)
        return head + body

    def strike(ppem, depth, subs):
        """subs: list of (first, last, subtable bytes)."""
        return ppem, depth, subs

    other = {g: png_of(6, 6, 100 + g) for g in range(13)}
    strikes = [
        strike(20, 32, [
            (0, 2, subtable(0, 2, 1, 17)),
            (3, 4, subtable(3, 4, 2, 19)),
            (5, 6, subtable(5, 6, 3, 18)),
            (7, 8, subtable(7, 8, 4, 17)),
            (9, 11, subtable(9, 11, 5, 19, listed=[9, 10])),
            (12, 12, subtable(12, 12, 1, 1)),  # a format we refuse
        ]),
        strike(40, 8, [(0, 12, subtable(0, 12, 1, 17, png_for=lambda g: other[g]))]),
        strike(10, 32, [(1, 1, subtable(1, 1, 1, 17, png_for=lambda g: other[g]))]),
    ]
    # CBLC: header, size records, then per strike its subtable array and subtables.
    header = struct.pack(">HHI", 3, 0, len(strikes))
    at = len(header) + 48 * len(strikes)
    records, blobs = b"", b""
    for ppem, depth, subs in strikes:
        array_at = at + len(blobs)
        array = b""
        tables = b""
        entry_base = 8 * len(subs)
        for first, last, body in subs:
            array += struct.pack(">HHI", first, last, entry_base + len(tables))
            tables += body
            if len(tables) % 4:
                tables += b"\0" * (4 - len(tables) % 4)
        first_glyph = min(s[0] for s in subs)
        last_glyph = max(s[1] for s in subs)
        records += struct.pack(">IIII", array_at, len(array) + len(tables), len(subs), 0)
        records += b"\0" * 24  # hori and vert line metrics
        records += struct.pack(">HHBBBb", first_glyph, last_glyph, ppem, ppem, depth, 1)
        blobs += array + tables
    fb.font["CBLC"] = raw("CBLC", header + records + blobs)
    fb.font["CBDT"] = raw("CBDT", bytes(cbdt.data))
    fb.save(os.path.join(OUT, "crafted_cbdt.ttf"))
    # Cross-check: fontTools reads our tables back to the same PNG bytes.
    back = TTFont(os.path.join(OUT, "crafted_cbdt.ttf"))
    order = back.getGlyphOrder()
    for g in (1, 2, 5, 7, 9):
        assert back["CBDT"].strikeData[0][order[g]].imageData == pngs[g]

    def expect(g, target, ppem, png, metrics_of):
        w, h, bx, by = metrics_of
        lines.append("cbdt crafted_cbdt.ttf %d %d %d %d %d %d %d %s %s" % (
            g, target, ppem, w, h, bx, by, sha(png), sha(bgra_of(png))))

    for g in range(0, 11):
        if g == 11:
            continue
        m = meta(g)
        if g in (3, 4, 9, 10):
            m = meta(3 if g < 9 else 9)  # shared big metrics of formats 2 and 5
        expect(g, 15, 20, pngs[g], m)
    expect(1, 8, 10, other[1], meta(1))
    expect(2, 40, 20, pngs[2], meta(2))
    lines.append("none crafted_cbdt.ttf cbdt 11 20")  # not in the format 5 list
    lines.append("none crafted_cbdt.ttf cbdt 12 20")  # image format 1


def sbix_font():
    names = [".notdef", "g1", "g2", "g3", "g4", "g5"]
    fb = base_font(names)
    sbix = newTable("sbix")
    pngs = {}
    for ppem in (16, 64):
        st = SbixStrike(ppem=ppem, resolution=72)
        png = png_of(ppem // 4, ppem // 8, ppem)
        pngs[ppem] = png
        st.glyphs["g1"] = SbixGlyph(glyphName="g1", graphicType="png ", originOffsetX=2,
                                    originOffsetY=-3, imageData=png)
        st.glyphs["g2"] = SbixGlyph(glyphName="g2", graphicType="dupe", imageData=struct.pack(">H", 1))
        st.glyphs["g3"] = SbixGlyph(glyphName="g3", graphicType="dupe", imageData=struct.pack(">H", 2))
        st.glyphs["g4"] = SbixGlyph(glyphName="g4", graphicType="jpg ", imageData=b"\xff\xd8\xff")
        st.glyphs[".notdef"] = SbixGlyph(glyphName=".notdef", graphicType="png ", imageData=png)
        sbix.strikes[ppem] = st
    fb.font["sbix"] = sbix
    fb.save(os.path.join(OUT, "crafted_sbix.ttf"))
    for g, target, ppem in ((1, 10, 16), (1, 16, 16), (1, 17, 64), (1, 200, 64), (2, 30, 64)):
        lines.append("sbix crafted_sbix.ttf %d %d %d 2 -3 %s %s" % (
            g, target, ppem, sha(pngs[ppem]), sha(bgra_of(pngs[ppem]))))
    lines.append("none crafted_sbix.ttf sbix 3 16")  # dupe of a dupe
    lines.append("none crafted_sbix.ttf sbix 4 16")  # not png
    lines.append("none crafted_sbix.ttf sbix 5 16")  # no record


def colr_font():
    names = [".notdef", "sq", "sq2", "two", "fg", "bad"]
    fb = base_font(names)
    fb.font["COLR"] = buildCOLR({"two": [("sq", 0), ("sq2", 1)],
                                 "fg": [("sq", 0xFFFF), ("sq2", 0xFFFF)],
                                 "bad": [("sq", 7), ("sq2", 0)]}, version=0)
    fb.font["CPAL"] = buildCPAL([[(1.0, 0.0, 0.0, 1.0), (0.0, 0.0, 1.0, 128 / 255)]])
    fb.save(os.path.join(OUT, "crafted_colr.ttf"))


noto()
cbdt_font()
sbix_font()
colr_font()
with open(os.path.join(OUT, "colour_manifest.txt"), "w") as f:
    f.write("\n".join(lines) + "\n")
