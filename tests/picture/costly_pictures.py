#!/usr/bin/env python3
"""Writes small picture files that cost much to decode, the same bytes every
time, into the folder given:

  grey-16384.png          16384 x 16384 grey, deflated as tightly as zlib goes
  rgb-16384.png           16384 x 16384 colour, likewise
  interlaced-16bit.png    11000 x 11000 grey and alpha, 16 bits, Adam7
  lzw-8192.gif            8192 x 8192, LZW codes of the longest runs the table holds
  lossless-10000.webp     10000 x 10000 lossless, one colour coded in no bits
  progressive-1891.jpg    4096 x 4096 colour, a legal progression of 1891 scans

Each is under 1 MB. The loader's budget test and the fuzz targets' seeds are
made from them.

  costly_pictures.py FOLDER [NAME...]
"""
import os
import struct
import sys
import zlib

MB = 1 << 20


# ------------------------------------------------------------------ PNG

def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def deflate_rows(rows):
    """zlib stream of the rows (an iterable of bytes), level 9."""
    c = zlib.compressobj(9)
    out = [c.compress(r) for r in rows]
    out.append(c.flush())
    return b"".join(out)


def png(width, height, depth, colour, interlaced, rows):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlaced else 0)
    data = deflate_rows(rows)
    idat = b"".join(png_chunk(b"IDAT", data[i:i + MB]) for i in range(0, len(data), MB))
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + idat + png_chunk(b"IEND", b"")


def solid_rows(count, width, pixel):
    """Rows of one colour: the first pixel, then the Sub filter repeats it."""
    row = b"\x01" + pixel + bytes(len(pixel) * (width - 1))
    # Whole bands at a time: compress() per row would take a while.
    band = row * 64
    for _ in range(count // 64):
        yield band
    yield row * (count % 64)


def adam7_rows(width, height, pixel):
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4),
                           (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)):
        w = (width - x0 + dx - 1) // dx
        h = (height - y0 + dy - 1) // dy
        if w > 0 and h > 0:
            yield from solid_rows(h, w, pixel)


def grey_png():
    return png(16384, 16384, 8, 0, False, solid_rows(16384, 16384, b"\x80"))


def rgb_png():
    return png(16384, 16384, 8, 2, False, solid_rows(16384, 16384, b"\x20\x60\xa0"))


def interlaced_png():
    # Grey 0x8000, opaque.
    return png(11000, 11000, 16, 4, True, adam7_rows(11000, 11000, b"\x80\x00\xff\xff"))


# ------------------------------------------------------------------ bits

class LsbBits:
    """Bits packed from the least significant end of each byte (GIF, WebP)."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, value, size):
        self.acc |= value << self.count
        self.count += size
        while self.count >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.count -= 8

    def done(self):
        if self.count:
            self.out.append(self.acc & 0xFF)
        return bytes(self.out)


# ------------------------------------------------------------------ GIF

def gif(side):
    # Colour 0 everywhere. Each code stands for one pixel more than the one
    # before, until the table is full; then every code stands for the
    # longest run it holds.
    clear, end, table_end = 4, 5, 4096
    bits = LsbBits()
    size = 3
    bits.put(clear, size)
    nxt = end + 1
    left = side * side
    run = 1
    while left:
        take = min(run, left)
        bits.put(0 if take == 1 else take + 4, size)
        left -= take
        if nxt < table_end:
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        run = min(take + 1, nxt - 1 - 4)
    bits.put(end, size)
    data = bits.done()
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    screen = struct.pack("<HHBBB", side, side, 0x80, 0, 0) + b"\x20\x40\x60\xa0\xc0\xe0"
    frame = b"\x2c" + struct.pack("<HHHHB", 0, 0, side, side, 0) + b"\x02"
    return b"GIF89a" + screen + frame + blocks + b"\x00\x3b"


# ------------------------------------------------------------------ WebP

def webp(side):
    # A lossless bitstream: no transforms, no colour cache, no meta codes,
    # and five prefix codes of one symbol each, which take no bits: the
    # pixels are all there without a single byte of data.
    bits = LsbBits()
    bits.put(0x2F, 8)
    bits.put(side - 1, 14)
    bits.put(side - 1, 14)
    bits.put(0, 1)  # no alpha
    bits.put(0, 3)  # version
    bits.put(0, 1)  # no transform
    bits.put(0, 1)  # no colour cache
    bits.put(0, 1)  # no meta prefix codes
    for symbol in (0x60, 0x20, 0xA0, 0xFF, 0):  # green, red, blue, alpha, distance
        bits.put(1, 1)  # simple code
        bits.put(0, 1)  # one symbol
        if symbol < 2:
            bits.put(0, 1)
            bits.put(symbol, 1)
        else:
            bits.put(1, 1)
            bits.put(symbol, 8)
    body = bits.done()
    if len(body) % 2:
        body += b"\x00"
    chunk = b"VP8L" + struct.pack("<I", len(body)) + body
    return b"RIFF" + struct.pack("<I", 4 + len(chunk)) + b"WEBP" + chunk


# ------------------------------------------------------------------ JPEG

class MsbBits:
    """Entropy-coded JPEG bits, most significant first, 0xFF stuffed."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, value, size):
        self.acc = (self.acc << size) | value
        self.count += size
        while self.count >= 8:
            self.count -= 8
            byte = (self.acc >> self.count) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)
        self.acc &= (1 << self.count) - 1

    def done(self):
        if self.count:
            self.put((1 << (8 - self.count)) - 1, 8 - self.count)
        return bytes(self.out)


def segment(marker, body):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body


def progressive_jpeg(side, bands):
    """Colour, 1x1 sampling; a DC scan of all three components, then for
    each component `bands` single-coefficient bands, each coded first with
    Al = 13 and refined bit by bit down to Al = 0: 1 + 3 * bands * 14 scans,
    every one of them legal. All coefficients are zero; the AC scans are
    end-of-band runs of up to 32767 blocks."""
    blocks = ((side + 7) // 8) ** 2
    out = b"\xff\xd8"
    out += segment(0xDB, b"\x00" + b"\x01" * 64)
    out += segment(0xC2, struct.pack(">BHHB", 8, side, side, 3) +
                   b"".join(bytes([c, 0x11, 0]) for c in (1, 2, 3)))
    # DC table 0: one code "0" for a difference of 0. AC table 0: the runs
    # EOB0 to EOB14 (0x00, 0x10, ... 0xE0), fifteen codes of four bits.
    dc = b"\x00" + bytes([1] + [0] * 15) + b"\x00"
    ac = b"\x10" + bytes([0, 0, 0, 15] + [0] * 12) + bytes(r << 4 for r in range(15))
    out += segment(0xC4, dc + ac)

    def scan(components, ss, se, ah, al, data):
        head = bytes([len(components)]) + b"".join(bytes([c, 0x00]) for c in components)
        return segment(0xDA, head + bytes([ss, se, ah << 4 | al])) + data

    # DC: one bit a block in every component.
    bits = MsbBits()
    for _ in range(blocks * 3 // 8):
        bits.put(0, 8)
    for _ in range(blocks * 3 % 8):
        bits.put(0, 1)
    out += scan((1, 2, 3), 0, 0, 0, 0, bits.done())

    # An AC scan of one component covers all its blocks with runs.
    bits = MsbBits()
    left = blocks
    while left:
        run = min(left, 32767)
        r = run.bit_length() - 1
        bits.put(r, 4)
        bits.put(run - (1 << r), r)
        left -= run
    runs = bits.done()
    for c in (1, 2, 3):
        for k in range(1, bands + 1):
            out += scan((c,), k, k, 0, 13, runs)
            for al in range(12, -1, -1):
                out += scan((c,), k, k, al + 1, al, runs)
    return out + b"\xff\xd9"


PICTURES = {
    "grey-16384.png": grey_png,
    "rgb-16384.png": rgb_png,
    "interlaced-16bit.png": interlaced_png,
    "lzw-8192.gif": lambda: gif(8192),
    "lossless-10000.webp": lambda: webp(10000),
    "progressive-1891.jpg": lambda: progressive_jpeg(4096, 45),
}


def main(argv):
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) >= 2 else 2
    folder = argv[1]
    names = argv[2:] or list(PICTURES)
    os.makedirs(folder, exist_ok=True)
    for name in names:
        if name not in PICTURES:
            print("costly_pictures.py: no picture named " + name, file=sys.stderr)
            return 2
        data = PICTURES[name]()
        assert len(data) < MB, name
        path = os.path.join(folder, name)
        # Through a temporary name: a test that runs at the same time never
        # sees half a file.
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.replace(path + ".part", path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
