#!/usr/bin/env python3
"""Draws the room surface finishes and writes assets/textures/room/*.png. Pure Python (zlib
only), deterministic (fixed seeds), so it runs anywhere and gives the same bytes every time:

    python3 tools/room_textures/make_room_textures.py

Four texture sets, each an albedo, a gloss map and a reflection (specular mask) map, plus the
texture of the walls' thickness pieces:

    kitchen_wall_*       warm off-white plaster (kitchen walls and ceiling)
    kitchen_floor_*      oak planks ("wood")
    bathroom_wall_*      white glazed 20 x 20 cm tiles with light grout (bathroom and toilet)
    bathroom_floor_*     medium grey 25 x 25 cm tiles with dark grout ("gray-medium")
    contrecte            raw concrete for the cut edges of the walls

Every texture is SIZE x SIZE and covers one square metre of surface: the room builder gives
walls, floor and ceiling texture coordinates in metres. All of them tile seamlessly (the noise
is periodic). The room shader multiplies the albedo by a 0.713 grey, so albedos are bright.
"""
import math
import os
import random
import struct
import zlib

SIZE = 256
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "textures", "room")


def write_png(path, pixels):
    """pixels: list of rows (top to bottom) of (r, g, b) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b in row:
            raw += bytes((r, g, b, 255))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class PeriodicNoise:
    """Value noise on a lattice of `cells` x `cells` that wraps around, so it tiles."""

    def __init__(self, cells, seed):
        rnd = random.Random(seed)
        self.cells = cells
        self.v = [[rnd.random() for _ in range(cells)] for _ in range(cells)]

    def __call__(self, u, v):
        c = self.cells
        x, y = u * c, v * c
        x0, y0 = int(math.floor(x)), int(math.floor(y))
        fx, fy = x - x0, y - y0
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        a = self.v[y0 % c][x0 % c]
        b = self.v[y0 % c][(x0 + 1) % c]
        d = self.v[(y0 + 1) % c][x0 % c]
        e = self.v[(y0 + 1) % c][(x0 + 1) % c]
        return (a * (1 - fx) + b * fx) * (1 - fy) + (d * (1 - fx) + e * fx) * fy


def fbm(noises, u, v):
    total, weight = 0.0, 0.0
    for i, n in enumerate(noises):
        w = 0.5 ** i
        total += n(u, v) * w
        weight += w
    return total / weight


def clamp8(x):
    return max(0, min(255, int(round(x))))


def grey(x):
    g = clamp8(x)
    return (g, g, g)


def image(fn):
    return [[fn((x + 0.5) / SIZE, (y + 0.5) / SIZE) for x in range(SIZE)] for y in range(SIZE)]


def tiles(count, grout_px, base, grout, variation, seed, speckle=0.0, shine=235):
    """Square tiles, count x count per metre. Returns (albedo, gloss, reflection) images."""
    rnd = random.Random(seed)
    shade = [[1.0 + (rnd.random() - 0.5) * variation for _ in range(count)] for _ in range(count)]
    fine = PeriodicNoise(64, seed + 1)
    broad = [PeriodicNoise(4, seed + 2), PeriodicNoise(8, seed + 3)]
    half = grout_px / SIZE * 0.5

    def at(u, v):
        tu, tv = u * count, v * count
        iu, iv = int(tu) % count, int(tv) % count
        fu, fv = tu - int(tu), tv - int(tv)
        edge = min(fu, 1 - fu, fv, 1 - fv) / count  # metres from the tile's edge
        return iu, iv, edge

    def albedo(u, v):
        iu, iv, edge = at(u, v)
        if edge < half:
            n = fine(u, v)
            return tuple(clamp8(c * (0.92 + 0.12 * n)) for c in grout)
        s = shade[iv][iu] * (0.97 + 0.06 * fbm(broad, u, v))
        if speckle:
            s *= 1.0 - speckle * (fine(u * 3.7 % 1.0, v * 3.7 % 1.0) > 0.72)
        # A faint bevel: tiles darken just inside their edge.
        bevel = min(1.0, (edge - half) / (1.5 / SIZE))
        s *= 0.9 + 0.1 * bevel
        return tuple(clamp8(c * s) for c in base)

    def gloss(u, v):
        _, _, edge = at(u, v)
        return grey(60 if edge < half else shine)

    def refl(u, v):
        _, _, edge = at(u, v)
        return grey(40 if edge < half else shine - 15)

    return image(albedo), image(gloss), image(refl)


def plaster(seed):
    noises = [PeriodicNoise(c, seed + i) for i, c in enumerate((4, 8, 16, 32, 64))]
    base = (246, 240, 228)

    def albedo(u, v):
        n = fbm(noises, u, v)
        s = 0.95 + 0.08 * n
        return tuple(clamp8(c * s) for c in base)

    def gloss(u, v):
        return grey(50 + 30 * fbm(noises, u, v))

    def refl(u, v):
        return grey(45 + 20 * fbm(noises, u, v))

    return image(albedo), image(gloss), image(refl)


def planks(seed):
    """Oak planks 1 m long, 6 per metre across, ends staggered per row."""
    rows = 6
    rnd = random.Random(seed)
    offsets = [rnd.random() for _ in range(rows)]
    tones = [0.88 + rnd.random() * 0.22 for _ in range(rows * 2)]
    grain = PeriodicNoise(48, seed + 1)
    knots = PeriodicNoise(8, seed + 2)
    base = (196, 150, 102)
    gap = 1.2 / SIZE

    def at(u, v):
        row = int(v * rows) % rows
        fv = v * rows - int(v * rows)
        along = (u + offsets[row]) % 1.0
        piece = int((u + offsets[row]) // 1.0) % 2
        seam = min(fv, 1 - fv) / rows < gap * 0.5 or min(along, 1 - along) < gap * 0.5
        return row, piece, fv, seam

    def albedo(u, v):
        row, piece, fv, seam = at(u, v)
        if seam:
            return (92, 64, 40)
        # Grain runs along u: stretch the noise across v, squeeze it along u.
        g = grain((u * 0.25) % 1.0, (v * 6.0) % 1.0)
        stripes = 0.5 + 0.5 * math.sin((v * rows * 9.0 + g * 4.0) * math.pi * 2)
        s = tones[row * 2 + piece] * (0.86 + 0.1 * stripes + 0.08 * g) * (0.95 + 0.08 * knots(u, v))
        return tuple(clamp8(c * s) for c in base)

    def gloss(u, v):
        _, _, _, seam = at(u, v)
        return grey(30 if seam else 150)

    def refl(u, v):
        _, _, _, seam = at(u, v)
        return grey(20 if seam else 110)

    return image(albedo), image(gloss), image(refl)


def concrete(seed):
    noises = [PeriodicNoise(c, seed + i) for i, c in enumerate((8, 16, 32, 64, 128))]
    pores = PeriodicNoise(128, seed + 9)

    def albedo(u, v):
        n = fbm(noises, u, v)
        g = 150 + 40 * n
        if pores(u, v) > 0.8:
            g *= 0.8
        return (clamp8(g), clamp8(g * 0.99), clamp8(g * 0.97))

    return image(albedo)


def main():
    os.makedirs(OUT, exist_ok=True)
    sets = {
        "kitchen_wall": plaster(11),
        "kitchen_floor": planks(23),
        "bathroom_wall": tiles(5, 3, (250, 251, 252), (205, 207, 210), 0.03, 37),
        "bathroom_floor": tiles(4, 4, (150, 152, 155), (70, 72, 75), 0.08, 41, speckle=0.06, shine=165),
    }
    for name, (albedo, gloss, refl) in sets.items():
        write_png(os.path.join(OUT, name + "_albedo.png"), albedo)
        write_png(os.path.join(OUT, name + "_gloss.png"), gloss)
        write_png(os.path.join(OUT, name + "_reflection.png"), refl)
    write_png(os.path.join(OUT, "contrecte.png"), concrete(53))


if __name__ == "__main__":
    main()
