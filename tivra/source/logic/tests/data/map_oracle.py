#!/usr/bin/env python3
"""Draws a small random map into a folder and writes what its provinces must come out as, judged pixel by pixel.

Usage: map_oracle.py <folder> <seed> <width> <height>
Writes <folder>/paths.settings, <folder>/map/... and <folder>/expected.txt with one line per province id 1..N-1:
    id pixels minx miny width height centrex centrey coastal interior runs : neighbour ids
Row 0 of the grid is the first row stored in the bitmap file."""

import os
import random
import struct
import sys


def write_bmp24(path, width, height, rows):
    stride = (width * 3 + 3) & ~3
    with open(path, "wb") as out:
        out.write(struct.pack("<2sIHHI", b"BM", 54 + stride * height, 0, 0, 54))
        out.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height, 0, 0, 0, 0))
        for row in rows:
            data = bytes(v for (r, g, b) in row for v in (b, g, r))
            out.write(data + b"\0" * (stride - len(data)))


def main():
    folder, seed, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    rng = random.Random(seed)
    count = rng.randrange(6, 14)
    seeds = [(rng.randrange(width), rng.randrange(height)) for _ in range(count)]
    grid = []
    for y in range(height):
        row = []
        for x in range(width):
            best = min(range(count), key=lambda i: ((x - seeds[i][0]) ** 2 + (y - seeds[i][1]) ** 2, i))
            row.append(best + 1)
        grid.append(row)
    # Stray pixels make split provinces and single-pixel ones; some pixels get a colour with no definition.
    for _ in range(max(1, width * height // 40)):
        x, y = rng.randrange(width), rng.randrange(height)
        grid[y][x] = rng.randrange(0, count + 1)
    ids = list(range(1, count + 1))
    seas = set(rng.sample(ids, max(1, count // 4)))
    lakes = set(rng.sample([i for i in ids if i not in seas], 1))
    white = rng.choice([i for i in ids if i not in seas and i not in lakes])
    black = rng.choice([i for i in ids if i not in seas and i not in lakes and i != white])

    colours = {0: (255, 0, 255)}
    used = set()
    for pid in ids:
        if pid == white:
            colours[pid] = (255, 255, 255)
        elif pid == black:
            colours[pid] = (0, 0, 0)
        else:
            while True:
                c = (rng.randrange(1, 255), rng.randrange(1, 255), rng.randrange(1, 255))
                if c not in used:
                    used.add(c)
                    colours[pid] = c
                    break

    mapdir = os.path.join(folder, "map")
    os.makedirs(mapdir, exist_ok=True)
    with open(os.path.join(folder, "paths.settings"), "w") as out:
        out.write("map_data = map\n")
    write_bmp24(os.path.join(mapdir, "provinces.bmp"), width, height, [[colours[p] for p in row] for row in grid])
    with open(os.path.join(mapdir, "definition.csv"), "w") as out:
        out.write("province;red;green;blue;x;x\n0;0;0;0;none;x\n")
        for pid in ids:
            out.write("%d;%d;%d;%d;P%d;x\n" % ((pid,) + colours[pid] + (pid,)))
    with open(os.path.join(mapdir, "adjacencies.csv"), "w") as out:
        out.write("From;To;Type;Through;start_x;start_y;stop_x;stop_y;Comment\n-1;-1;;-1;-1;-1;-1;-1;\n")
    with open(os.path.join(mapdir, "default.map"), "w") as out:
        out.write('definitions = "definition.csv"\nprovinces = "provinces.bmp"\nadjacencies = "adjacencies.csv"\n')
        out.write("sea_zones = LIST { %s }\n" % " ".join(str(s) for s in sorted(seas)))
        out.write("lakes = LIST { %s }\n" % " ".join(str(s) for s in sorted(lakes)))

    def is_land(pid):
        return pid != white and pid not in lakes and pid not in seas

    def is_impassable(pid):
        return pid in (white, black)

    lines = []
    for pid in ids:
        pixels = [(x, y) for y in range(height) for x in range(width) if grid[y][x] == pid]
        runs = 0
        for y in range(height):
            for x in range(width):
                if grid[y][x] == pid and (x == 0 or grid[y][x - 1] != pid):
                    runs += 1
        neighbours = set()
        for (x, y) in pixels:
            for (nx, ny) in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                if 0 <= nx < width and 0 <= ny < height and grid[ny][nx] not in (0, pid):
                    neighbours.add(grid[ny][nx])
        if pixels:
            minx = min(p[0] for p in pixels)
            miny = min(p[1] for p in pixels)
            box = (minx, miny, max(p[0] for p in pixels) + 1 - minx, max(p[1] for p in pixels) + 1 - miny)
            centre = (sum(p[0] for p in pixels) // len(pixels), sum(p[1] for p in pixels) // len(pixels))
        else:
            box, centre = (0, 0, 0, 0), (0, 0)
        land = is_land(pid)
        sea = pid in seas
        coastal = any((land and n in seas) or (sea and is_land(n)) for n in neighbours)
        interior = False
        if not is_impassable(pid) and (land or sea):
            interior = all(not is_impassable(n) and is_land(n) == land for n in neighbours)
        lines.append("%d %d %d %d %d %d %d %d %d %d %d : %s" % (
            (pid, len(pixels)) + box + centre + (int(coastal), int(interior), runs) +
            (" ".join(str(n) for n in sorted(neighbours)),)))
    with open(os.path.join(folder, "expected.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
