#!/usr/bin/env python3
"""Draws Vendrial's artwork and writes it in the formats the program embeds.

Pure Python (zlib and struct only) except empty.jpg, which ImageMagick's
`convert` writes. Run from anywhere: ./resources/make_artwork.py
The outputs are committed, so the build does not need this script.
"""

import colorsys
import math
import os
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGES = os.path.join(HERE, "images")

# ---------------------------------------------------------------- drawing


def render(size, shade, samples=4):
    """Pixels of a size x size image, row by row, as (r, g, b, a) tuples.

    shade(x, y) takes coordinates in 0..1 and returns (r, g, b, a) or None
    for transparent; samples x samples points per pixel smooth the edges.
    """
    pixels = []
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    c = shade(x, y)
                    if c is None:
                        continue
                    a = c[3] / 255.0
                    for i in range(3):
                        acc[i] += c[i] * a
                    acc[3] += a
            n = samples * samples
            if acc[3] == 0:
                pixels.append((0, 0, 0, 0))
            else:
                pixels.append(tuple(round(acc[i] / acc[3]) for i in range(3)) +
                              (round(255 * acc[3] / n),))
    return pixels


def hsl(h, s, l):
    r, g, b = colorsys.hls_to_rgb(h / 360.0, l, s)
    return (round(r * 255), round(g * 255), round(b * 255), 255)


def pie(x, y):
    """The program's picture: a pie of five slices, red to blue, with a gap."""
    dx, dy = x - 0.5, y - 0.5
    r = math.hypot(dx, dy)
    if r > 0.46:
        return None
    if r > 0.44:
        return (40, 40, 40, 255)
    angle = (math.degrees(math.atan2(-dy, dx)) + 360.0) % 360.0
    bounds = [0, 130, 215, 270, 315, 360]
    for i in range(5):
        if bounds[i] <= angle < bounds[i + 1]:
            return hsl(i * 50, 0.94, 0.47)
    return hsl(200, 0.94, 0.47)


def in_polygon(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


LEFT_ARROW = [(0.08, 0.5), (0.5, 0.1), (0.5, 0.32), (0.92, 0.32), (0.92, 0.68),
              (0.5, 0.68), (0.5, 0.9)]


def arrow_shade(color, mirror=False):
    def shade(x, y):
        if mirror:
            x = 1.0 - x
        return color if in_polygon(x, y, LEFT_ARROW) else None
    return shade


FOLDER_BACK = [(0.06, 0.22), (0.4, 0.22), (0.48, 0.32), (0.94, 0.32), (0.94, 0.86),
               (0.06, 0.86)]
FOLDER_FRONT = [(0.06, 0.42), (0.94, 0.42), (0.94, 0.86), (0.06, 0.86)]


def folder(x, y):
    if in_polygon(x, y, FOLDER_FRONT):
        return (240, 196, 64, 255)
    if in_polygon(x, y, FOLDER_BACK):
        return (200, 150, 30, 255)
    return None


def folder_delete(x, y):
    # A red cross over the folder's lower right corner.
    cx, cy, half = 0.7, 0.66, 0.26
    if abs(x - cx) < half and abs(y - cy) < half:
        if abs((x - cx) - (y - cy)) < 0.12 or abs((x - cx) + (y - cy)) < 0.12:
            return (210, 30, 30, 255)
    return folder(x, y)


# ---------------------------------------------------------------- writers


def png_bytes(size, pixels):
    raw = bytearray()
    for y in range(size):
        raw.append(0)  # no filter
        for p in pixels[y * size:(y + 1) * size]:
            raw.extend(p)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ico_bytes(size, pixels, bpp, background=(255, 255, 255)):
    """One-image Windows icon with a BMP payload of 24 or 32 bits per pixel.

    A 24-bit image has no alpha: partly covered pixels are blended over the
    background and the AND mask hides the uncovered ones.
    """
    row_bytes = (size * bpp // 8 + 3) & ~3
    mask_row = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(size)):  # BMP rows go bottom-up
        row = bytearray()
        bits = bytearray(mask_row)
        for x in range(size):
            r, g, b, a = pixels[y * size + x]
            if bpp == 32:
                row.extend((b, g, r, a))
            else:
                k = a / 255.0
                blend = [round(c * k + bg * (1 - k)) for c, bg in zip((r, g, b), background)]
                row.extend((blend[2], blend[1], blend[0]))
            if a < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        row.extend(bytes(row_bytes - len(row)))
        xor.extend(row)
        mask.extend(bits)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0,
                       len(xor) + len(mask), 0, 0, 0, 0)
    image = info + bytes(xor) + bytes(mask)
    dim = 0 if size >= 256 else size
    entry = struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, bpp, len(image), 6 + 16)
    return struct.pack("<HHH", 0, 1, 1) + entry + image


def lzw(indices, min_code_size):
    """GIF's variable-width LZW, packed least significant bit first."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    acc = nbits = 0

    def emit(code, width):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    def reset():
        return {(i,): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, width = reset()
    emit(clear, width)
    prefix = ()
    for index in indices:
        grown = prefix + (index,)
        if grown in table:
            prefix = grown
            continue
        emit(table[prefix], width)
        if next_code < 4096:
            table[grown] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table, next_code, width = reset()
        prefix = (index,)
    if prefix:
        emit(table[prefix], width)
    emit(end, width)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif_bytes(size, pixels):
    """GIF89a with a global palette; transparent pixels use palette entry 0."""
    palette = [(0, 0, 0)]
    indices = []
    for r, g, b, a in pixels:
        if a < 128:
            indices.append(0)
            continue
        if (r, g, b) not in palette:
            palette.append((r, g, b))
        indices.append(palette.index((r, g, b)))
    bits = max(1, (len(palette) - 1).bit_length())
    palette += [(0, 0, 0)] * ((1 << bits) - len(palette))
    min_code = max(2, bits)
    data = lzw(indices, min_code)
    blocks = bytearray()
    for i in range(0, len(data), 255):
        part = data[i:i + 255]
        blocks.append(len(part))
        blocks.extend(part)
    blocks.append(0)
    return (b"GIF89a" + struct.pack("<HHBBB", size, size, 0x80 | (bits - 1), 0, 0) +
            b"".join(bytes(c) for c in palette) +
            b"\x21\xf9\x04\x01\x00\x00\x00\x00" +  # transparent colour index 0
            b"\x2c" + struct.pack("<HHHHB", 0, 0, size, size, 0) +
            bytes([min_code]) + bytes(blocks) + b"\x3b")


def hard_edges(pixels):
    """GIF has one bit of transparency and a small palette: no blending."""
    return [(r, g, b, 255) if a >= 128 else (0, 0, 0, 0) for r, g, b, a in pixels]


def write(name, data):
    path = os.path.join(IMAGES, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print("wrote", os.path.relpath(path, HERE))


def main():
    icon = render(256, pie, samples=2)
    write("icon.ico", ico_bytes(256, icon, 24))
    write("icon.png", png_bytes(256, icon))
    back = (60, 110, 200, 255)
    write("back2.ico", ico_bytes(48, render(48, arrow_shade(back)), 32))
    write("back3.png", png_bytes(32, render(32, arrow_shade(back))))
    forward = (40, 150, 60, 255)
    write("quorrel_mini/action_forward.gif",
          gif_bytes(16, hard_edges(render(16, arrow_shade(forward, mirror=True), 1))))
    write("quorrel_mini/folder.gif", gif_bytes(16, hard_edges(render(16, folder, 1))))
    write("quorrel_mini/folder_delete.gif",
          gif_bytes(16, hard_edges(render(16, folder_delete, 1))))
    # The Start and Cancel buttons' glyph: a plain square in the buttons' colour.
    subprocess.run(["convert", "-size", "16x16", "xc:#e8ecf2", "-quality", "95",
                    "-strip", os.path.join(IMAGES, "empty.jpg")], check=True)
    print("wrote images/empty.jpg")


if __name__ == "__main__":
    main()
