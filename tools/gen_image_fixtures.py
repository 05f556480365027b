#!/usr/bin/python3
"""Writes the image decoder fixtures and their manifest.

Every picture is made by a reference tool (netpbm, ImageMagick, optipng,
gifsicle, qoiconv, icoutils, psd-tools) or, where no tool writes the variant,
by the small writers below (PNG colour types and depths, a GIF with a local
table and transparency, a PSB document). The expected pixels come from a
reference reader: pngtopam, ImageMagick's `convert x rgba:-`, gif2rgb,
`icotool -x`, psd-tools, or the known source pixels.

manifest.txt has one line per file: name, width, height and the SHA-256 of
the expected RGBA (8 bits per channel, rows from the top; 16-bit samples keep
their high byte; pixels of a GIF outside its first frame are 0, 0, 0, 0).

Usage: tools/gen_image_fixtures.py <output directory>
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
TMP = tempfile.mkdtemp()
CONVERT = "/usr/bin/convert"
manifest = []


def run(args, data=b""):
    return subprocess.run(args, input=data, stdout=subprocess.PIPE, check=True).stdout


def tmp(name):
    return os.path.join(TMP, name)


def save(name, data, width, height, rgba):
    assert len(rgba) == width * height * 4, name
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
    manifest.append((name, width, height, hashlib.sha256(rgba).hexdigest()))


# ---- Pixels and netpbm files


def picture(w, h, seed, channels=3, levels=256):
    """Smooth gradients with noise: compresses a little, exercises every filter."""
    rnd = random.Random(seed)
    out = bytearray()
    for y in range(h):
        for x in range(w):
            for c in range(channels):
                v = (x * (37 + 11 * c) + y * (23 + 5 * c) + rnd.randrange(24)) % 256
                out.append(v * (levels - 1) // 255 if levels < 256 else v)
    return bytes(out)


def ppm(w, h, rgb):
    return b"P6 %d %d 255\n" % (w, h) + rgb


def pgm(w, h, grey):
    return b"P5 %d %d 255\n" % (w, h) + grey


def pam_rgba(w, h, rgba):
    head = "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h)
    return head.encode() + rgba


def read_netpbm(data):
    """Any PNM or PAM image as (width, height, 8-bit RGBA)."""
    magic = data[:2]
    fields, at = {}, 2
    if magic == b"P7":
        end = data.index(b"ENDHDR\n")
        for line in data[3:end].decode().splitlines():
            if line and not line.startswith("#"):
                k, v = line.split(None, 1)
                fields[k] = v
        at = end + 7
        w, h, depth, maxval = (int(fields[k]) for k in ("WIDTH", "HEIGHT", "DEPTH", "MAXVAL"))
    else:
        tokens = []
        while len(tokens) < 3:
            while data[at:at + 1].isspace():
                at += 1
            start = at
            while not data[at:at + 1].isspace():
                at += 1
            tokens.append(int(data[start:at]))
        at += 1
        w, h, maxval = tokens
        depth = 3 if magic == b"P6" else 1
    size = 2 if maxval > 255 else 1
    samples = data[at:at + w * h * depth * size]
    vals = [samples[i] for i in range(0, len(samples), size)] if size == 2 else \
        [v * 255 // maxval for v in samples]
    out = bytearray()
    for i in range(w * h):
        px = vals[i * depth:(i + 1) * depth]
        if depth in (1, 2):
            out += bytes([px[0]] * 3) + bytes([px[1] if depth == 2 else 255])
        else:
            out += bytes(px[:3]) + bytes([px[3] if depth == 4 else 255])
    return w, h, bytes(out)


def png_reference(path):
    return read_netpbm(run(["pngtopam", "-alphapam", path]))


def convert_reference(path, w, h):
    return run([CONVERT, path, "-depth", "8", "rgba:-"])


# ---- A PNG writer for the colour types and depths tools do not choose


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def filter_rows(rows, bpp):
    """Each row with a filter type cycling through all five."""
    out, prev = bytearray(), bytes(len(rows[0]) if rows else 0)
    for i, row in enumerate(rows):
        t = i % 5
        line = bytearray([t])
        for x, v in enumerate(row):
            a = row[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if t == 1:
                p = a
            elif t == 2:
                p = b
            elif t == 3:
                p = (a + b) // 2
            elif t == 4:
                q = a + b - c
                pa, pb, pc = abs(q - a), abs(q - b), abs(q - c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            else:
                p = 0
            line.append((v - p) % 256)
        out += line
        prev = row
    return bytes(out)


def pack_row(samples, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = acc << depth | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc = bits = 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def write_png(w, h, ctype, depth, samples, interlace=False, plte=None, trns=None):
    """samples: one list per pixel row of w * channels integers."""
    ch = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bpp = max(1, depth * ch // 8)
    if interlace:
        data = b""
        for cx, cy, sx, sy in ADAM7:
            pw, ph = (w - cx + sx - 1) // sx, (h - cy + sy - 1) // sy
            if pw <= 0 or ph <= 0:
                continue
            rows = [pack_row([s for x in range(cx, w, sx) for s in samples[y][x * ch:(x + 1) * ch]],
                             depth) for y in range(cy, h, sy)]
            data += filter_rows(rows, bpp)
    else:
        data = filter_rows([pack_row(r, depth) for r in samples], bpp)
    ihdr = struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, 1 if interlace else 0)
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
    if plte:
        out += png_chunk(b"PLTE", plte)
    if trns:
        out += png_chunk(b"tRNS", trns)
    z = zlib.compress(data, 9)
    out += png_chunk(b"tEXt", b"Comment\0two IDAT chunks")
    out += png_chunk(b"IDAT", z[:len(z) // 2]) + png_chunk(b"IDAT", z[len(z) // 2:])
    return out + png_chunk(b"IEND", b"")


def random_samples(w, h, ch, maxval, seed):
    rnd = random.Random(seed)
    return [[rnd.randrange(maxval + 1) for _ in range(w * ch)] for _ in range(h)]


def add_png(name, data):
    with open(tmp(name), "wb") as f:
        f.write(data)
    w, h, rgba = png_reference(tmp(name))
    save(name, data, w, h, rgba)


def pngs():
    w, h = 37, 23
    src = tmp("src.ppm")
    with open(src, "wb") as f:
        f.write(ppm(w, h, picture(w, h, 1)))
    add_png("png_rgb8.png", run(["pnmtopng", src]))
    alpha = picture(w, h, 2, 1)
    with open(tmp("alpha.pgm"), "wb") as f:
        f.write(pgm(w, h, alpha))
    add_png("png_rgba8_adam7.png", run(["pnmtopng", "-interlace", "-alpha", tmp("alpha.pgm"), src]))
    run(["optipng", "-quiet", "-o2", "-i1", "-out", tmp("opt.png"), tmp("png_rgb8.png")])
    add_png("png_optipng_adam7.png", open(tmp("opt.png"), "rb").read())
    plte = bytes(random.Random(3).randrange(256) for _ in range(3 * 13))
    trns = bytes([0, 128, 255, 7])
    add_png("png_palette4_trns.png",
            write_png(w, h, 3, 4, random_samples(w, h, 1, 12, 4), False, plte, trns))
    add_png("png_grey2_adam7.png", write_png(w, h, 0, 2, random_samples(w, h, 1, 3, 5), True))
    rgb16 = random_samples(w, h, 3, 3, 6)
    rgb16 = [[v * 0x5555 for v in row] for row in rgb16]
    # pngtopam's alpha for an RGB key colour is wrong; ImageMagick's goes with its colours.
    name = "png_rgb16_trns.png"
    data = write_png(w, h, 2, 16, rgb16, False, None, struct.pack(">HHH", 0x5555, 0, 0xAAAA))
    with open(tmp(name), "wb") as f:
        f.write(data)
    _, _, colours = png_reference(tmp(name))
    alpha = convert_reference(tmp(name), w, h)
    save(name, data, w, h, bytes(colours[i] if i % 4 != 3 else alpha[i] for i in range(len(colours))))
    add_png("png_greyalpha16_adam7.png", write_png(w, h, 4, 16, random_samples(w, h, 2, 65535, 7), True))
    add_png("png_grey1.png", write_png(w, h, 0, 1, random_samples(w, h, 1, 1, 8)))


# ---- BMP


def bmps():
    w, h = 21, 13
    rgb = picture(w, h, 11)
    src = tmp("b.ppm")
    with open(src, "wb") as f:
        f.write(ppm(w, h, rgb))
    for bits, levels in ((1, 2), (4, 16), (8, 256)):
        few = tmp("few%d.ppm" % bits)
        colours = [bytes(random.Random(bits).randrange(256) for _ in range(3)) for _ in range(levels)]
        with open(few, "wb") as f:
            f.write(ppm(w, h, b"".join(colours[(x * 3 + y) % levels] for y in range(h) for x in range(w))))
        data = run(["ppmtobmp", "-bpp", str(bits), few])
        with open(tmp("x.bmp"), "wb") as f:
            f.write(data)
        save("bmp_%dbit.bmp" % bits, data, w, h, convert_reference(tmp("x.bmp"), w, h))
    run([CONVERT, src, "BMP3:" + tmp("b3.bmp")])
    save("bmp_24bit_bmp3.bmp", open(tmp("b3.bmp"), "rb").read(), w, h, convert_reference(tmp("b3.bmp"), w, h))
    with open(tmp("rgba.pam"), "wb") as f:
        f.write(pam_rgba(w, h, picture(w, h, 12, 4)))
    run([CONVERT, tmp("rgba.pam"), "BMP:" + tmp("a.bmp")])
    save("bmp_32bit_bitfields_alpha.bmp", open(tmp("a.bmp"), "rb").read(), w, h,
         convert_reference(tmp("a.bmp"), w, h))
    run([CONVERT, src, "-define", "bmp:subtype=RGB565", "BMP:" + tmp("565.bmp")])
    save("bmp_16bit_565.bmp", open(tmp("565.bmp"), "rb").read(), w, h, convert_reference(tmp("565.bmp"), w, h))


# ---- GIF


def gif_reference(path, screen, frame):
    """gif2rgb's screen with everything outside the first frame made 0, 0, 0, 0."""
    sw, sh = screen
    left, top, fw, fh = frame
    rgb = run(["gif2rgb", "-1", path])
    out = bytearray()
    for y in range(sh):
        for x in range(sw):
            inside = left <= x < left + fw and top <= y < top + fh
            out += rgb[3 * (y * sw + x):3 * (y * sw + x) + 3] + b"\xff" if inside else bytes(4)
    return bytes(out)


def lzw_plain(indices, min_size):
    """A valid LZW stream that adds no strings: a Clear before the table would widen."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    width, acc, bits, out = min_size + 1, 0, 0, bytearray()
    limit = (1 << width) - (clear + 2) - 1

    def put(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 255)
            acc >>= 8
            bits -= 8
    put(clear)
    for i, v in enumerate(indices):
        if i and i % limit == 0:
            put(clear)
        put(v)
    put(end)
    if bits:
        out.append(acc & 255)
    return bytes(out)


def sub_blocks(data):
    return b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255)) + b"\0"


def gif_local_transparent(w, h):
    """Screen larger than the frame, a global and a local table, a transparent index, interlaced."""
    rnd = random.Random(21)
    glob = bytes(rnd.randrange(256) for _ in range(3 * 4))
    local = bytes(rnd.randrange(256) for _ in range(3 * 8))
    idx = [rnd.randrange(8) for _ in range(w * h)]
    order = [r for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for r in range(start, h, step)]
    stream = [idx[r * w + x] for r in order for x in range(w)]
    out = b"GIF89a" + struct.pack("<HHBBB", w + 6, h + 4, 0x81, 0, 0) + glob
    out += b"\x21\xf9" + sub_blocks(struct.pack("<BHB", 1, 0, 5))
    out += b"\x2c" + struct.pack("<HHHHB", 2, 3, w, h, 0x80 | 0x40 | 2) + local
    out += bytes([3]) + sub_blocks(lzw_plain(stream, 3)) + b"\x3b"
    rgba = bytearray(4 * (w + 6) * (h + 4))
    for y in range(h):
        for x in range(w):
            v = idx[y * w + x]
            at = 4 * ((y + 3) * (w + 6) + x + 2)
            rgba[at:at + 4] = bytes(4) if v == 5 else local[3 * v:3 * v + 3] + b"\xff"
    return out, bytes(rgba)


def gifs():
    w, h = 29, 17
    src = tmp("g.ppm")
    with open(src, "wb") as f:
        f.write(ppm(w, h, picture(w, h, 31)))
    run([CONVERT, src, "-colors", "200", tmp("plain.gif")])
    plain = open(tmp("plain.gif"), "rb").read()
    save("gif_plain.gif", plain, w, h, gif_reference(tmp("plain.gif"), (w, h), (0, 0, w, h)))
    inter = run(["gifsicle", "--interlace", tmp("plain.gif")])
    with open(tmp("i.gif"), "wb") as f:
        f.write(inter)
    save("gif_interlaced.gif", inter, w, h, gif_reference(tmp("i.gif"), (w, h), (0, 0, w, h)))
    off = run(["gifsicle", "--logical-screen", "%dx%d" % (w + 9, h + 5), "--position", "4,3", tmp("plain.gif")])
    with open(tmp("o.gif"), "wb") as f:
        f.write(off)
    save("gif_offset.gif", off, w + 9, h + 5, gif_reference(tmp("o.gif"), (w + 9, h + 5), (4, 3, w, h)))
    data, rgba = gif_local_transparent(11, 10)
    with open(tmp("t.gif"), "wb") as f:
        f.write(data)
    run(["gif2rgb", "-1", tmp("t.gif")])  # the reference reader accepts it
    save("gif_local_transparent_interlaced.gif", data, 17, 14, rgba)


# ---- QOI and TGA


def qois():
    w, h = 33, 19
    for name, alpha in (("qoi_rgb.qoi", False), ("qoi_rgba.qoi", True)):
        if alpha:
            with open(tmp("q.pam"), "wb") as f:
                f.write(pam_rgba(w, h, picture(w, h, 41, 4)))
            run(["pamtopng", tmp("q.pam")], b"")
            png = run(["pamtopng", tmp("q.pam")])
        else:
            with open(tmp("q.ppm"), "wb") as f:
                f.write(ppm(w, h, picture(w, h, 42)))
            png = run(["pnmtopng", tmp("q.ppm")])
        with open(tmp("q.png"), "wb") as f:
            f.write(png)
        run(["qoiconv", tmp("q.png"), tmp("q.qoi")])
        save(name, open(tmp("q.qoi"), "rb").read(), w, h, png_reference(tmp("q.png"))[2])


def tgas():
    w, h = 19, 11
    rgb = picture(w, h, 51)
    few = b"".join(bytes([(x // 4) * 60, y * 20, 90]) for y in range(h) for x in range(w))
    grey = picture(w, h, 52, 1)
    cases = (("tga_cmap_rle.tga", few, [], ppm), ("tga_cmap.tga", few, ["-cmap", "-norle"], ppm),
             ("tga_rgb_rle.tga", rgb, ["-rgb"], ppm), ("tga_rgb.tga", rgb, ["-rgb", "-norle"], ppm),
             ("tga_mono_rle.tga", grey, ["-mono"], pgm))
    for name, pixels, opts, writer in cases:
        # From standard input, so no temporary name lands in the image ID.
        data = run(["ppmtotga"] + opts, writer(w, h, pixels))
        rgba = read_netpbm(writer(w, h, pixels))[2]
        save(name, data, w, h, rgba)


# ---- ICO and CUR


def icos():
    def png_of(w, h, seed, colours=0):
        rgba = picture(w, h, seed, 4)
        if colours:
            # Few colours and binary alpha, so icotool can store 1, 4 or 8 bits.
            rnd = random.Random(seed)
            table = [bytes(rnd.randrange(256) for _ in range(3)) for _ in range(colours)]
            if colours == 2:
                table = [b"\0\0\0", b"\xff\xff\xff"]  # the only 1-bit palette icotool writes
            rgba = b"".join(table[(x + 2 * y) % colours] + (b"\xff" if (x * y) % 7 else b"\0")
                            for y in range(h) for x in range(w))
        with open(tmp("i.pam"), "wb") as f:
            f.write(pam_rgba(w, h, rgba))
        path = tmp("i%d_%d.png" % (w, seed))
        with open(path, "wb") as f:
            f.write(run(["pamtopng", tmp("i.pam")]))
        return path

    def extract(ico, index):
        d = tempfile.mkdtemp()
        run(["icotool", "-x", "-i", str(index), "-o", d, ico])
        return png_reference(os.path.join(d, os.listdir(d)[0]))

    for name, opts, colours in (("ico_dib32.ico", ["-b", "32"], 0), ("ico_dib8.ico", ["-b", "8"], 200),
                                ("ico_dib4.ico", ["-b", "4"], 12), ("ico_dib1.ico", ["-b", "1"], 2),
                                ("cur_dib32.cur", ["--cursor", "-X", "3", "-Y", "5", "-b", "32"], 0)):
        path = tmp(name)
        run(["icotool", "-c", "-o", path] + opts + [png_of(24, 24, len(name), colours)])
        w, h, rgba = extract(path, 1)
        save(name, open(path, "rb").read(), w, h, rgba)
    # A 16 x 16 bitmap, a 32 x 32 bitmap and a 40 x 40 PNG: the PNG is the largest.
    multi = tmp("multi.ico")
    run(["icotool", "-c", "-o", multi, "-b", "8", png_of(16, 16, 61, 50), "-b", "32", png_of(32, 32, 62),
         "-r", png_of(40, 40, 63)])
    w, h, rgba = extract(multi, 3)
    save("ico_multi_png_best.ico", open(multi, "rb").read(), w, h, rgba)
    # The directory claims 8 x 8 for a 24 x 24 bitmap: the bitmap's own size wins.
    data = bytearray(open(tmp("ico_dib32.ico"), "rb").read())
    data[6] = data[7] = 8
    w, h, rgba = extract(tmp("ico_dib32.ico"), 1)
    save("ico_directory_size_mismatch.ico", bytes(data), w, h, rgba)


# ---- PSD and PSB


def packbits(row):
    out, i = bytearray(), 0
    while i < len(row):
        run_len = 1
        while i + run_len < len(row) and run_len < 128 and row[i + run_len] == row[i]:
            run_len += 1
        if run_len > 1:
            out += bytes([257 - run_len, row[i]])
            i += run_len
        else:
            j = i
            while j < len(row) and j - i < 128 and not (j + 1 < len(row) and row[j + 1] == row[j]):
                j += 1
            j = max(j, i + 1)
            out += bytes([j - i - 1]) + row[i:j]
            i = j
    return bytes(out)


def write_psd(w, h, mode, planes, depth, version, rle):
    """planes: one bytes object per channel, w * h samples of depth / 8 bytes."""
    head = b"8BPS" + struct.pack(">H6sHIIHH", version, b"", len(planes), h, w, depth, mode)
    body = struct.pack(">I", 0) + struct.pack(">I", 0)
    body += struct.pack(">Q" if version == 2 else ">I", 0)
    row_bytes = w * depth // 8
    rows = [p[y * row_bytes:(y + 1) * row_bytes] for p in planes for y in range(h)]
    if not rle:
        return head + body + struct.pack(">H", 0) + b"".join(rows)
    packed = [packbits(r) for r in rows]
    fmt = ">I" if version == 2 else ">H"
    return head + body + struct.pack(">H", 1) + b"".join(struct.pack(fmt, len(p)) for p in packed) + \
        b"".join(packed)


def psd_reference(path):
    """The channels of the merged image as psd-tools reads them, to RGBA.

    psd-tools' own topil() takes colour with alpha as matted against white
    and removes the matte; the decoder hands the stored planes out as they
    are, so the reference is built from the channel data: grey, RGB, or
    CMYK stored inverted through (K' x C' + 127) / 255.
    """
    from psd_tools import PSDImage
    doc = PSDImage.open(path)
    header = doc._record.header
    step = header.depth // 8
    planes = [bytes(c[::step]) for c in doc._record.image_data.get_data(header)]
    n = doc.width * doc.height
    out = bytearray()
    for i in range(n):
        if header.color_mode == 4:
            k = planes[3][i]
            rgb = [(k * planes[c][i] + 127) // 255 for c in range(3)]
            a = planes[4][i] if len(planes) > 4 else 255
        elif header.color_mode == 3:
            rgb = [planes[c][i] for c in range(3)]
            a = planes[3][i] if len(planes) > 3 else 255
        else:
            rgb = [planes[0][i]] * 3
            a = planes[1][i] if len(planes) > 1 else 255
        out += bytes(rgb + [a])
    return doc.width, doc.height, bytes(out)


def psds():
    from PIL import Image
    from psd_tools import PSDImage
    from psd_tools.constants import Compression
    w, h = 23, 14
    for name, mode, channels, comp in (("psd_rgb_rle.psd", "RGB", 3, Compression.RLE),
                                       ("psd_rgba_raw.psd", "RGBA", 4, Compression.RAW),
                                       ("psd_grey_alpha_rle.psd", "LA", 2, Compression.RLE),
                                       ("psd_cmyk_rle.psd", "CMYK", 4, Compression.RLE)):
        img = Image.frombytes(mode, (w, h), picture(w, h, len(name), channels))
        PSDImage.frompil(img, compression=comp).save(tmp(name))
        rw, rh, rgba = psd_reference(tmp(name))
        save(name, open(tmp(name), "rb").read(), rw, rh, rgba)
    # 16-bit RGB as a PSB: 64-bit section length, 32-bit row counts.
    planes = [b"".join(struct.pack(">H", v * 256 + (v ^ c)) for v in picture(w, h, 71 + c, 1)) for c in range(3)]
    data = write_psd(w, h, 3, planes, 16, 2, True)
    with open(tmp("x.psb"), "wb") as f:
        f.write(data)
    rw, rh, rgba = psd_reference(tmp("x.psb"))
    assert rgba == b"".join(bytes([planes[c][2 * i] for c in range(3)]) + b"\xff" for i in range(w * h))
    save("psb_rgb16_rle.psb", data, rw, rh, rgba)


def main():
    os.makedirs(OUT, exist_ok=True)
    for part in (pngs, bmps, gifs, qois, tgas, icos, psds):
        part()
    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        for row in manifest:
            f.write("%s %d %d %s\n" % row)


main()
