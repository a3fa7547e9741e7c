#!/usr/bin/env python3
"""Draws the plug-in's class icon: two meter bars (green, yellow and red zones, a white
peak line) on the panel's dark background, at 16, 32, 48 and 256 pixels, and writes
them as one icon group. Only the standard library is used, and the output depends on
nothing but this file, so the same icon comes out on every machine.

    python3 make_icon.py quelmar.ico
"""
import struct
import sys
import zlib

BACKGROUND = (40, 40, 40)
FRAME = (90, 90, 90)
GREEN = (40, 200, 70)
YELLOW = (235, 200, 40)
RED = (225, 45, 40)
WHITE = (255, 255, 255)

# Levels of the two bars and their peak lines, as fractions of the bar height.
BARS = ((0.86, 0.94), (0.66, 0.76))
# Zone borders from the bottom: green below 0.6, yellow below 0.8, red above.
YELLOW_FROM, RED_FROM = 0.6, 0.8


def draw(size):
    """Returns rows of RGBA tuples, top row first."""
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]
    margin = max(1, size // 16)
    radius = max(1, size // 8)

    def inside_rounded(x, y):
        lo, hi = margin, size - 1 - margin
        if not (lo <= x <= hi and lo <= y <= hi):
            return False
        cx = min(max(x, lo + radius), hi - radius)
        cy = min(max(y, lo + radius), hi - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2

    for y in range(size):
        for x in range(size):
            if inside_rounded(x, y):
                pixels[y][x] = BACKGROUND + (255,)

    inner = size - 2 * margin
    bar_width = max(2, inner * 5 // 16)
    gap = max(1, inner // 8)
    left0 = (size - 2 * bar_width - gap) // 2
    top = margin + max(1, inner // 8)
    bottom = size - margin - max(1, inner // 8)
    height = bottom - top

    for index, (level, peak) in enumerate(BARS):
        x0 = left0 + index * (bar_width + gap)
        for y in range(top, bottom):
            # Fraction of the bar height at the centre of this row, from the bottom.
            fraction = (bottom - y - 0.5) / height
            for x in range(x0, x0 + bar_width):
                if fraction <= level:
                    colour = GREEN if fraction < YELLOW_FROM else YELLOW if fraction < RED_FROM else RED
                else:
                    colour = FRAME if size >= 32 and x in (x0, x0 + bar_width - 1) else BACKGROUND
                pixels[y][x] = colour + (255,)
        peak_row = bottom - 1 - int(round(peak * (height - 1)))
        for y in range(peak_row, peak_row + max(1, size // 32)):
            for x in range(x0, x0 + bar_width):
                pixels[y][x] = WHITE + (255,)
    return pixels


def bmp_entry(pixels):
    """A 32-bit DIB with its AND mask, bottom row first, as icon files hold them."""
    size = len(pixels)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b''.join(bytes((b, g, r, a)) for row in reversed(pixels) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + colour + bytes(mask)


def png_entry(pixels):
    size = len(pixels)
    raw = b''.join(b'\x00' + b''.join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def icon_file(sizes):
    images = [png_entry(draw(s)) if s >= 256 else bmp_entry(draw(s)) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        dim = 0 if s >= 256 else s
        out += struct.pack('<BBBBHHII', dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b''.join(images)


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: make_icon.py OUTPUT.ico')
    with open(sys.argv[1], 'wb') as f:
        f.write(icon_file((16, 32, 48, 256)))
