#!/usr/bin/env python3
"""The demo's icon, drawn for it: a striped sun setting into bars of colour under a starry sky.

   packaging/icon/draw_icon.py OUT_DIR
writes OUT_DIR/demo.ico (16, 24, 32, 48, 64 and 256 pixels, each a PNG inside) and
OUT_DIR/demo-256.png, OUT_DIR/demo-48.png and OUT_DIR/demo-32.png. The same bytes on every run.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 24, 32, 48, 64, 256)
# The bars below the horizon, from the top down: dark blue to orange.
BARS = ((0x10, 0x10, 0x40), (0x30, 0x18, 0x70), (0x80, 0x20, 0x80), (0xE0, 0x40, 0x60), (0xFF, 0xA0, 0x30))
STARS = ((0.22, 0.18, 1.0), (0.70, 0.12, 0.8), (0.50, 0.30, 0.6), (0.84, 0.34, 0.9), (0.12, 0.40, 0.5), (0.35, 0.08, 0.5))


def colour_at(x, y):
    """The icon at (x, y) in [0, 1): RGBA. A rounded square; a sky, a sun on bars."""
    corner = 0.18
    dx = max(corner - x, x - (1 - corner), 0)
    dy = max(corner - y, y - (1 - corner), 0)
    if dx * dx + dy * dy > corner * corner:
        return (0, 0, 0, 0)
    if y < 0.55:
        # The sky: dark blue to purple, stars in it, the sun sinking into the bars, striped.
        t = y / 0.55
        r, g, b = (int(0x08 + 0x30 * t), int(0x08 + 0x08 * t), int(0x30 + 0x40 * t))
        for sx, sy, s in STARS:
            if (x - sx) ** 2 + (y - sy) ** 2 < (0.025 * s) ** 2:
                r, g, b = 0xFF, 0xFF, 0xE0
        if (x - 0.5) ** 2 + (y - 0.58) ** 2 < 0.24 ** 2:
            band = int((0.58 - y) / 0.04)
            if band % 2 == 0 or y < 0.42:
                r, g, b = 0xFF, 0xE0, 0x40
        return (r, g, b, 255)
    # The bars: each one bright in its middle and darker at its edges.
    t = (y - 0.55) / 0.45
    i = min(int(t * len(BARS)), len(BARS) - 1)
    within = t * len(BARS) - i
    shade = 0.55 + 0.45 * math.sin(math.pi * within)
    r, g, b = BARS[i]
    return (int(r * shade), int(g * shade), int(b * shade), 255)


def draw(size):
    """size x size RGBA, four samples a pixel a side for smooth edges."""
    n = 4
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    for k in range(3):
                        acc[k] += c[k] * c[3]
                    acc[3] += c[3]
            a = acc[3]
            row += bytes((acc[0] // a, acc[1] // a, acc[2] // a, a // (n * n)) if a else (0, 0, 0, 0))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, blob in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return header + entries + data


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    pngs = {size: png(size, draw(size)) for size in SIZES}
    (out / "demo.ico").write_bytes(ico(sorted(pngs.items())))
    for size in (256, 48, 32):
        (out / f"demo-{size}.png").write_bytes(pngs[size])


if __name__ == "__main__":
    main()
