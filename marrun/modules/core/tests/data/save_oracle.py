#!/usr/bin/env python3
"""Reference models of the save files' checks, for the save tests.

  hash FILE KEY OFFSET          prints the header hash of a current-form save as 8 hex digits
  legacy OUT FORM MARK KEY ID   writes an older-form save: FORM txt or bin, MARK 1 for a byte-order mark,
                                ID the keyword id of "checksum"; prints its checksum
Every command prints END last.
"""
import hashlib
import struct
import sys

MASK = 0xFFFFFFFF


def rotl(value, count):
    return ((value << count) | (value >> (32 - count))) & MASK


def murmur3_32(data, seed=0):
    c1, c2 = 0xCC9E2D51, 0x1B873593
    h = seed
    body = len(data) & ~3
    for at in range(0, body, 4):
        k = struct.unpack_from("<I", data, at)[0]
        k = rotl((k * c1) & MASK, 15)
        h ^= (k * c2) & MASK
        h = (rotl(h, 13) * 5 + 0xE6546B64) & MASK
    tail = data[body:]
    k = 0
    if len(tail) >= 3:
        k ^= tail[2] << 16
    if len(tail) >= 2:
        k ^= tail[1] << 8
    if len(tail) >= 1:
        k ^= tail[0]
        k = rotl((k * c1) & MASK, 15)
        h ^= (k * c2) & MASK
    h ^= len(data)
    h ^= h >> 16
    h = (h * 0x85EBCA6B) & MASK
    h ^= h >> 13
    h = (h * 0xC2B2AE35) & MASK
    h ^= h >> 16
    return h


def header_hash(save, key, offset):
    # Key, the file length as 4 little-endian bytes, the bytes from the metadata-size field on, the salt.
    return murmur3_32(key + struct.pack("<i", len(save)) + save[offset + 15:] + b"zrn")


def file_sums(data):
    first = second = 0
    for byte in data:
        first += byte
        if first > 0xFFFF:
            first -= 0xFFFF
        second += first
        if second > 0xFFFF:
            second -= 0xFFFF
    return (first << 16) | second


def legacy_checksum(covered, key):
    total = file_sums(covered)
    if total >= 1 << 31:
        total -= 1 << 32
    return hashlib.md5(str(total).encode() + str(len(covered)).encode() + key).hexdigest()


def binary_string(text):
    return struct.pack("<HH", 15, len(text)) + text


def binary_int(value):
    return struct.pack("<Hi", 12, value)


def legacy_save(form, mark, key, checksum_id):
    prefix = b"\xef\xbb\xbf" if mark else b""
    if form == "txt":
        body = b'save_name="old"\nitem_count=2\nitems={\n\titem=1\n\titem=2\n}\n'
        covered = prefix + b"txt" + body + b"checksum="
        digest = legacy_checksum(covered, key)
        return covered + b'"' + digest.encode() + b'"', digest
    equals, opening, closing = struct.pack("<H", 1), struct.pack("<H", 3), struct.pack("<H", 4)
    body = (binary_string(b"save_name") + equals + binary_string(b"old")
            + binary_string(b"item_count") + equals + binary_int(2)
            + binary_string(b"items") + equals + opening
            + binary_string(b"item") + equals + binary_int(1)
            + binary_string(b"item") + equals + binary_int(2) + closing)
    covered = prefix + b"bin" + body + struct.pack("<H", checksum_id) + equals
    digest = legacy_checksum(covered, key)
    return covered + struct.pack("<HH", 15, 32) + digest.encode(), digest


def main(argv):
    if argv[1] == "hash":
        with open(argv[2], "rb") as save:
            print("%08x" % header_hash(save.read(), argv[3].encode(), int(argv[4])))
    elif argv[1] == "legacy":
        data, digest = legacy_save(argv[3], argv[4] == "1", argv[5].encode(), int(argv[6]))
        with open(argv[2], "wb") as out:
            out.write(data)
        print(digest)
    print("END")


main(sys.argv)
