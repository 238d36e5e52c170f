"""A few sprites moving in a 320x200 world, each a Rect with a texture.

Every step moves them, bounces them off the world's edges, and tests each
pair for overlap; the report says who hit whom. The textures are loaded from
PNG files this script writes, so it runs anywhere, on the headless backend
included.
"""

import pathlib
import struct
import tempfile
import zlib

from korrin.enums import TextureFilter, TextureWrap
from korrin.image.image import Image
from korrin.rect.rect import Rect
from korrin.texture.texture import Texture
from korrin.vector2.vector2 import Vector2

WORLD = Rect(0, 0, 320, 200)
STEPS = 120


def write_png(path: pathlib.Path, width: int, height: int, rgba: tuple[int, int, int, int]) -> None:
    """An 8-bit RGBA PNG of one colour."""

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    row = b"\x00" + bytes(rgba) * width
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(row * height))
    png += chunk(b"IEND", b"")
    pathlib.Path(path).write_bytes(png)


def main() -> None:
    sprites = [
        ("red", Rect(10, 10, 24, 24), Vector2(3, 2), (255, 0, 0, 255)),
        ("green", Rect((200, 40), (32, 16)), Vector2(-2, 3), (0, 255, 0, 255)),
        ("blue", Rect([150, 150, 16, 32]), Vector2(2, -3), (0, 0, 255, 255)),
    ]
    with tempfile.TemporaryDirectory() as folder:
        textures = {}
        for name, rect, _, colour in sprites:
            path = pathlib.Path(folder) / f"{name}.png"
            write_png(path, int(rect.width), int(rect.height), colour)
            texture = Texture.load(str(path))
            texture.filter = TextureFilter.Point
            texture.wrap = TextureWrap.Clamp
            textures[name] = texture
            print(f"{name:>5}: {texture.width}x{texture.height} texture id {texture.id}, valid {texture.valid}")
        background = Texture.load_from_image(Image(4, 4))
        print(f" back: {background.width}x{background.height} from an Image, valid {background.valid}")

        hits: dict[tuple[str, str], list[int]] = {}
        for step in range(STEPS):
            for _, rect, velocity, _ in sprites:
                rect.x += velocity.x
                rect.y += velocity.y
                if rect.left < WORLD.left or rect.right > WORLD.right:
                    velocity.x = -velocity.x
                if rect.top < WORLD.top or rect.bottom > WORLD.bottom:
                    velocity.y = -velocity.y
            for i, (a, ra, _, _) in enumerate(sprites):
                for b, rb, _, _ in sprites[i + 1 :]:
                    if ra.collide_rect(rb):
                        hits.setdefault((a, b), []).append(step)

        print(f"\nafter {STEPS} steps:")
        for name, rect, _, _ in sprites:
            centre = rect.center
            print(f"{name:>5} at {rect}, centre ({centre.x:.1f}, {centre.y:.1f}), "
                  f"inside the world: {WORLD.collide_rect(rect)}")
        for (a, b), steps in sorted(hits.items()):
            print(f"{a} and {b} overlapped in {len(steps)} steps, first at step {steps[0]}")
        if not hits:
            print("no sprites met")
        print(f"the world's centre {WORLD.center} is inside the red sprite: "
              f"{sprites[0][1].collide_point(WORLD.center)}")

        for texture in [*textures.values(), background]:
            texture.unload()
        print(f"\nunloaded {len(textures) + 1} textures; still valid: "
              f"{sum(t.valid for t in [*textures.values(), background])}")


if __name__ == "__main__":
    main()
