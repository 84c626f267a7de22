#!/usr/bin/env python3
"""Draws the room-type pictograms of the icon library and writes assets/icons/*.png and
assets/IconLibrary.json. Pure Python (zlib only), so it runs anywhere:

    python3 tools/icons/make_icons.py

Each icon is 128 x 128 RGBA: a light rounded tile with a dark pictogram, anti-aliased by 4 x 4
supersampling. Entry names are the room-type member names the app looks icons up by.
"""
import json
import math
import os
import struct
import zlib

SIZE = 128
SS = 4  # samples per pixel along each axis
TILE = (232, 238, 244, 255)
INK = (36, 50, 63, 255)
ACCENT = (59, 130, 196, 255)


# --- shapes: each is (bbox, inside(x, y)) in icon pixels, y down ---------------------------
def rect(x0, y0, x1, y1, r=0.0):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return (x0, y0, x1, y1), inside


def circle(cx, cy, r):
    return (cx - r, cy - r, cx + r, cy + r), lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, w, a0=0.0, a1=360.0):
    """Ring of radius r and width w, from angle a0 to a1 (degrees, clockwise from +x on screen)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > w / 2:
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return (a0 <= a <= a1) if a0 <= a1 else (a >= a0 or a <= a1)
    e = r + w / 2
    return (cx - e, cy - e, cx + e, cy + e), inside


def line(x0, y0, x1, y1, w):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= (w / 2) ** 2
    h = w / 2
    return (min(x0, x1) - h, min(y0, y1) - h, max(x0, x1) + h, max(y0, y1) + h), inside


def polygon(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]

    def inside(x, y):
        c = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    return (min(xs), min(ys), max(xs), max(ys)), inside


def polyline(points, w):
    return [line(a[0], a[1], b[0], b[1], w) for a, b in zip(points, points[1:])]


# --- rendering -----------------------------------------------------------------------------
def render(layers):
    """layers: list of (colour, [shapes]); later layers paint over earlier ones."""
    pixels = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    offsets = [(i + 0.5) / SS for i in range(SS)]
    for colour, shapes in layers:
        for (bx0, by0, bx1, by1), inside in shapes:
            for py in range(max(0, int(by0) - 1), min(SIZE, int(math.ceil(by1)) + 1)):
                row = pixels[py]
                for px in range(max(0, int(bx0) - 1), min(SIZE, int(math.ceil(bx1)) + 1)):
                    hits = 0
                    for oy in offsets:
                        for ox in offsets:
                            if inside(px + ox, py + oy):
                                hits += 1
                    if hits:
                        a = hits / (SS * SS) * colour[3] / 255
                        r, g, b, al = row[px]
                        out_a = a + al / 255 * (1 - a)
                        if out_a <= 0:
                            continue
                        mix = lambda c, d: (c * a + d * (al / 255) * (1 - a)) / out_a
                        row[px] = (round(mix(colour[0], r)), round(mix(colour[1], g)), round(mix(colour[2], b)),
                                   round(out_a * 255))
    return pixels


def write_png(path, pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def tile():
    return (TILE, [rect(4, 4, 124, 124, 24)])


def house_outline(w=7):
    return polyline([(30, 62), (30, 100), (98, 100), (98, 62)], w) + polyline([(22, 68), (64, 30), (106, 68)], w)


# --- pictograms ----------------------------------------------------------------------------
ICONS = {
    "Bathroom": [  # bathtub with a shower head
        (INK, [rect(22, 64, 106, 72, 3), rect(28, 70, 100, 94, 14), line(38, 94, 34, 104, 6), line(90, 94, 94, 104, 6),
               line(34, 64, 34, 30, 6)] + polyline([(34, 30), (52, 30)], 6) + [rect(48, 28, 62, 36, 3)]),
        (ACCENT, [circle(50, 44, 3), circle(58, 48, 3), circle(54, 54, 3)]),
    ],
    "Kitchen": [  # cooking pot with steam
        (INK, [rect(30, 58, 98, 98, 10), rect(24, 54, 104, 62, 4), rect(56, 44, 72, 52, 3),
               line(14, 70, 30, 70, 6), line(98, 70, 114, 70, 6)]),
        (ACCENT, [ring(52, 34, 6, 4, 90, 270), ring(76, 34, 6, 4, 90, 270)]),
    ],
    "Toilet": [  # toilet seen from the side
        (INK, [rect(66, 26, 94, 62, 5), polygon([(30, 64), (94, 64), (90, 78), (74, 86), (46, 86), (32, 76)]),
               polygon([(52, 84), (74, 84), (78, 102), (48, 102)]), rect(26, 60, 70, 66, 3)]),
        (ACCENT, [rect(74, 32, 86, 38, 2)]),
    ],
    "RestOfHouse": [  # a house with a door
        (INK, house_outline() + [rect(56, 72, 72, 100, 2)]),
    ],
    "Attic": [  # roof space with a round window
        (INK, polyline([(18, 82), (64, 34), (110, 82)], 8) + [line(30, 82, 98, 82, 7), line(30, 100, 98, 100, 7),
                                                               line(30, 82, 30, 100, 7), line(98, 82, 98, 100, 7)]),
        (ACCENT, [ring(64, 64, 9, 5), line(55, 64, 73, 64, 3), line(64, 55, 64, 73, 3)]),
    ],
    "Bedroom": [  # bed with a pillow
        (INK, [rect(18, 40, 26, 100, 3), rect(18, 72, 110, 86, 4), rect(102, 66, 110, 100, 3),
               rect(30, 60, 52, 72, 6), rect(52, 62, 104, 74, 6)]),
        (ACCENT, [rect(32, 62, 50, 70, 4)]),
    ],
    "CrawlSpace": [  # house over a low hatched space
        (INK, polyline([(30, 60), (30, 78), (98, 78), (98, 60)], 7) + polyline([(22, 64), (64, 30), (106, 64)], 7)
         + [line(18, 84, 110, 84, 5), line(18, 108, 110, 108, 5), line(18, 84, 18, 108, 5), line(110, 84, 110, 108, 5)]),
        (ACCENT, [line(30 + 14 * i, 104, 40 + 14 * i, 88, 3) for i in range(6)]),
    ],
    "EntranceCorridorAndStairs": [  # stairs up to a door
        (INK, polyline([(16, 104), (34, 104), (34, 88), (52, 88), (52, 72), (70, 72), (70, 56), (88, 56)], 7)
         + [rect(86, 22, 112, 104, 3)]),
        (TILE, [rect(92, 28, 106, 104, 1)]),
        (ACCENT, [circle(102, 66, 3)]),
    ],
    "Facade": [  # front of a building with a grid of windows
        (INK, [rect(30, 20, 98, 108, 4)]),
        (TILE, [rect(40 + 18 * c, 30 + 18 * r, 52 + 18 * c, 42 + 18 * r, 2) for r in range(4) for c in range(3)]
         + [rect(58, 94, 70, 108, 1)]),
    ],
    "Garage": [  # garage with a sectional door
        (INK, polyline([(22, 104), (22, 52), (64, 26), (106, 52), (106, 104)], 7)
         + [line(36, 60 + 10 * i, 92, 60 + 10 * i, 5) for i in range(5)]),
    ],
    "Garden": [  # tree and grass
        (INK, [rect(58, 70, 70, 104, 3), line(20, 104, 108, 104, 6)]),
        (ACCENT, [circle(64, 48, 26), circle(44, 60, 16), circle(84, 60, 16)]),
    ],
    "LivingRoom": [  # sofa
        (INK, [rect(28, 44, 100, 74, 10), rect(14, 60, 32, 96, 8), rect(96, 60, 114, 96, 8), rect(24, 74, 104, 92, 5),
               rect(24, 92, 32, 104, 2), rect(96, 92, 104, 104, 2)]),
        (ACCENT, [line(64, 50, 64, 72, 3)]),
    ],
    "MeterCabinet": [  # cabinet with a lightning bolt
        (INK, [rect(30, 18, 98, 110, 6)]),
        (TILE, [rect(38, 26, 90, 102, 3)]),
        (ACCENT, [polygon([(70, 30), (46, 68), (62, 68), (56, 98), (82, 56), (66, 56), (74, 30)])]),
    ],
    "Roof": [  # roof with tile rows
        (INK, polyline([(12, 86), (64, 30), (116, 86)], 9) + [rect(84, 34, 96, 56, 2)]),
        (ACCENT, [line(40, 72, 88, 72, 5), line(52, 59, 76, 59, 5), line(28, 85, 100, 85, 5)]),
    ],
    "StorageRoom": [  # stacked boxes
        (INK, [rect(22, 62, 62, 104, 3), rect(66, 62, 106, 104, 3), rect(44, 20, 84, 60, 3)]),
        (TILE, [rect(38, 62, 46, 76, 1), rect(82, 62, 90, 76, 1), rect(60, 20, 68, 34, 1)]),
    ],
    "Balcony": [  # railing in front of a door
        (INK, [rect(40, 18, 88, 66, 4), line(14, 70, 114, 70, 7), line(14, 106, 114, 106, 7)]
         + [line(20 + 14.6 * i, 70, 20 + 14.6 * i, 106, 5) for i in range(7)]),
        (TILE, [rect(48, 26, 80, 66, 2)]),
        (ACCENT, [rect(54, 32, 74, 58, 2)]),
    ],
    "Unknown": [  # question mark
        (INK, [ring(64, 48, 20, 12, 150, 90), line(64, 68, 64, 80, 12), circle(64, 98, 7)]),
    ],
}


def file_name(name):
    out = ""
    for i, ch in enumerate(name):
        if ch.isupper() and i > 0:
            out += "_"
        out += ch.lower()
    return out + ".png"


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")
    os.makedirs(os.path.join(root, "icons"), exist_ok=True)
    entries = []
    for name, layers in ICONS.items():
        path = "icons/" + file_name(name)
        write_png(os.path.join(root, path), render([tile()] + layers))
        entries.append({"Name": name, "Icon": path})
        print("wrote", path)
    with open(os.path.join(root, "IconLibrary.json"), "w") as f:
        json.dump({"Data": entries}, f, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
