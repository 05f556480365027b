#!/usr/bin/python3
"""Writes the WebP fixtures and their manifest.

Every file is made by Debian's webp tools (cwebp, img2webp, gif2webp,
webpmux) from small pictures drawn here with Pillow. manifest.txt has one
line per file: name, width, height, the reference and the SHA-256 of what
it gives:
  rgba  `dwebp -pam` (lossless pictures, exact), or Pillow's composed
        first frame for animations;
  yuv   `dwebp -yuv` (the exact Y, U and V planes of a lossy picture,
        then its alpha plane when it has one).

Usage: tools/gen_webp_fixtures.py <output directory>
"""
import hashlib
import os
import subprocess
import sys
import tempfile

from PIL import Image

OUT = sys.argv[1]
TMP = tempfile.mkdtemp()
manifest = []


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          check=True).stdout


def tmp(name):
    return os.path.join(TMP, name)


def picture(w, h, seed, alpha):
    im = Image.new("RGBA", (w, h))
    for y in range(h):
        for x in range(w):
            a = 255 if not alpha else (x * 255 // max(w - 1, 1) + seed) % 256
            im.putpixel((x, y), ((x * 15 + seed) % 256, (y * 19 + seed * 3) % 256,
                                 (x * y + seed) % 256, a))
    return im


def source(name, w, h, seed, alpha):
    path = tmp(name + ".png")
    picture(w, h, seed, alpha).save(path)
    return path


def pam_rgba(path):
    pam = run(["dwebp", "-quiet", path, "-pam", "-o", "-"])
    head, _, rest = pam.partition(b"ENDHDR\n")
    return rest


def pillow_frame0(path):
    with Image.open(path) as im:
        im.seek(0)
        return im.convert("RGBA").tobytes()


def keep(name, made, w, h, ref):
    with open(made, "rb") as f:
        data = f.read()
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
    if ref == "rgba":
        digest = hashlib.sha256(pam_rgba(made)).hexdigest()
    elif ref == "frame0":
        ref, digest = "rgba", hashlib.sha256(pillow_frame0(made)).hexdigest()
    else:
        digest = hashlib.sha256(run(["dwebp", "-quiet", made, "-yuv", "-o", "-"])).hexdigest()
    manifest.append((name, w, h, ref, digest))


def cwebp(name, src, w, h, ref, *args):
    out = tmp(name)
    run(["cwebp", "-quiet", *args, src, "-o", out])
    keep(name, out, w, h, ref)
    return out


def still():
    a = source("a", 17, 13, 1, False)
    t = source("t", 17, 13, 2, True)
    lossy = cwebp("lossy_q75.webp", a, 17, 13, "yuv", "-q", "75")
    cwebp("lossless_z6.webp", a, 17, 13, "rgba", "-lossless", "-z", "6", "-exact")
    cwebp("lossless_alpha.webp", t, 17, 13, "rgba", "-lossless", "-exact")
    cwebp("lossy_alpha_lossless.webp", t, 17, 13, "yuv", "-q", "75", "-alpha_method", "1",
          "-alpha_filter", "best", "-exact")
    cwebp("lossy_alpha_raw.webp", t, 17, 13, "yuv", "-q", "75", "-alpha_method", "0",
          "-alpha_filter", "none", "-exact")
    # ICC, EXIF and XMP chunks: webpmux adds them and sets the flags.
    icc = tmp("profile.icc")
    with open(icc, "wb") as f:
        f.write(bytes(range(200)))
    meta = tmp("meta.bin")
    with open(meta, "wb") as f:
        f.write(b"Exif\0\0MM\0*" + bytes(20))
    step = tmp("step.webp")
    run(["webpmux", "-set", "icc", icc, lossy, "-o", step])
    run(["webpmux", "-set", "exif", meta, step, "-o", tmp("step2.webp")])
    run(["webpmux", "-set", "xmp", meta, tmp("step2.webp"), "-o", tmp("meta.webp")])
    keep("lossy_icc_exif_xmp.webp", tmp("meta.webp"), 17, 13, "yuv")


def animations():
    a = source("fa", 17, 13, 3, False)
    b = source("fb", 17, 13, 4, True)
    out = tmp("img2webp.webp")
    run(["img2webp", "-q", "70", "-mixed", a, b, "-o", out])
    keep("anim_img2webp.webp", out, 17, 13, "frame0")
    # Frame 0 smaller than the canvas, at an offset, blended over a
    # transparent background; a second frame sets the canvas size.
    small = tmp("small.webp")
    run(["cwebp", "-quiet", "-lossless", "-exact", source("fs", 9, 7, 5, True), "-o", small])
    big = tmp("big.webp")
    run(["cwebp", "-quiet", "-lossless", b, "-o", big])
    out = tmp("offset.webp")
    run(["webpmux", "-frame", small, "+50+4+2+0+b", "-frame", big, "+50+0+0+0-b", "-bgcolor",
         "0,0,0,0", "-loop", "3", "-o", out])
    keep("anim_offset_blend.webp", out, 17, 13, "frame0")
    gif = tmp("g.gif")
    Image.open(a).convert("P").save(gif, save_all=True, duration=100, loop=0,
                                    append_images=[Image.open(b).convert("P")])
    out = tmp("gif2webp.webp")
    run(["gif2webp", "-quiet", gif, "-o", out])
    keep("anim_gif2webp.webp", out, 17, 13, "frame0")


still()
animations()
with open(os.path.join(OUT, "manifest.txt"), "w") as f:
    for row in manifest:
        f.write("%s %d %d %s %s\n" % row)
