"""Small image files written with the standard library, so the tests ship no
binary assets and know exactly which pixels a decoder must produce."""

import struct
import zlib

# Channels per pixel -> PNG colour type: gray, gray+alpha, RGB, RGBA.
PNG_COLOR_TYPES = {1: 0, 2: 4, 3: 2, 4: 6}


def pattern(width, height, channels):
    """Pixels that differ in every sample, so swapped channels, rows or a
    flip show up in a comparison."""
    count = width * height * channels
    return bytes((index * 37 + 11) % 256 for index in range(count))


def _check_pixels(width, height, channels, pixels):
    if pixels is None:
        return pattern(width, height, channels)
    pixels = bytes(pixels)
    if len(pixels) != width * height * channels:
        raise ValueError(
            f"{width}x{height}x{channels} needs {width * height * channels} bytes, "
            f"got {len(pixels)}"
        )
    return pixels


def _png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def write_png(path, width, height, channels, pixels=None):
    """Writes an 8-bit PNG of 1 to 4 channels, rows top first, and returns
    the pixel bytes it holds (the pattern() when pixels is None)."""
    if channels not in PNG_COLOR_TYPES:
        raise ValueError(f"a PNG has 1 to 4 channels, not {channels}")
    pixels = _check_pixels(width, height, channels, pixels)
    stride = width * channels
    # Each scanline starts with filter type 0: the bytes are stored as is.
    raw = b"".join(
        b"\x00" + pixels[row * stride : (row + 1) * stride] for row in range(height)
    )
    header = struct.pack(">IIBBBBB", width, height, 8, PNG_COLOR_TYPES[channels], 0, 0, 0)
    data = (
        b"\x89PNG\r\n\x1a\n"
        + _png_chunk(b"IHDR", header)
        + _png_chunk(b"IDAT", zlib.compress(raw))
        + _png_chunk(b"IEND", b"")
    )
    with open(path, "wb") as file:
        file.write(data)
    return pixels


def write_bmp(path, width, height, pixels=None):
    """Writes a 24-bit BMP from RGB pixels, rows top first, and returns the
    pixel bytes (the pattern() when pixels is None)."""
    pixels = _check_pixels(width, height, 3, pixels)
    stride = width * 3
    padded = (stride + 3) & ~3
    # BMP keeps rows bottom first, each in BGR order padded to 4 bytes.
    rows = []
    for row in reversed(range(height)):
        line = pixels[row * stride : (row + 1) * stride]
        bgr = bytearray(line)
        bgr[0::3], bgr[2::3] = line[2::3], line[0::3]
        rows.append(bytes(bgr) + b"\x00" * (padded - stride))
    image = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(image), 0, 0, 14 + len(info))
    with open(path, "wb") as file:
        file.write(header + info + image)
    return pixels
