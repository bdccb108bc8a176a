#!/usr/bin/env python3
"""Makes the firmware image the program carries for the simulated device.

Layout (little-endian): bytes 0-3 "QVFW"; u16 length L (at most 16384); u32 CRC-32 (zlib) of bytes 10 .. L-1;
bytes 10-12 build day, month, two-digit year; a payload standing for the enciphered firmware; bytes L-2 and
L-1 the version major and minor.
"""
import random
import struct
import sys
import zlib


def make_image(length=16000, version=(3, 8), date=(15, 3, 10), seed=3801):
    rng = random.Random(seed)
    payload = bytes(rng.randrange(256) for _ in range(length - 10 - 3 - 2))
    body = bytes(date) + payload + bytes(version)
    head = b"QVFW" + struct.pack("<HI", length, zlib.crc32(body) & 0xFFFFFFFF)
    image = head + body
    assert len(image) == length
    return image


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "resources/firmware/firmware.bin"
    with open(out, "wb") as f:
        f.write(make_image())
