#!/usr/bin/python3
"""Writes the AV1 and AVIF decoder fixtures and their manifests.

AV1 streams (av1/*.obu) come from aomenc (--obu, one frame) on small y4m
pictures written here; av1/manifest.txt has one line per stream: the file
name, then key=value pairs of what the encoder was asked for (bit depth,
subsampling, superblock size, tile grid, superres, quantiser, tool
switches). `parse=1` marks streams without residual (flat mid-grey, or
flat-colour screen content that palette and intra block copy code exactly):
every tile of those must parse to its trailing bits.

AVIF files (avif/*.avif) come from avifenc (codecs aom, rav1e and svt) with
--grid, --clap, --irot, --imir, depths, chroma formats and an ICC profile;
the tests compare what we read with heif-info. avif/manifest.txt lists
each file with the avifenc options used.

av1/dav1d-planes.txt holds the digest of dav1d's planes for every stream.

Usage: tools/gen_avif_fixtures.py <tests/zorva/image/data> [--digests-only]
"""
import hashlib
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

OUT = sys.argv[1]
AV1 = os.path.join(OUT, "av1")
AVIF = os.path.join(OUT, "avif")
TMP = tempfile.mkdtemp()
os.makedirs(AV1, exist_ok=True)
os.makedirs(AVIF, exist_ok=True)


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tmp(name):
    return os.path.join(TMP, name)


# ---- Pictures


def flat_planes(w, h, depth, sub_x, sub_y, mono):
    """Mid-grey Y, U and V (U and V absent for mono)."""
    mid = 1 << (depth - 1)
    cw, ch = (w + sub_x) >> sub_x, (h + sub_y) >> sub_y
    planes = [[mid] * (w * h)]
    if not mono:
        planes += [[mid] * (cw * ch), [mid] * (cw * ch)]
    return planes


def screen_rgb(w, h, seed):
    """Flat-colour screen content: a few colours in sharp rectangles and
    repeated glyph-like tiles (palette and intra block copy material)."""
    rnd = random.Random(seed)
    colours = [(255, 255, 255), (20, 40, 200), (200, 30, 30), (0, 0, 0)]
    glyph = [[rnd.randrange(2) for _ in range(8)] for _ in range(8)]
    px = []
    for y in range(h):
        for x in range(w):
            c = colours[0]
            if 8 <= y < 40 and 4 <= x < w - 4 and glyph[y % 8][x % 8]:
                c = colours[3]
            elif y >= 44 and x < w // 2:
                c = colours[1]
            elif y >= 44:
                c = colours[2]
            px.append(c)
    return px


def text_rgb(w, h, seed):
    """Dark glyphs on white, the same four glyphs repeated at shifting
    offsets: what intra block copy finds."""
    rnd = random.Random(seed)
    glyphs = [[[rnd.randrange(2) for _ in range(12)] for _ in range(12)] for _ in range(4)]
    px = []
    for y in range(h):
        for x in range(w):
            shifted = x + 5 * (y // 16)
            g = glyphs[(shifted // 16 + y // 16) % 4]
            ink = y % 16 < 12 and shifted % 16 < 12 and g[y % 16][shifted % 16]
            px.append((10, 10, 10) if ink else (255, 255, 255))
    return px


def tex_rgb(w, h, seed):
    """Noisy gradients: every block has residual (header-only streams)."""
    return [tuple(row[4 * x:4 * x + 3]) for row in textured_rgba(w, h, seed) for x in range(w)]


def half_tex_rgb(w, h, seed):
    """Flat grey above noisy gradients: blocks of unlike activity, which
    delta q codes."""
    return [(128, 128, 128) if i // w < h // 2 else p for i, p in enumerate(tex_rgb(w, h, seed))]


def rgb_to_planes(px, w, h):
    """Full-range BT.601 4:4:4 8-bit."""
    ys, us, vs = [], [], []
    for r, g, b in px:
        ys.append(max(0, min(255, round(0.299 * r + 0.587 * g + 0.114 * b))))
        us.append(max(0, min(255, round(128 - 0.168736 * r - 0.331264 * g + 0.5 * b))))
        vs.append(max(0, min(255, round(128 + 0.5 * r - 0.418688 * g - 0.081312 * b))))
    return [ys, us, vs]


def subsample(plane, w, h):
    cw, ch = (w + 1) // 2, (h + 1) // 2
    out = []
    for y in range(ch):
        for x in range(cw):
            out.append(plane[min(2 * y, h - 1) * w + min(2 * x, w - 1)])
    return out


def y4m(path, w, h, depth, chroma, planes):
    tag = {"420": "420jpeg", "422": "422", "444": "444", "mono": "mono"}[chroma]
    if depth > 8:
        tag = {"420": "420", "422": "422", "444": "444", "mono": "mono"}[chroma] + "p%d" % depth
    head = b"YUV4MPEG2 W%d H%d F1:1 Ip A1:1 C%s\nFRAME\n" % (w, h, tag.encode())
    body = bytearray()
    for plane in planes:
        for v in plane:
            body += struct.pack("<H", v) if depth > 8 else bytes([v])
    with open(path, "wb") as f:
        f.write(head + body)


def png(path, w, h, rows_rgba):
    raw = b"".join(b"\0" + bytes(r) for r in rows_rgba)
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def textured_rgba(w, h, seed, alpha=False):
    rnd = random.Random(seed)
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            a = (x * 255 // max(1, w - 1)) if alpha else 255
            row += [(x * 7 + rnd.randrange(16)) % 256, (y * 5 + x) % 256, (x * y) % 256, a]
        rows.append(row)
    return rows


# ---- AV1 streams

AV1_CASES = []


def av1_case(name, w, h, depth, chroma, picture, opts, expect):
    mono = chroma == "mono"
    sub_x = 0 if chroma == "444" else 1
    sub_y = 1 if chroma in ("420", "mono") else 0
    if picture == "grey":
        planes = flat_planes(w, h, depth, sub_x, sub_y, mono)
        y4m_chroma = "420" if mono else chroma
        if mono:
            planes = flat_planes(w, h, depth, 1, 1, False)
    else:
        make, seed = {"screen": (screen_rgb, 7), "text": (text_rgb, 3), "tex": (tex_rgb, 3),
                      "half_tex": (half_tex_rgb, 3)}[picture]
        source = make(w, h, seed)
        planes = rgb_to_planes(source, w, h)
        y4m_chroma = chroma
        if chroma == "420":
            planes = [planes[0], subsample(planes[1], w, h), subsample(planes[2], w, h)]
    src = tmp(name + ".y4m")
    y4m(src, w, h, depth, y4m_chroma, planes)
    args = ["aomenc", "--limit=1", "--obu", "--cpu-used=6", "--disable-warning-prompt", "-o", os.path.join(AV1, name + ".obu"), src]
    args += ["-b", str(depth), "--input-bit-depth=%d" % depth]
    if mono:
        args.append("--monochrome")
    run(args + opts)
    # Every stream must be one the reference decoder accepts.
    run(["dav1d", "-q", "-i", os.path.join(AV1, name + ".obu"), "--demuxer", "section5", "-o",
         tmp(name + "-check.y4m")])
    fields = dict(width=w, height=h, BitDepth=depth, mono_chrome=int(mono),
                  subsampling_x=1 if mono else sub_x, subsampling_y=1 if mono else sub_y)
    fields.update(expect)
    AV1_CASES.append((name + ".obu", fields))


def q_index(q):
    return 255 if q == 63 else 4 * q


def make_av1():
    fixed = lambda q: ["--end-usage=q", "--cq-level=%d" % q, "--min-q=%d" % q, "--max-q=%d" % q]
    av1_case("grey8_420", 64, 48, 8, "420", "grey", fixed(20) + ["--sb-size=64"],
             dict(base_q_idx=q_index(20), use_128x128_superblock=0, parse=1))
    av1_case("grey10_420_sb128_tiles", 320, 256, 10, "420", "grey",
             fixed(32) + ["--sb-size=128", "--tile-columns=1", "--tile-rows=1"],
             dict(base_q_idx=q_index(32), use_128x128_superblock=1, TileColsLog2=1, TileRowsLog2=1,
                  parse=1))
    av1_case("grey8_420_tiles4x2", 256, 128, 8, "420", "grey",
             fixed(40) + ["--sb-size=64", "--tile-columns=2", "--tile-rows=1"],
             dict(base_q_idx=q_index(40), TileColsLog2=2, TileRowsLog2=1, parse=1))
    av1_case("grey12_444", 48, 40, 12, "444", "grey", fixed(10) + ["--profile=2"],
             dict(base_q_idx=q_index(10), seq_profile=2, parse=1))
    av1_case("grey8_444", 40, 40, 8, "444", "grey", fixed(24) + ["--profile=1"],
             dict(seq_profile=1, parse=1))
    av1_case("grey10_422", 72, 40, 10, "422", "grey", fixed(24) + ["--profile=2"],
             dict(seq_profile=2, parse=1))
    av1_case("grey8_mono", 56, 40, 8, "mono", "grey", fixed(28), dict(NumPlanes=1, parse=1))
    av1_case("grey8_superres", 128, 64, 8, "420", "grey",
             fixed(30) + ["--superres-mode=1", "--superres-denominator=16",
                          "--superres-kf-denominator=16"],
             dict(enable_superres=1, use_superres=1, SuperresDenom=16, parse=1))
    av1_case("grey8_tools_off", 64, 64, 8, "420", "grey",
             fixed(30) + ["--enable-cdef=0", "--enable-restoration=0", "--enable-filter-intra=0",
                          "--loopfilter-control=0"],
             dict(enable_cdef=0, enable_restoration=0, enable_filter_intra=0, loop_filter_level0=0,
                  loop_filter_level1=0, parse=1))
    av1_case("grey8_tools_on", 64, 64, 8, "420", "grey",
             fixed(30) + ["--enable-cdef=1", "--enable-restoration=1", "--enable-filter-intra=1",
                          "--cpu-used=1"],
             dict(enable_cdef=1, enable_restoration=1, enable_filter_intra=1, parse=1))
    av1_case("grey8_deltaq", 128, 128, 8, "420", "grey",
             ["--usage=2", "--deltaq-mode=3", "--end-usage=q", "--cq-level=30"],
             dict(parse=1))
    # (aomenc 3.6 writes streams that no decoder accepts with --timing-info=model.)
    av1_case("grey8_timing", 64, 48, 8, "420", "grey",
             fixed(20) + ["--timing-info=constant", "--full-still-picture-hdr"],
             dict(reduced_still_picture_header=0, parse=1))
    av1_case("grey8_grain", 64, 48, 8, "420", "grey", fixed(20) + ["--film-grain-test=1"],
             dict(film_grain_params_present=1, parse=1))
    # A frame header OBU, three tile group OBUs and frame ids.
    av1_case("grey8_tile_groups", 256, 128, 8, "420", "grey",
             fixed(40) + ["--sb-size=64", "--tile-columns=2", "--tile-rows=1",
                          "--num-tile-groups=3", "--error-resilient=1", "--full-still-picture-hdr"],
             dict(base_q_idx=q_index(40), TileColsLog2=2, TileRowsLog2=1,
                  reduced_still_picture_header=0, frame_id_numbers_present_flag=1, parse=1))
    av1_case("grey8_full_hdr", 64, 48, 8, "420", "grey", fixed(20) + ["--full-still-picture-hdr"],
             dict(reduced_still_picture_header=0, parse=1))
    av1_case("screen8_444", 96, 64, 8, "444", "screen",
             ["--profile=1", "--tune-content=screen", "--enable-palette=1", "--enable-intrabc=0",
              "--lossless=1"],
             dict(seq_profile=1, allow_screen_content_tools=1, parse=1))
    av1_case("text8_444_intrabc", 256, 128, 8, "444", "text",
             ["--profile=1", "--tune-content=screen", "--enable-palette=1", "--enable-intrabc=1",
              "--cpu-used=4", "--end-usage=q", "--cq-level=20"],
             dict(seq_profile=1, allow_screen_content_tools=1, allow_intrabc=1, parse=1))
    av1_case("screen8_420", 96, 64, 8, "420", "screen",
             ["--tune-content=screen", "--enable-palette=1", "--enable-intrabc=0", "--lossless=1"],
             dict(allow_screen_content_tools=1, parse=1))
    # Textured pictures: only the frame header is checked (blocks carry
    # residual), against the quantiser, delta and filter switches asked for.
    av1_case("tex8_deltaq", 128, 128, 8, "420", "half_tex",
             ["--usage=2", "--deltaq-mode=3", "--delta-lf-mode=1", "--end-usage=q",
              "--cq-level=30"],
             dict(base_q_idx=q_index(30), delta_q_present=1, delta_lf_present=1))
    av1_case("tex8_qm", 64, 64, 8, "420", "tex",
             fixed(30) + ["--enable-qm=1", "--qm-min=5", "--qm-max=5"],
             dict(base_q_idx=q_index(30), delta_q_present=0, using_qmatrix=1, qm_y=5, qm_u=5))
    av1_case("tex8_lr", 64, 64, 8, "420", "tex",
             fixed(40) + ["--enable-restoration=1", "--enable-cdef=1", "--cpu-used=1"],
             dict(base_q_idx=q_index(40), enable_restoration=1, enable_cdef=1, UsesLr=1))
    av1_case("tex8_filters_off", 64, 64, 8, "420", "tex",
             fixed(40) + ["--enable-cdef=0", "--enable-restoration=0", "--loopfilter-control=0"],
             dict(base_q_idx=q_index(40), enable_cdef=0, enable_restoration=0, UsesLr=0,
                  cdef_bits=0, loop_filter_level0=0, loop_filter_level1=0))
    av1_case("tex8_lossless", 64, 64, 8, "420", "tex", ["--lossless=1"], dict(base_q_idx=0))
    av1_case("tex10_444_filters_off", 64, 48, 10, "444", "tex",
             fixed(32) + ["--profile=1", "--enable-cdef=0", "--enable-restoration=0",
                          "--loopfilter-control=0"],
             dict(base_q_idx=q_index(32), enable_cdef=0, enable_restoration=0, UsesLr=0,
                  loop_filter_level0=0, loop_filter_level1=0))
    off = ["--enable-cdef=0", "--enable-restoration=0", "--loopfilter-control=0"]
    off_fields = dict(enable_cdef=0, enable_restoration=0, UsesLr=0, loop_filter_level0=0,
                      loop_filter_level1=0)
    av1_case("tex12_420_filters_off", 64, 64, 12, "420", "tex", fixed(24) + ["--profile=2"] + off,
             dict(base_q_idx=q_index(24), **off_fields))
    av1_case("tex8_mono_filters_off", 48, 40, 8, "mono", "tex", fixed(36) + off,
             dict(base_q_idx=q_index(36), **off_fields))
    av1_case("tex10_422_filters_off", 64, 32, 10, "422", "tex", fixed(28) + ["--profile=2"] + off,
             dict(base_q_idx=q_index(28), **off_fields))
    av1_case("tex8_sb128_tiles_filters_off", 256, 192, 8, "420", "tex",
             fixed(30) + ["--sb-size=128", "--tile-columns=1", "--tile-rows=1"] + off,
             dict(base_q_idx=q_index(30), use_128x128_superblock=1, TileColsLog2=1, TileRowsLog2=1,
                  **off_fields))
    av1_case("tex8_reduced_tx_filters_off", 64, 64, 8, "420", "tex",
             fixed(30) + ["--reduced-tx-type-set=1"] + off,
             dict(base_q_idx=q_index(30), reduced_tx_set=1, **off_fields))
    av1_case("tex8_qm_filters_off", 64, 64, 8, "420", "tex",
             fixed(30) + ["--enable-qm=1", "--qm-min=5", "--qm-max=5"] + off,
             dict(base_q_idx=q_index(30), using_qmatrix=1, qm_y=5, qm_u=5, **off_fields))
    av1_case("tex8_deltaq_filters_off", 128, 128, 8, "420", "half_tex",
             ["--usage=2", "--deltaq-mode=3", "--end-usage=q", "--cq-level=30"] + off,
             dict(base_q_idx=q_index(30), delta_q_present=1, **off_fields))
    # Each in-loop filter alone, then all of them at other depths and layouts
    # over several restoration units and stripes.
    only = lambda keep: [o for o in off if not o.startswith(keep)]
    av1_case("tex8_deblock_only", 64, 64, 8, "420", "tex", fixed(40) + only("--loopfilter"),
             dict(base_q_idx=q_index(40), enable_cdef=0, UsesLr=0))
    av1_case("tex8_cdef_only", 64, 64, 8, "420", "tex",
             fixed(40) + ["--enable-cdef=1"] + only("--enable-cdef"),
             dict(base_q_idx=q_index(40), enable_cdef=1, UsesLr=0, loop_filter_level0=0,
                  loop_filter_level1=0))
    av1_case("tex8_lr_only", 96, 96, 8, "420", "tex",
             fixed(40) + ["--enable-restoration=1", "--cpu-used=1"] + only("--enable-restoration"),
             dict(base_q_idx=q_index(40), enable_cdef=0, UsesLr=1, loop_filter_level0=0,
                  loop_filter_level1=0))
    av1_case("tex8_superres_only", 128, 64, 8, "420", "tex",
             fixed(30) + ["--superres-mode=1", "--superres-denominator=13",
                          "--superres-kf-denominator=13"] + off,
             dict(use_superres=1, SuperresDenom=13, enable_cdef=0, UsesLr=0))
    all_on = ["--enable-cdef=1", "--enable-restoration=1", "--cpu-used=1"]
    av1_case("tex10_444_filters", 144, 136, 10, "444", "tex",
             fixed(36) + ["--profile=1"] + all_on, dict(base_q_idx=q_index(36), enable_cdef=1))
    av1_case("tex12_422_filters", 136, 72, 12, "422", "tex",
             fixed(30) + ["--profile=2"] + all_on, dict(base_q_idx=q_index(30), enable_cdef=1))
    av1_case("tex8_mono_filters", 120, 136, 8, "mono", "tex", fixed(44) + all_on,
             dict(base_q_idx=q_index(44), enable_cdef=1))
    av1_case("tex8_420_superres_filters", 200, 152, 8, "420", "tex",
             fixed(40) + all_on + ["--superres-mode=1", "--superres-denominator=11",
                                   "--superres-kf-denominator=11"],
             dict(use_superres=1, SuperresDenom=11, enable_cdef=1))
    av1_case("tex8_segments", 128, 128, 8, "420", "half_tex",
             ["--aq-mode=1", "--end-usage=q", "--cq-level=30", "--cpu-used=4"] + all_on[:2],
             dict(enable_cdef=1))
    with open(os.path.join(AV1, "manifest.txt"), "w") as f:
        for name, fields in AV1_CASES:
            f.write(name + " " + " ".join("%s=%s" % kv for kv in sorted(fields.items())) + "\n")


# ---- AVIF files


def make_avif():
    lines = []
    srgb = tmp("tex.png")
    png(srgb, 64, 48, textured_rgba(64, 48, 3))
    alpha = tmp("alpha.png")
    png(alpha, 64, 48, textured_rgba(64, 48, 4, alpha=True))
    grid_src = tmp("grid.png")
    png(grid_src, 128, 128, textured_rgba(128, 128, 5))
    grey = tmp("grey.png")
    png(grey, 48, 32, [[128, 128, 128, 255] * 48 for _ in range(32)])
    icc = tmp("profile.icc")
    with open(icc, "wb") as f:
        f.write(b"\0\0\0\x80" + b"test" + bytes(120))
    cases = [
        ("tex8_444_aom.avif", srgb, ["-c", "aom", "-d", "8", "-y", "444"]),
        ("tex10_420_aom.avif", srgb, ["-c", "aom", "-d", "10", "-y", "420"]),
        ("tex12_422_aom.avif", srgb, ["-c", "aom", "-d", "12", "-y", "422"]),
        ("tex8_400_aom.avif", srgb, ["-c", "aom", "-d", "8", "-y", "400"]),
        ("tex8_420_rav1e.avif", srgb, ["-c", "rav1e", "-d", "8", "-y", "420"]),
        ("tex8_420_svt.avif", srgb, ["-c", "svt", "-d", "8", "-y", "420"]),
        ("alpha8_444_aom.avif", alpha, ["-c", "aom", "-y", "444"]),
        ("alpha8_premul_aom.avif", alpha, ["-c", "aom", "-y", "444", "--premultiply"]),
        ("grid2x2_aom.avif", grid_src, ["-c", "aom", "-y", "444", "--grid", "2x2"]),
        ("clap_aom.avif", srgb, ["-c", "aom", "--clap", "40,1,30,1,0,1,0,1"]),
        ("irot1_aom.avif", srgb, ["-c", "aom", "--irot", "1"]),
        ("imir0_aom.avif", srgb, ["-c", "aom", "--imir", "0"]),
        ("icc_aom.avif", srgb, ["-c", "aom", "--icc", icc]),
        ("grey8_444_full.avif", grey, ["-c", "aom", "-y", "444", "-r", "full"]),
    ]
    for name, src, opts in cases:
        if "svt" in opts and name.startswith("tex8_420_svt"):
            # svt needs sizes in multiples of 8 and at least 64 x 64.
            src = tmp("tex64.png")
            png(src, 64, 64, textured_rgba(64, 64, 6))
        run(["avifenc", "-s", "8", "--min", "20", "--max", "30"] + opts + [src, os.path.join(AVIF, name)])
        lines.append(name + " " + " ".join(o.replace(TMP + "/", "") for o in opts))
    with open(os.path.join(AVIF, "manifest.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def write_dav1d_digests():
    """av1/dav1d-planes.txt: per stream, the SHA-256 of dav1d's decoded planes
    (Y, U, V in order; one byte per sample at 8 bits, else two, little-endian;
    film grain off), the reference the decoder's output is held to."""
    lines = []
    for name in sorted(n for n in os.listdir(AV1) if n.endswith(".obu")):
        out = tmp(name + ".yuv")
        run(["dav1d", "-q", "-i", os.path.join(AV1, name), "--demuxer", "section5",
             "--filmgrain", "0", "-o", out])
        with open(out, "rb") as f:
            lines.append("%s %s" % (name, hashlib.sha256(f.read()).hexdigest()))
    with open(os.path.join(AV1, "dav1d-planes.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if "--digests-only" not in sys.argv:
    make_av1()
    make_avif()
write_dav1d_digests()
