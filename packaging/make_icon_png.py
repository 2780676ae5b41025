#!/usr/bin/env python3
"""Writes the program icon (the shield of make_resources.py) as a PNG of the
given size, for the desktop entries: python3 make_icon_png.py SIZE FILE.
Standard library only."""

import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import make_resources  # noqa: E402


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_bytes(canvas):
    rows = bytearray()
    for y in range(canvas.height):
        rows.append(0)
        for x in range(canvas.width):
            r, g, b = (max(0, min(255, round(c))) for c in canvas.colour[y][x])
            rows += bytes((r, g, b, max(0, min(255, round(canvas.alpha[y][x] * 255)))))
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def main():
    size, target = int(sys.argv[1]), sys.argv[2]
    with open(target, "wb") as out:
        out.write(png_bytes(make_resources.program_icon(size)))


if __name__ == "__main__":
    main()
