"""The load screen's test oracle: writes the test picture and checks the window's picture against the load
screen's quad formula.

    load_screen_check.py picture <out.dds> <width> <height>
    load_screen_check.py check <window.ppm> <picture width> <picture height>

The picture has four flat-coloured quadrants; the window must show each where the quad, which crops the picture
to the window's shape, puts it."""
import struct
import sys

# top left, top right, bottom left, bottom right (red, green, blue)
QUADRANTS = [(230, 40, 40), (40, 200, 60), (50, 70, 220), (240, 220, 60)]


def quadrant(u, v):
    return (0 if u < 0.5 else 1) + (0 if v < 0.5 else 2)


def write_picture(path, width, height):
    header = struct.pack("<4s7I44x", b"DDS ", 124, 0x100F, height, width, width * 4, 0, 1)
    pixel_format = struct.pack("<8I", 32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    caps = struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b = QUADRANTS[quadrant((x + 0.5) / width, (y + 0.5) / height)]
            rows += bytes((b, g, r, 255))
    with open(path, "wb") as out:
        out.write(header + pixel_format + caps + bytes(rows))


def crop(screen_w, screen_h, picture_w, picture_h):
    """The texture rectangle the load screen's quad shows: left, right, top, bottom."""
    left, right, top, bottom = 0.0, 1.0, 0.0, 1.0
    if picture_h / screen_h <= picture_w / screen_w:
        kept = (screen_w / picture_w) * (picture_h / screen_h)
        left = (1.0 - kept) / 2.0
        right = left + kept
    else:
        kept = (screen_h / picture_h) * (picture_w / screen_w)
        top = (1.0 - kept) / 2.0
        bottom = top + kept
    return left, right, top, bottom


def check(path, picture_w, picture_h):
    with open(path, "rb") as source:
        data = source.read()
    parts = data.split(b"\n", 3)
    width, height = (int(value) for value in parts[1].split())
    pixels = parts[3]
    left, right, top, bottom = crop(width, height, picture_w, picture_h)
    checked = 0
    failures = []
    for y in range(2, height, max(1, height // 24)):
        for x in range(2, width, max(1, width // 32)):
            u = left + (x + 0.5) / width * (right - left)
            v = top + (y + 0.5) / height * (bottom - top)
            # Texels next to a quadrant's edge are blended by the filtering.
            if abs(u - 0.5) * picture_w < 2.0 or abs(v - 0.5) * picture_h < 2.0:
                continue
            expected = QUADRANTS[quadrant(u, v)]
            offset = (y * width + x) * 3
            shown = tuple(pixels[offset:offset + 3])
            checked += 1
            if shown != expected:
                failures.append(f"({x}, {y}) shows {shown}, expected {expected}")
    print(f"window {width} x {height}, texture u {left:.3f}..{right:.3f}, v {top:.3f}..{bottom:.3f}: "
          f"{checked} points checked, {len(failures)} differ")
    for failure in failures[:10]:
        print(failure)
    return 0 if checked > 0 and not failures else 1


if __name__ == "__main__":
    if sys.argv[1] == "picture":
        write_picture(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        sys.exit(0)
    sys.exit(check(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])))
