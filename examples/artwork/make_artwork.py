#!/usr/bin/env python3
"""Writes the artwork of examples/artwork.lua: logo.png (a grey picture) and bracket.dxf (a CAD
drawing with lines, arcs, circles, a bulged outline, an ellipse, a spline, points and a block
inserted with rotation and scale). Only the standard library: the files are small enough to keep
in the repository; run this again to remake them."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, width, height, grey):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\0" + bytes(grey(x, y) for x in range(width)) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def logo(x, y):
    """A ring that darkens from left to right around a solid V."""
    cx, cy, r = 60, 40, 36
    d = math.hypot(x - cx, y - cy)
    u, v = (x - cx) / r, (y - cy) / r
    in_v = -0.7 < v < 0.6 and abs(abs(u) - (0.6 - v) * 0.45) < 0.12
    if in_v:
        return 0
    if r - 6 < d < r:
        return int(230 - 200 * (x - cx + r) / (2 * r))
    return 255


def groups(*pairs):
    return "".join(f"{code}\n{value}\n" for code, value in pairs)


def bracket_dxf():
    text = groups((0, "SECTION"), (2, "HEADER"), (9, "$INSUNITS"), (70, 4), (0, "ENDSEC"))
    # A hole with its cross-hair, drawn once as a block.
    text += groups((0, "SECTION"), (2, "BLOCKS"), (0, "BLOCK"), (8, "0"), (2, "HOLE"), (70, 0),
                   (10, 0), (20, 0), (30, 0),
                   (0, "CIRCLE"), (8, "0"), (10, 0), (20, 0), (40, 2.5),
                   (0, "LINE"), (8, "0"), (10, -3.5), (20, 0), (11, 3.5), (21, 0),
                   (0, "LINE"), (8, "0"), (10, 0), (20, -3.5), (11, 0), (21, 3.5),
                   (0, "ENDBLK"), (0, "ENDSEC"))
    entities = [
        # The outline: straight edges with rounded corners (bulges of a quarter circle).
        (0, "LWPOLYLINE"), (8, "OUTLINE"), (90, 8), (70, 1),
        (10, 5), (20, 0), (10, 55), (20, 0), (42, 0.41421356),
        (10, 60), (20, 5), (10, 60), (20, 25), (42, 0.41421356),
        (10, 55), (20, 30), (10, 5), (20, 30), (42, 0.41421356),
        (10, 0), (20, 25), (10, 0), (20, 5), (42, 0.41421356),
    ]
    # The 0.41421356 bulges sit on the vertex that starts each corner arc.
    for x, angle, scale in ((12, 0, 1), (48, 45, 1.2)):
        entities += [(0, "INSERT"), (8, "HOLES"), (2, "HOLE"), (10, x), (20, 15), (41, scale),
                     (42, scale), (50, angle)]
    entities += [
        (0, "ARC"), (8, "SLOT"), (10, 30), (20, 15), (40, 8), (50, 200), (51, 340),
        (0, "ELLIPSE"), (8, "SLOT"), (10, 30), (20, 22), (11, 6), (21, 0), (40, 0.35), (41, 0),
        (42, 2 * math.pi),
        (0, "SPLINE"), (8, "SLOT"), (70, 8), (71, 3), (72, 8), (73, 4),
        (40, 0), (40, 0), (40, 0), (40, 0), (40, 1), (40, 1), (40, 1), (40, 1),
        (10, 20), (20, 4), (10, 26), (20, 10), (10, 34), (20, -2), (10, 40), (20, 4),
        (0, "POINT"), (8, "MARKS"), (10, 30), (20, 27),
        (0, "POINT"), (8, "MARKS"), (10, 33), (20, 27),
        (0, "TEXT"), (8, "MARKS"), (10, 2), (20, 32), (40, 3), (1, "BRACKET A"),
    ]
    text += groups((0, "SECTION"), (2, "ENTITIES"), *entities, (0, "ENDSEC"), (0, "EOF"))
    return text


if __name__ == "__main__":
    write_png(os.path.join(HERE, "logo.png"), 120, 80, logo)
    with open(os.path.join(HERE, "bracket.dxf"), "w") as f:
        f.write(bracket_dxf())
