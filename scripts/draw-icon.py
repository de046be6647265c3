#!/usr/bin/env python3
"""Draws res/MAINICON.png: a deep blue rounded square with a white video camera.

Standard library only. Each pixel's coverage comes from a 4x4 grid of samples, which
gives the edges their antialiasing.
"""

import os
import struct
import zlib

SIZE = 256
SAMPLES = 4
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "MAINICON.png")

TOP = (34, 84, 196)     # gradient from top to bottom of the tile
BOTTOM = (14, 36, 110)
WHITE = (255, 255, 255)


def in_rounded_rect(x, y, x0, y0, x1, y1, r):
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_lens(x, y):
    # The lens: a ring in the camera body, cut out so the tile shows through.
    d2 = (x - 110) ** 2 + (y - 128) ** 2
    return 16 ** 2 <= d2 <= 28 ** 2 or d2 <= 9 ** 2


def in_camera(x, y):
    body = in_rounded_rect(x, y, 40, 82, 164, 174, 18) and not in_lens(x, y)
    # The viewfinder: a trapezoid opening to the right.
    t = (x - 172) / 44.0
    half = 22 + 22 * t
    finder = 0 <= t <= 1 and abs(y - 128) <= half
    return body or finder


def in_tile(x, y):
    return in_rounded_rect(x, y, 8, 8, SIZE - 8, SIZE - 8, 48)


def pixel(px, py):
    tile = camera = 0
    step = 1.0 / SAMPLES
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) * step
            y = py + (sy + 0.5) * step
            if in_tile(x, y):
                tile += 1
                if in_camera(x, y):
                    camera += 1
    n = SAMPLES * SAMPLES
    if tile == 0:
        return (0, 0, 0, 0)
    t = py / (SIZE - 1)
    base = [a + (b - a) * t for a, b in zip(TOP, BOTTOM)]
    # Camera coverage within the tile blends white over the tile colour.
    k = camera / tile
    rgb = [round(c + (w - c) * k) for c, w in zip(base, WHITE)]
    return (*rgb, round(255 * tile / n))


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            row.extend(pixel(x, y))
        rows.append(row)
    with open(OUT, "wb") as f:
        f.write(png(SIZE, SIZE, rows))
    print("wrote", os.path.normpath(OUT))


if __name__ == "__main__":
    main()
