#!/usr/bin/python3
"""Draws the toolbar and package icons of the KiCad plugin.

The icon is a schematic in miniature (a resistor's zig-zag between two wire
stubs) under an upward arrow: "send this schematic".  It is drawn from line
segments with anti-aliased edges and written as RGBA PNG with zlib alone, so
the same script always gives the same bytes.  Run it after changing the
drawing; its outputs are committed.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Segments in a 24x24 design grid: (x0, y0, x1, y1).
RESISTOR = [(2, 17, 6, 17), (6, 17, 8, 14), (8, 14, 10, 20), (10, 20, 12, 14),
            (12, 14, 14, 20), (14, 20, 16, 14), (16, 14, 18, 17), (18, 17, 22, 17)]
ARROW = [(12, 11, 12, 3), (12, 3, 8.5, 6.5), (12, 3, 15.5, 6.5)]


def seg_distance(px, py, seg):
    x0, y0, x1, y1 = seg
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy)))
    cx, cy = x0 + t * dx, y0 + t * dy
    return ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5


def coverage(px, py, segs, half_width):
    d = min(seg_distance(px, py, s) for s in segs)
    return max(0.0, min(1.0, half_width + 0.5 - d))


def render(size, wire, accent, background=None):
    scale = 24.0 / size
    rows = []
    for y in range(size):
        row = bytearray([0])  # filter type: none
        for x in range(size):
            # Sample at the pixel centre in design units; the pen is 1.6 units wide.
            px, py = (x + 0.5) * scale, (y + 0.5) * scale
            a_wire = coverage(px / scale, py / scale,
                              [tuple(v / scale for v in s) for s in RESISTOR], 0.8 / scale)
            a_arrow = coverage(px / scale, py / scale,
                               [tuple(v / scale for v in s) for s in ARROW], 1.0 / scale)
            r, g, b, a = background or (0, 0, 0, 0)
            for colour, alpha in ((wire, a_wire), (accent, a_arrow)):
                if alpha > 0:
                    out_a = alpha + a / 255 * (1 - alpha)
                    mix = lambda c, base: round((c * alpha + base * a / 255 * (1 - alpha)) / out_a)
                    r, g, b = mix(colour[0], r), mix(colour[1], g), mix(colour[2], b)
                    a = round(out_a * 255)
            row += bytes((r, g, b, a))
        rows.append(bytes(row))
    return png(size, size, b"".join(rows))


def png(width, height, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    light = ((40, 40, 48), (0, 120, 200))    # dark strokes for a light toolbar
    dark = ((220, 220, 228), (80, 180, 255))  # light strokes for a dark toolbar
    outputs = {
        "icons/grix_light_24.png": render(24, *light),
        "icons/grix_light_48.png": render(48, *light),
        "icons/grix_dark_24.png": render(24, *dark),
        "icons/grix_dark_48.png": render(48, *dark),
        "icons/icon_64.png": render(64, *light, background=(250, 250, 252, 255)),
    }
    for rel, data in outputs.items():
        with open(os.path.join(HERE, rel), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
