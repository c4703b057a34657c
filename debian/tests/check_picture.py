#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# check_picture.py PNG: the picture region-demo-render draws by default size (324 x 236), 8-bit
# RGB or RGBA, with the three colours of the drawing: the white panel, the sky blue fill and the
# black outlines, each on a fair share of the pixels.
import struct
import sys
import zlib

data = open(sys.argv[1], "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n":
    sys.exit(f"{sys.argv[1]} is not a PNG file")
pos, idat = 8, b""
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    chunk = data[pos + 8:pos + 8 + length]
    pos += 12 + length
    if kind == b"IHDR":
        width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
    elif kind == b"IDAT":
        idat += chunk
if (width, height) != (324, 236) or depth != 8 or colour not in (2, 6) or interlace:
    sys.exit(f"unexpected picture: {width} x {height}, depth {depth}, colour type {colour}")
channels = 3 if colour == 2 else 4
stride = width * channels
raw = zlib.decompress(idat)
rows, previous = [], bytearray(stride)
for y in range(height):
    kind = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        left = line[i - channels] if i >= channels else 0
        up = previous[i]
        corner = previous[i - channels] if i >= channels else 0
        if kind == 1:
            line[i] = (line[i] + left) & 255
        elif kind == 2:
            line[i] = (line[i] + up) & 255
        elif kind == 3:
            line[i] = (line[i] + (left + up) // 2) & 255
        elif kind == 4:
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
    rows.append(line)
    previous = line


def share(wanted):
    count = sum(1 for line in rows for x in range(width)
                if all(abs(line[x * channels + c] - wanted[c]) <= 8 for c in range(3)))
    return count / (width * height)


shares = {name: share(rgb) for name, rgb in
          (("white", (255, 255, 255)), ("sky blue", (135, 206, 235)), ("black", (0, 0, 0)))}
print(", ".join(f"{name} {value:.1%}" for name, value in shares.items()))
least = {"white": 0.2, "sky blue": 0.05, "black": 0.005}
missing = [name for name, value in shares.items() if value < least[name]]
if missing:
    sys.exit("too little of: " + ", ".join(missing))
