#!/usr/bin/env python3
"""Draws the sample world's map into game/map: the province, terrain, rivers and height bitmaps, and the map's
table and script files, which must agree with the drawn provinces (definitions, adjacencies, ports, areas,
regions, climate, default.map).

Deterministic: the same script always writes the same bytes. Run from anywhere:
    python3 tivra/tools/draw_sample_map.py
Row 0 of every grid is the first pixel row stored in the bitmap files (the bottom row of the picture)."""

import math
import os
import random
import struct

WIDTH = 256
HEIGHT = 192
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "game", "map")


def write_bmp(path, width, height, bytes_per_pixel, rows, palette=None):
    """rows[y] is a bytes object of width * bytes_per_pixel; row 0 is written first."""
    stride = (width * bytes_per_pixel + 3) & ~3
    palette_bytes = b""
    if bytes_per_pixel == 1:
        palette_bytes = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + 40 + len(palette_bytes)
    size = offset + stride * height
    header = struct.pack("<2sIHHI", b"BM", size, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bytes_per_pixel * 8, 0, stride * height, 2835, 2835,
                       len(palette) if palette else 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + palette_bytes)
        for row in rows:
            out.write(row + b"\0" * (stride - len(row)))


def inside_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


# Shapes of the world.
def is_continent(x, y):
    return inside_ellipse(x, y, 118, 96, 96, 76)


def is_island(x, y):
    return inside_ellipse(x, y, 230, 150, 16, 20)


def is_lake(x, y):
    return inside_ellipse(x, y, 96, 112, 9, 7)


def is_peaks(x, y):
    return inside_ellipse(x, y, 150, 58, 11, 9)


# Invented names; land first, then the island, the seas, the lake, the peaks.
LAND_NAMES = [
    "Varnholt", "Essemar", "Quillby", "Dorrowen", "Tamsk", "Hollin Vale", "Brecca", "Ulmfield", "Corvane",
    "Saltrigg", "Mirebrook", "Odenfall", "Pellusk", "Ravensholm", "Kethmoor", "Lisk", "Arvenna", "Grenmarch",
    "Tolberrow", "Yssel", "Fennick", "Harrowdeep", "Caldwick", "Ostreval", "Nimmerdal", "Wendrell", "Ashgrave",
    "Sorrel Reach",
]
ISLAND_NAMES = ["Kelmont", "Sefra Isle"]
SEA_NAMES = ["Gullmouth Sea", "Bay of Tarrow", "Amber Deep", "Sound of Kelmont", "Western Reach", "Iron Strait"]
LAKE_NAME = "Lake Vessen"
PEAKS_NAME = "Grey Teeth"
# The land province turned into waste: the dry heart of the continent.
WASTELAND_INDEX = 9


def seeds(count, accept, rng):
    points = []
    while len(points) < count:
        x, y = rng.randrange(WIDTH), rng.randrange(HEIGHT)
        if accept(x, y) and all((x - px) ** 2 + (y - py) ** 2 > 200 for px, py in points):
            points.append((x, y))
    return points


def nearest(x, y, points):
    best, best_d = 0, None
    for index, (px, py) in enumerate(points):
        d = (x - px) ** 2 + (y - py) ** 2
        if best_d is None or d < best_d:
            best, best_d = index, d
    return best


def main():
    rng = random.Random(2611)
    land_seeds = seeds(len(LAND_NAMES), lambda x, y: is_continent(x, y) and not is_lake(x, y)
                       and not is_peaks(x, y), rng)
    island_seeds = [(226, 140), (234, 162)]
    sea_seeds = [(20, 20), (120, 8), (240, 40), (200, 186), (16, 170), (212, 110)]

    # Ids: 1.. land, then island, then seas, then lake, then peaks.
    land_ids = list(range(1, len(LAND_NAMES) + 1))
    island_ids = [land_ids[-1] + 1 + i for i in range(len(ISLAND_NAMES))]
    sea_ids = [island_ids[-1] + 1 + i for i in range(len(SEA_NAMES))]
    lake_id = sea_ids[-1] + 1
    peaks_id = lake_id + 1
    names = {}
    for i, name in enumerate(LAND_NAMES):
        names[land_ids[i]] = name
    for i, name in enumerate(ISLAND_NAMES):
        names[island_ids[i]] = name
    for i, name in enumerate(SEA_NAMES):
        names[sea_ids[i]] = name
    names[lake_id] = LAKE_NAME
    names[peaks_id] = PEAKS_NAME
    wasteland_id = land_ids[WASTELAND_INDEX]

    grid = [[0] * WIDTH for _ in range(HEIGHT)]
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if is_lake(x, y):
                grid[y][x] = lake_id
            elif is_peaks(x, y):
                grid[y][x] = peaks_id
            elif is_continent(x, y):
                grid[y][x] = land_ids[nearest(x, y, land_seeds)]
            elif is_island(x, y):
                grid[y][x] = island_ids[nearest(x, y, island_seeds)]
            else:
                grid[y][x] = sea_ids[nearest(x, y, sea_seeds)]

    colours = {}
    used = set()
    colour_rng = random.Random(77)
    for pid in sorted(names):
        if pid == peaks_id:
            colours[pid] = (0, 0, 0)
            continue
        while True:
            colour = (colour_rng.randrange(16, 240), colour_rng.randrange(16, 240), colour_rng.randrange(16, 240))
            if colour not in used:
                used.add(colour)
                colours[pid] = colour
                break

    # Neighbours by the four pixels beside each pixel.
    borders = {}
    for y in range(HEIGHT):
        for x in range(WIDTH):
            a = grid[y][x]
            for nx, ny in ((x + 1, y), (x, y + 1)):
                if nx < WIDTH and ny < HEIGHT and grid[ny][nx] != a:
                    b = grid[ny][nx]
                    borders.setdefault((a, b), []).append((x, y, nx, ny))
                    borders.setdefault((b, a), []).append((nx, ny, x, y))
    land_like = set(land_ids) | set(island_ids)
    sea_set = set(sea_ids)

    os.makedirs(OUT, exist_ok=True)

    # Province bitmap (24-bit, blue-green-red).
    rows = []
    for y in range(HEIGHT):
        rows.append(bytes(v for pid in grid[y] for v in reversed(colours[pid])))
    write_bmp(os.path.join(OUT, "provinces.bmp"), WIDTH, HEIGHT, 3, rows)

    # Heights: the sea deepens away from the coast, the land rises inland, the peaks stand high.
    def coast_distance(x, y):
        return min(abs(((x - 118) / 96) ** 2 + ((y - 96) / 76) ** 2 - 1.0) * 40, 60)

    heights = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            pid = grid[y][x]
            if pid in sea_set:
                value = 90 - int(coast_distance(x, y))
            elif pid == lake_id:
                value = 92
            elif pid == peaks_id:
                value = 230 - int(((x - 150) ** 2 + (y - 58) ** 2) ** 0.5 * 4)
            else:
                value = 100 + int(coast_distance(x, y) * 1.5)
            row.append(max(0, min(255, value)))
        heights.append(row)
    grey = [(i, i, i) for i in range(256)]
    write_bmp(os.path.join(OUT, "heightmap.bmp"), WIDTH, HEIGHT, 1, [bytes(r) for r in heights], grey)

    # Terrain: palette indexes by height and province kind.
    terrain_palette = [(86, 124, 27), (0, 86, 6), (112, 74, 31), (65, 42, 17), (206, 169, 99), (75, 147, 174),
                       (8, 31, 130), (255, 255, 255)] + [(0, 0, 0)] * 248
    terrain_rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            pid = grid[y][x]
            h = heights[y][x]
            if pid in sea_set or pid == lake_id:
                index = 6
            elif pid == peaks_id:
                index = 3
            elif pid == wasteland_id:
                index = 4
            elif h > 150:
                index = 2
            elif (x * 7 + y * 13) % 11 < 3:
                index = 1
            else:
                index = 0
            row.append(index)
        terrain_rows.append(bytes(row))
    write_bmp(os.path.join(OUT, "terrain.bmp"), WIDTH, HEIGHT, 1, terrain_rows, terrain_palette)

    # Rivers: 255 is no river; a river runs from the lake to the southern sea.
    river_palette = [(0, 255, 0), (0, 0, 200), (0, 100, 255)] + [(0, 0, 0)] * 252 + [(255, 255, 255)]
    river = [[255] * WIDTH for _ in range(HEIGHT)]
    x = 96.0
    for y in range(104, -1, -1):
        x += math.sin(y / 9.0) * 0.8
        river[y][int(x)] = 2 if y < 60 else 1
        if grid[y][int(x)] in sea_set:
            break
    write_bmp(os.path.join(OUT, "rivers.bmp"), WIDTH, HEIGHT, 1, [bytes(r) for r in river], river_palette)

    # The large river separates the two land provinces it passes between most often.
    crossing_count = {}
    for y in range(HEIGHT):
        for x in range(WIDTH - 1):
            if river[y][x] != 255:
                a, b = grid[y][x - 1], grid[y][x + 1]
                if a != b and a in land_like and b in land_like and (a, b) in borders:
                    crossing_count[(min(a, b), max(a, b))] = crossing_count.get((min(a, b), max(a, b)), 0) + 1
    river_pair = max(sorted(crossing_count), key=lambda pair: crossing_count[pair])

    # The sea crossing joins the island's western province with the nearest continental province.
    west_island = island_ids[0]
    best = None
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if grid[y][x] != west_island:
                continue
            for dx in range(-40, 1):
                nx = x + dx
                if 0 <= nx < WIDTH and grid[y][nx] in land_ids and grid[y][nx] != wasteland_id:
                    d = -dx
                    if best is None or d < best[0]:
                        best = (d, (x, y), (nx, y), grid[y][nx])
    _, island_point, continent_point, continent_id = best
    through = grid[island_point[1]][(island_point[0] + continent_point[0]) // 2]

    with open(os.path.join(OUT, "definition.csv"), "w") as out:
        out.write("province;red;green;blue;name;x\n")
        out.write("0;0;0;0;;x\n")
        for pid in sorted(names):
            r, g, b = colours[pid]
            out.write("%d;%d;%d;%d;%s;x\n" % (pid, r, g, b, names[pid]))

    with open(os.path.join(OUT, "adjacencies.csv"), "w") as out:
        out.write("From;To;Type;Through;start_x;start_y;stop_x;stop_y;Comment\n")
        out.write("%d;%d;sea;%d;%d;%d;%d;%d;%s-%s\n" % (west_island, continent_id, through, island_point[0],
                                                         island_point[1], continent_point[0], continent_point[1],
                                                         names[west_island], names[continent_id]))
        a, b = river_pair
        ya = sum(p[1] for p in borders[(a, b)]) // len(borders[(a, b)])
        out.write("%d;%d;river_large;0;%d;%d;%d;%d;%s-%s\n" % (a, b, 96, ya, 97, ya, names[a], names[b]))
        out.write("-1;-1;;-1;-1;-1;-1;-1;\n")

    # Ports: every coastal land province but the waste gets one, on the sea it touches most.
    with open(os.path.join(OUT, "ports.csv"), "w") as out:
        out.write("province;sea_zone;x;y;comment\n")
        for pid in land_ids + island_ids:
            if pid == wasteland_id:
                continue
            touching = [(len(borders[(pid, s)]), s) for s in sea_ids if (pid, s) in borders]
            if not touching:
                continue
            _, sea = max(touching)
            x, y, _, _ = borders[(pid, sea)][len(borders[(pid, sea)]) // 2]
            out.write("%d;%d;%d;%d;%s\n" % (pid, sea, x, y, names[pid]))
        out.write("-1;-1;-1;-1;\n")

    # Areas: land provinces grouped around six centres; the waste and the peaks belong to none.
    area_centres = [("area_sunward", (60, 60)), ("area_greenhollow", (60, 130)), ("area_northfold", (120, 150)),
                    ("area_southmarch", (120, 50)), ("area_eastmere", (180, 80)), ("area_kelmont_isles", (230, 150))]
    members = {key: [] for key, _ in area_centres}
    for pid in land_ids + island_ids:
        if pid == wasteland_id:
            continue
        if pid in island_ids:
            members["area_kelmont_isles"].append(pid)
            continue
        sx, sy = land_seeds[pid - 1]
        key = area_centres[nearest(sx, sy, [c for _, c in area_centres[:-1]])][0]
        members[key].append(pid)
    with open(os.path.join(OUT, "area.txt"), "w", encoding="utf-8-sig") as out:
        for key, _ in area_centres:
            out.write("%s = {\n\tprovinces = { %s }\n}\n" % (key, " ".join(str(p) for p in members[key])))

    with open(os.path.join(OUT, "region.txt"), "w", encoding="utf-8-sig") as out:
        out.write("region_westmark = {\n\tareas = { area_sunward area_greenhollow }\n}\n")
        out.write("region_heartland = {\n\tareas = { area_northfold area_southmarch }\n}\n")
        out.write("region_eastern_shore = {\n\tareas = { area_eastmere area_kelmont_isles }\n}\n")

    # Winters harden towards the top of the picture.
    winters = {"mild_winter": [], "normal_winter": [], "severe_winter": []}
    for pid in land_ids + island_ids:
        sy = land_seeds[pid - 1][1] if pid in land_ids else island_seeds[pid - island_ids[0]][1]
        if sy > 150:
            winters["severe_winter"].append(pid)
        elif sy > 115:
            winters["normal_winter"].append(pid)
        elif sy > 90:
            winters["mild_winter"].append(pid)
    with open(os.path.join(OUT, "climate.txt"), "w", encoding="utf-8-sig") as out:
        for key in ("mild_winter", "normal_winter", "severe_winter"):
            out.write("%s = LIST { %s }\n" % (key, " ".join(str(p) for p in winters[key])))

    with open(os.path.join(OUT, "default.map"), "w", encoding="utf-8-sig") as out:
        out.write("definitions = \"definition.csv\"\n")
        out.write("provinces = \"provinces.bmp\"\n")
        out.write("adjacencies = \"adjacencies.csv\"\n")
        out.write("rivers = \"rivers.bmp\"\n")
        out.write("terrain = \"terrain.bmp\"\n")
        out.write("topology = \"heightmap.bmp\"\n")
        out.write("areas = \"area.txt\"\n")
        out.write("regions = \"region.txt\"\n")
        out.write("ports = \"ports.csv\"\n")
        out.write("climate = \"climate.txt\"\n")
        out.write("sea_zones = { %d %d }\n" % (sea_ids[0], sea_ids[-1]))
        out.write("lakes = LIST { %d }\n" % lake_id)
        out.write("impassable_terrain = LIST { %d }\n" % peaks_id)
        out.write("wasteland = LIST { %d }\n" % wasteland_id)
        out.write("uninhabitable = LIST { %d }\n" % wasteland_id)


if __name__ == "__main__":
    main()
