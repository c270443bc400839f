#!/usr/bin/env python3
"""Draws the executable's icon, tilmo_app.ico: the microphone of the TILMO logo in gold and
ice blue on a night-violet tile, as 32-bit images of 16, 32, 48, 64, 128 and 256 pixels.

Each size is drawn on its own (shapes as distance fields, 4 x 4 samples a pixel), so the small
ones stay sharp. Run it again after changing the drawing: python3 make_icon.py [out.ico]
"""

import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 32, 48, 64, 128, 256)
SAMPLES = 4

NIGHT_TOP = (0x2E, 0x10, 0x63)
NIGHT_BOTTOM = (0x0B, 0x05, 0x24)
GOLD_LIGHT = (0xFF, 0xE8, 0xA0)
GOLD_DARK = (0xE0, 0x9A, 0x2A)
ICE_LIGHT = (0xE6, 0xEA, 0xFF)
ICE_DARK = (0x35, 0xD9, 0xFF)


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def rounded_box(x, y, cx, cy, half_w, half_h, radius):
    """Signed distance to a rounded rectangle (negative inside)."""
    qx = abs(x - cx) - half_w + radius
    qy = abs(y - cy) - half_h + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def lower_arc(x, y, cx, cy, radius, width):
    """Signed distance to the lower half of a ring: the microphone's cradle."""
    if y >= cy:
        d = abs(math.hypot(x - cx, y - cy) - radius)
    else:
        d = min(math.hypot(x - (cx - radius), y - cy), math.hypot(x - (cx + radius), y - cy))
    return d - width / 2


def shade(x, y):
    """Colour and coverage of one sample, x and y from 0 to 1; layers from the back."""
    layers = []
    tile = rounded_box(x, y, 0.5, 0.5, 0.47, 0.47, 0.2)
    layers.append((tile, mix(NIGHT_TOP, NIGHT_BOTTOM, y)))
    rim = abs(tile + 0.02) - 0.02
    layers.append((rim, mix(GOLD_LIGHT, GOLD_DARK, y)))
    gold = mix(GOLD_LIGHT, GOLD_DARK, (y - 0.35) / 0.5)
    layers.append((lower_arc(x, y, 0.5, 0.45, 0.21, 0.07), gold))
    layers.append((rounded_box(x, y, 0.5, 0.7, 0.035, 0.06, 0.0), gold))
    layers.append((rounded_box(x, y, 0.5, 0.77, 0.17, 0.035, 0.035), gold))
    capsule = rounded_box(x, y, 0.5, 0.38, 0.12, 0.2, 0.12)
    layers.append((capsule, mix(ICE_LIGHT, ICE_DARK, (y - 0.18) / 0.4)))
    colour, alpha = (0.0, 0.0, 0.0), 0.0
    for distance, layer_colour in layers:
        if distance < 0:
            colour, alpha = layer_colour, 1.0
    return colour, alpha


def render(size):
    """Rows of straight (not premultiplied) RGBA bytes, top row first."""
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    (cr, cg, cb), ca = shade((px + (sx + 0.5) / SAMPLES) / size,
                                             (py + (sy + 0.5) / SAMPLES) / size)
                    r, g, b, a = r + cr * ca, g + cg * ca, b + cb * ca, a + ca
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a)))
            else:
                row += b"\0\0\0"
            row.append(round(255 * a / (SAMPLES * SAMPLES)))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(size, rows):
    """A 32-bit bitmap as icons hold it: bottom row first, BGRA, then a 1-bit mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for i in range(0, len(row), 4):
            r, g, b, a = row[i:i + 4]
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    return header + bytes(pixels) + bytes(mask_stride * size)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("tilmo_app.ico")
    images = []
    for size in SIZES:
        rows = render(size)
        # Windows reads the large image as PNG; the small ones as bitmaps, as every reader can.
        images.append((size, png(size, rows) if size == 256 else dib(size, rows)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image),
                               offset + len(data))
        data += image
    out.write_bytes(directory + entries + data)


if __name__ == "__main__":
    main()
