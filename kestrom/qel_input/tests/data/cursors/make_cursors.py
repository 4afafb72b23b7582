#!/usr/bin/env python3
# Writes the small cursor files the cursor tests read. Run from this folder; the output is committed.
import struct


def dib(width, height, bits, palette, colour_rows, mask_rows):
    """A BITMAPINFOHEADER picture with its colour table, colour rows and mask rows (rows given top first)."""
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, bits, 0, 0, 0, 0, len(palette) if bits <= 8 else 0, 0)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
    colour_stride = ((width * bits + 31) // 32) * 4
    mask_stride = ((width + 31) // 32) * 4
    data = b''
    for row in reversed(colour_rows):
        data += row.ljust(colour_stride, b'\0')
    for row in reversed(mask_rows):
        data += row.ljust(mask_stride, b'\0')
    return header + table + data


def pack_bits(values, bits):
    out = bytearray()
    acc = 0
    count = 0
    for value in values:
        acc = (acc << bits) | value
        count += bits
        if count == 8:
            out.append(acc)
            acc = 0
            count = 0
    if count:
        out.append(acc << (8 - count))
    return bytes(out)


def directory(kind, images):
    """images: list of (width, height, hotspot_x, hotspot_y, dib bytes)."""
    out = struct.pack('<HHH', 0, kind, len(images))
    offset = 6 + 16 * len(images)
    blobs = b''
    for (w, h, hx, hy, data) in images:
        out += struct.pack('<BBBBHHII', w % 256, h % 256, 0, 0, hx, hy, len(data), offset)
        offset += len(data)
        blobs += data
    return out + blobs


def mono(width, height):
    """Left half white opaque, right half transparent, top-left pixel black opaque."""
    colour = []
    mask = []
    for y in range(height):
        c = [1 if x < width // 2 else 0 for x in range(width)]
        m = [0 if x < width // 2 else 1 for x in range(width)]
        if y == 0:
            c[0] = 0
        colour.append(pack_bits(c, 1))
        mask.append(pack_bits(m, 1))
    return dib(width, height, 1, [(0, 0, 0), (255, 255, 255)], colour, mask)


def nibbles(width, height):
    """4-bit picture: colour index = x % 3 over a three-colour table; the last row is transparent."""
    colour = [pack_bits([x % 3 for x in range(width)], 4) for _ in range(height)]
    mask = [pack_bits([1 if y == height - 1 else 0 for _ in range(width)], 1) for y in range(height)]
    return dib(width, height, 4, [(255, 0, 0), (0, 255, 0), (0, 0, 255)], colour, mask)


def alpha(width, height):
    """32-bit picture whose alpha rises along x; colour (10, 20, 30)."""
    colour = [b''.join(struct.pack('<BBBB', 30, 20, 10, x * 255 // (width - 1)) for x in range(width))
              for _ in range(height)]
    mask = [pack_bits([0] * width, 1) for _ in range(height)]
    return dib(width, height, 32, [], colour, mask)


def chunk(tag, data):
    out = tag + struct.pack('<I', len(data)) + data
    if len(data) % 2:
        out += b'\0'
    return out


def animated(frames, steps, rate_default, rates=None, sequence=None):
    anih = struct.pack('<IIIIIIIII', 36, len(frames), steps, 0, 0, 0, 0, rate_default, 1 | (2 if sequence else 0))
    body = b'ACON' + chunk(b'anih', anih)
    if rates is not None:
        body += chunk(b'rate', b''.join(struct.pack('<I', r) for r in rates))
    if sequence is not None:
        body += chunk(b'seq ', b''.join(struct.pack('<I', s) for s in sequence))
    body += chunk(b'LIST', b'INFO' + chunk(b'INAM', b'spinner\0'))
    body += chunk(b'LIST', b'fram' + b''.join(chunk(b'icon', f) for f in frames))
    return b'RIFF' + struct.pack('<I', len(body)) + body


files = {
    'mono32.cur': directory(2, [(32, 32, 3, 5, mono(32, 32))]),
    'nibble5x3.cur': directory(2, [(5, 3, 4, 2, nibbles(5, 3))]),
    'alpha4x2.cur': directory(2, [(4, 2, 1, 1, alpha(4, 2))]),
    'two_sizes.cur': directory(2, [(16, 16, 0, 0, mono(16, 16)), (32, 32, 7, 9, mono(32, 32))]),
    'spinner.ani': animated([directory(2, [(4, 2, 1, 0, alpha(4, 2))]), directory(2, [(32, 32, 2, 2, mono(32, 32))])],
                            3, 10, rates=[6, 12, 3], sequence=[0, 1, 0]),
    'plain.ani': animated([directory(1, [(5, 3, 0, 0, nibbles(5, 3))]), directory(2, [(4, 2, 3, 1, alpha(4, 2))])],
                          2, 30),
}
for name, data in files.items():
    with open(name, 'wb') as out:
        out.write(data)
