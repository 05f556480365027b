#!/usr/bin/python3
"""Writes the TIFF, camera-raw and colour fixtures and their manifest.

Pictures are written by tifffile and rewritten by tiffcp (compression,
predictor, byte order, tiles); raw files by tifffile with the colour filter
array and linear raw tags; colour files by ImageMagick with an Adobe RGB
profile from colord-data. The expected pixels come from tiff2rgba (TIFF),
from the raw rules on the known samples (raw), and from LittleCMS's transicc
on the undecorated pixels (colour, compared within 2 codes).

manifest.txt has one line per file: name, width, height, tolerance and the
SHA-256 of the expected RGBA; files with a tolerance above 0 also have their
expected RGBA beside them as <name>.rgba.

Usage: tools/gen_tiff_fixtures.py <output directory>
"""
import hashlib
import io
import os
import subprocess
import sys
import tempfile

import numpy as np
import tifffile

OUT = sys.argv[1]
TMP = tempfile.mkdtemp()
ADOBE = "/usr/share/color/icc/colord/AdobeRGB1998.icc"
W, H = 19, 13
rng = np.random.default_rng(40)
manifest = []


def run(*args, data=b""):
    return subprocess.run(args, input=data, stdout=subprocess.PIPE, check=True).stdout


def tmp(name):
    return os.path.join(TMP, name)


def save(name, data, rgba, tolerance=0):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
    if tolerance:
        with open(os.path.join(OUT, name + ".rgba"), "wb") as f:
            f.write(rgba)
    manifest.append(f"{name} {W} {H} {tolerance} {hashlib.sha256(rgba).hexdigest()}")


def tiff_case(name, array, kw, tiffcp_args):
    src = tmp("src.tif")
    tifffile.imwrite(src, array, **kw)
    out = tmp(name)
    run("tiffcp", *tiffcp_args, src, out)
    run("tiff2rgba", "-c", "none", out, tmp("ref.tif"))
    ref = tifffile.imread(tmp("ref.tif")).astype(np.uint8).tobytes()
    save(name, open(out, "rb").read(), ref)


def px(shape):
    return rng.integers(0, 256, shape).astype(np.uint8)


def main():
    os.makedirs(OUT, exist_ok=True)
    tiff_case("tiff_rgb8_lzw_pred_be_tiles.tif", px((H, W, 3)), dict(photometric="rgb"),
              ["-c", "lzw:2", "-B", "-t", "-w", "16", "-l", "16"])
    tiff_case("tiff_rgba8_zip_le.tif", px((H, W, 4)),
              dict(photometric="rgb", extrasamples=["assocalpha"]), ["-c", "zip", "-L", "-r", "4"])
    grey16 = px((H, W)).astype(np.uint16) * 257
    tiff_case("tiff_grey16_packbits_be.tif", grey16, dict(photometric="minisblack"),
              ["-c", "packbits", "-B", "-r", "3"])
    tiff_case("tiff_bilevel_white_none.tif", rng.random((H, W)) > 0.5,
              dict(photometric="miniswhite"), ["-c", "none"])

    # Raw: flat 16-bit colour filter array, level estimated 4095 (4000 -> 249).
    b = io.BytesIO()
    tifffile.imwrite(b, np.full((H, W), 4000, np.uint16), photometric=32803, rowsperstrip=4,
                     extratags=[(33421, "H", 2, (2, 2)), (33422, "B", 4, bytes([0, 1, 1, 2]))])
    save("raw_cfa16_flat.tif", b.getvalue(), bytes([249, 249, 249, 255]) * (W * H))
    # Linear raw, three 16-bit samples: their high bytes, WhiteLevel ignored.
    lin = rng.integers(0, 65536, (H, W, 3)).astype(np.uint16)
    b = io.BytesIO()
    tifffile.imwrite(b, lin, photometric=34892, planarconfig="contig",
                     extratags=[(50717, "H", 1, 1023)])
    rgba = np.concatenate([(lin >> 8).astype(np.uint8), np.full((H, W, 1), 255, np.uint8)], 2)
    save("raw_linear16.tif", b.getvalue(), rgba.tobytes())

    # Colour: the same pixels with an Adobe RGB profile; expected from transicc.
    base = px((H, W, 3))
    tifffile.imwrite(tmp("base.tif"), base, photometric="rgb")
    values = "\n".join(f"{r} {g} {b_}" for r, g, b_ in base.reshape(-1, 3)) + "\n"
    out = run("transicc", "-i", ADOBE, "-o", "*sRGB", "-t1", "-n", data=values.encode())
    srgb = np.clip(np.rint(np.array(out.split(), float)), 0, 255).astype(np.uint8).reshape(H, W, 3)
    want = np.concatenate([srgb, np.full((H, W, 1), 255, np.uint8)], 2).tobytes()
    for ext in ("tif", "psd"):
        run("convert", tmp("base.tif"), "-profile", ADOBE, tmp("colour." + ext))
        save(f"colour_adobe.{ext}", open(tmp("colour." + ext), "rb").read(), want, 2)

    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


main()
