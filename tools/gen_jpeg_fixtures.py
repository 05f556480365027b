#!/usr/bin/python3
"""Writes the JPEG decoder fixtures, their reference pictures and manifest.

Every file comes from a reference tool: cjpeg and jpegtran (libjpeg-turbo),
ImageMagick or Pillow; a few are patched afterwards (marker segments added or
removed), as the comment of each says. Next to each <name>.jpg lies
<name>.pnm, what `djpeg -dct int -nosmooth -pnm` makes of it: the decoder's
result must stay within 3 levels of it.

manifest.txt: one line per file: name, width, height, frame marker (hex).

Usage: tools/gen_jpeg_fixtures.py <output directory>
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

OUT = sys.argv[1]
TMP = tempfile.mkdtemp()
CONVERT = "/usr/bin/convert"
manifest = []


def run(args, data=b""):
    return subprocess.run(args, input=data, stdout=subprocess.PIPE, check=True).stdout


def tmp(name):
    return os.path.join(TMP, name)


def picture(w, h, seed):
    """Gradients with noise on the left, flat colour on the right: the flat
    blocks end early, so progressive AC scans code runs of end-of-band."""
    rnd = random.Random(seed)
    out = bytearray()
    for y in range(h):
        for x in range(w):
            if x < w * 2 // 3:
                out += bytes(((x * 7 + y * 3 + rnd.randrange(48)) % 256,
                              (x * 2 + y * 9 + rnd.randrange(16)) % 256,
                              (255 - x * 5 + y * 2) % 256))
            else:
                out += bytes((200, 60 + (y // 8) * 20 % 120, 90))
    return b"P6 %d %d 255\n" % (w, h) + bytes(out)


def segments(data):
    """(marker, whole segment bytes) up to and including SOS; then the rest."""
    at, out = 2, []
    while True:
        marker = data[at + 1]
        size = struct.unpack(">H", data[at + 2:at + 4])[0]
        if marker == 0xDA:
            return out, data[at:]
        out.append((marker, data[at:at + 2 + size]))
        at += 2 + size


def frame_marker(data):
    return next(m for m, _ in segments(data)[0] if m in (0xC0, 0xC1, 0xC2))


def save(name, data):
    path = os.path.join(OUT, name + ".jpg")
    with open(path, "wb") as f:
        f.write(data)
    ref = run(["djpeg", "-dct", "int", "-nosmooth", "-pnm", path])
    with open(os.path.join(OUT, name + ".pnm"), "wb") as f:
        f.write(ref)
    w, h = (int(v) for v in ref.split(None, 3)[1:3])
    manifest.append((name, w, h, "%02x" % frame_marker(data)))


def cjpeg(ppm, *opts):
    return run(["cjpeg", "-quality", "80"] + list(opts), ppm)


# jpegtran scan scripts: DC refinement, AC refinement with end-of-band runs,
# single-component AC scans.
SCRIPTS = {
    "dc_refine": "0,1,2: 0-0, 0, 2; 0,1,2: 0-0, 2, 1; 0,1,2: 0-0, 1, 0;"
                 "0: 1-63, 0, 0; 1: 1-63, 0, 0; 2: 1-63, 0, 0;",
    "ac_refine": "0,1,2: 0-0, 0, 1; 0: 1-5, 0, 2; 2: 1-63, 0, 1; 1: 1-63, 0, 1;"
                 "0: 6-63, 0, 2; 0: 1-63, 2, 1; 0,1,2: 0-0, 1, 0; 2: 1-63, 1, 0;"
                 "1: 1-63, 1, 0; 0: 1-63, 1, 0;",
    "spectral": "0: 0-0, 0, 0; 1: 0-0, 0, 0; 2: 0-0, 0, 0; 0: 1-2, 0, 0; 0: 3-20, 0, 0;"
                "0: 21-63, 0, 0; 2: 1-63, 0, 0; 1: 1-9, 0, 0; 1: 10-63, 0, 0;",
}


def jpegtran_scans(jpeg, script, *opts):
    with open(tmp("scans.txt"), "w") as f:
        f.write(script)
    return run(["jpegtran", "-scans", tmp("scans.txt")] + list(opts), jpeg)


def sequential():
    big = picture(41, 27, 1)
    for sample in ("1x1", "2x1", "2x2", "1x2", "4x1"):
        save("seq_sample_%s" % sample, cjpeg(big, "-sample", sample))
    save("seq_restart_mcu", cjpeg(big, "-restart", "1B"))
    save("seq_restart_rows", cjpeg(big, "-restart", "1", "-sample", "1x1"))
    save("seq_grey", cjpeg(big, "-grayscale"))
    save("seq_rgb", cjpeg(big, "-rgb"))
    save("seq_optimize", cjpeg(big, "-optimize"))
    # Quality 2 needs quantisation values above 255: 16-bit tables, SOF1.
    save("seq_sof1", cjpeg(big, "-quality", "2"))
    save("seq_size_1x1", cjpeg(picture(1, 1, 2)))
    save("seq_size_17x9", cjpeg(picture(17, 9, 3)))
    save("seq_size_17x9_444", cjpeg(picture(17, 9, 4), "-sample", "1x1"))


def progressive():
    big = picture(41, 27, 5)
    save("prog_420", cjpeg(big, "-progressive"))
    save("prog_444", cjpeg(big, "-progressive", "-sample", "1x1"))
    save("prog_422", cjpeg(big, "-progressive", "-sample", "2x1"))
    save("prog_1x2", cjpeg(big, "-progressive", "-sample", "1x2"))
    save("prog_grey", cjpeg(big, "-progressive", "-grayscale"))
    save("prog_restart", cjpeg(big, "-progressive", "-restart", "2B"))
    base = cjpeg(big, "-sample", "1x1")
    for name, script in sorted(SCRIPTS.items()):
        save("prog_%s" % name, jpegtran_scans(base, script))
    save("prog_ac_refine_restart", jpegtran_scans(base, SCRIPTS["ac_refine"], "-restart", "1B"))
    grey = cjpeg(big, "-grayscale")
    save("prog_grey_ac_refine", jpegtran_scans(grey, "0: 0-0, 0, 1; 0: 1-63, 0, 2;"
                                               "0: 0-0, 1, 0; 0: 1-63, 2, 1; 0: 1-63, 1, 0;"))


def four_components():
    src = tmp("cmyk.ppm")
    with open(src, "wb") as f:
        f.write(picture(41, 27, 6))
    # ImageMagick writes Adobe YCCK (transform 2).
    run([CONVERT, src, "-colorspace", "CMYK", "-quality", "85", tmp("ycck.jpg")])
    save("ycck_magick", open(tmp("ycck.jpg"), "rb").read())
    # Pillow writes Adobe CMYK (transform 0), stored inverted.
    run(["/usr/bin/python3", "-c",
         "import sys; from PIL import Image; "
         "Image.open(sys.argv[1]).convert('CMYK').save(sys.argv[2], quality=85)",
         src, tmp("cmyk.jpg")])
    cmyk = open(tmp("cmyk.jpg"), "rb").read()
    save("cmyk_pillow", cmyk)
    # The same without its APP14 segment: four components are still CMYK.
    segs, rest = segments(cmyk)
    save("cmyk_no_adobe", b"\xff\xd8" + b"".join(s for m, s in segs if m != 0xEE) + rest)


def colour_markers():
    rgb = cjpeg(picture(41, 27, 7), "-rgb")
    segs, rest = segments(rgb)
    # A JFIF segment in front of the Adobe one: JFIF means YCbCr.
    jfif = b"\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
    save("rgb_with_jfif", b"\xff\xd8" + jfif + b"".join(s for _, s in segs) + rest)
    # No APP14: the component ids R, G, B mean RGB.
    save("rgb_ids_only", b"\xff\xd8" + b"".join(s for m, s in segs if m != 0xEE) + rest)


def main():
    os.makedirs(OUT, exist_ok=True)
    sequential()
    progressive()
    four_components()
    colour_markers()
    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        for row in manifest:
            f.write("%s %d %d %s\n" % row)


main()
