#!/usr/bin/env python3
"""Writes the bundle icon ofx/resources/<identifier>.png.

A stand-in drawn here (a warm radial glow on a dark ground) until the icon is
rendered by the effect itself. Usage: scripts/make_icon.py [output.png]
"""
import math
import pathlib
import struct
import sys
import zlib

IDENTIFIER = "com.torvane.MuzzleFlash"
SIZE = 128


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pixel(x, y):
    # Glow elongated along +x from a muzzle at the left third of the icon.
    dx = (x + 0.5 - SIZE * 0.3) / (SIZE * 0.55)
    dy = (y + 0.5 - SIZE * 0.5) / (SIZE * 0.18)
    glow = math.exp(-(dx * dx + dy * dy) * 2.5) if dx > -0.4 else 0.0
    r = min(1.0, 0.08 + 1.4 * glow)
    g = min(1.0, 0.07 + 0.9 * glow * glow)
    b = min(1.0, 0.09 + 0.5 * glow ** 4)
    return bytes(round(255 * c) for c in (r, g, b)) + b"\xff"


def png():
    rows = b"".join(b"\x00" + b"".join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "ofx" / "resources" / f"{IDENTIFIER}.png"
    out.write_bytes(png())


if __name__ == "__main__":
    main()
