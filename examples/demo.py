"""A few sprites moving in a 320x200 world, each a Rect with a texture.

Every step moves them, bounces them off the world's edges, and tests each
pair for overlap; the report says who hit whom, and a picture of the run
(demo.png, or the path given as the first argument) shows the world, each
sprite drawn with its texture's pixels where it ended, the path it took and
the steps where two sprites overlapped. The textures are loaded from PNG
files this script draws, so it runs anywhere, on the headless backend
included. It needs Pillow: pip install 'korrin[demo]'.
"""

import pathlib
import sys
import tempfile
from dataclasses import dataclass, field

try:
    from PIL import Image as Picture
    from PIL import ImageDraw, ImageFont
except ImportError:
    sys.exit("the demo draws with Pillow: pip install 'korrin[demo]'")

from korrin.enums import TextureFilter, TextureWrap
from korrin.image.image import Image
from korrin.rect.rect import Rect
from korrin.texture.texture import Texture
from korrin.vector2.vector2 import Vector2

WORLD = Rect(0, 0, 320, 200)
STEPS = 120
# The picture is the world enlarged, pixel for pixel, as the point filter
# the textures are given would draw it.
SCALE = 3
TILE = 8

Colour = tuple[int, int, int]


@dataclass
class Meeting:
    """Two sprites overlapping during one step, and where."""

    pair: tuple[str, str]
    step: int
    point: tuple[float, float]


@dataclass
class Sprite:
    name: str
    rect: Rect
    velocity: Vector2
    colour: Colour
    path: list[tuple[float, float]] = field(default_factory=list)


def sprite_picture(width: int, height: int, colour: Colour) -> Picture.Image:
    """A sprite's pixels: a frame in its colour around a lighter face with
    two eyes, so that its orientation shows."""
    light = tuple((c + 255) // 2 for c in colour)
    picture = Picture.new("RGBA", (width, height), (*colour, 255))
    draw = ImageDraw.Draw(picture)
    draw.rectangle((2, 2, width - 3, height - 3), fill=(*light, 255))
    eye = max(2, min(width, height) // 6)
    for cx in (width // 3, width - width // 3):
        draw.rectangle((cx - eye // 2, height // 3, cx - eye // 2 + eye - 1, height // 3 + eye - 1),
                       fill=(*colour, 255))
    return picture


def background_tile() -> Picture.Image:
    """Two greys in a checker, for the world's floor."""
    tile = Picture.new("RGBA", (TILE, TILE), (44, 48, 56, 255))
    ImageDraw.Draw(tile).rectangle((0, 0, TILE // 2 - 1, TILE // 2 - 1), fill=(52, 57, 66, 255))
    ImageDraw.Draw(tile).rectangle((TILE // 2, TILE // 2, TILE - 1, TILE - 1), fill=(52, 57, 66, 255))
    return tile


def corners(rect: Rect) -> list[tuple[float, float]]:
    return [(rect.left, rect.top), (rect.right, rect.top), (rect.left, rect.bottom), (rect.right, rect.bottom)]


def inside(outer: Rect, rect: Rect) -> bool:
    """Containment: every corner inside, edges included, as collide_point has it."""
    return all(outer.collide_point(corner) for corner in corners(rect))


def step(sprites: list[Sprite]) -> None:
    """Moves each sprite, and turns it back where it would leave the world,
    putting it on the edge it reached (the edge setters move, never resize)."""
    for sprite in sprites:
        rect, velocity = sprite.rect, sprite.velocity
        rect.x += velocity.x
        rect.y += velocity.y
        if rect.left < WORLD.left or rect.right > WORLD.right:
            velocity.x = -velocity.x
            if rect.left < WORLD.left:
                rect.left = WORLD.left
            else:
                rect.right = WORLD.right
        if rect.top < WORLD.top or rect.bottom > WORLD.bottom:
            velocity.y = -velocity.y
            if rect.top < WORLD.top:
                rect.top = WORLD.top
            else:
                rect.bottom = WORLD.bottom
        sprite.path.append((rect.centerx, rect.centery))


def overlap_centre(a: Rect, b: Rect) -> tuple[float, float]:
    left, right = max(a.left, b.left), min(a.right, b.right)
    top, bottom = max(a.top, b.top), min(a.bottom, b.bottom)
    return (left + right) / 2, (top + bottom) / 2


def draw_run(sprites: list[Sprite], pictures: dict[str, Picture.Image], floor: Picture.Image,
             meetings: list[Meeting], out: pathlib.Path) -> None:
    """The world's floor, each sprite's path from a ring at its start, a
    cross on every overlap with the steps named, and the sprites where they
    ended, on top."""
    width, height = int(WORLD.width), int(WORLD.height)
    world = Picture.new("RGBA", (width, height))
    for left in range(0, width, floor.width):
        for top in range(0, height, floor.height):
            world.paste(floor, (left, top))
    canvas = world.resize((width * SCALE, height * SCALE), Picture.Resampling.NEAREST)

    def at(point: tuple[float, float]) -> tuple[float, float]:
        return point[0] * SCALE, point[1] * SCALE

    draw = ImageDraw.Draw(canvas)
    for sprite in sprites:
        draw.line([at(point) for point in sprite.path], fill=(*sprite.colour, 255), width=2)
        x, y = at(sprite.path[0])
        draw.ellipse((x - 6, y - 6, x + 6, y + 6), outline=(*sprite.colour, 255), width=2)
    mark = (255, 225, 80, 255)
    for meeting in meetings:
        x, y = at(meeting.point)
        draw.line((x - 5, y - 5, x + 5, y + 5), fill=mark, width=3)
        draw.line((x - 5, y + 5, x + 5, y - 5), fill=mark, width=3)
    font = ImageFont.load_default(size=15)
    for first, last in runs(meetings):
        x, y = at(first.point)
        steps = f"step {first.step}" if first is last else f"steps {first.step}-{last.step}"
        draw.text((x + 12, y - 24), f"{first.pair[0]} and {first.pair[1]}, {steps}", fill=mark, font=font,
                  stroke_width=2, stroke_fill=(20, 20, 20, 255))
    for sprite in sprites:
        picture = pictures[sprite.name]
        enlarged = picture.resize((picture.width * SCALE, picture.height * SCALE), Picture.Resampling.NEAREST)
        canvas.alpha_composite(enlarged, (round(sprite.rect.x * SCALE), round(sprite.rect.y * SCALE)))
    draw.rectangle((0, 0, canvas.width - 1, canvas.height - 1), outline=(220, 220, 220, 255))
    canvas.convert("RGB").save(out)


def runs(meetings: list[Meeting]) -> list[tuple[Meeting, Meeting]]:
    """The first and last meeting of each run of steps in which one pair
    overlapped without a break."""
    found: list[tuple[Meeting, Meeting]] = []
    last: dict[tuple[str, str], int] = {}
    for meeting in meetings:
        if last.get(meeting.pair) == meeting.step - 1:
            index = next(i for i in reversed(range(len(found))) if found[i][0].pair == meeting.pair)
            found[index] = (found[index][0], meeting)
        else:
            found.append((meeting, meeting))
        last[meeting.pair] = meeting.step
    return found


def main() -> None:
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "demo.png")
    sprites = [
        Sprite("red", Rect(10, 10, 24, 24), Vector2(3, 2), (220, 50, 50)),
        Sprite("green", Rect((200, 40), (32, 16)), Vector2(-2, 3), (60, 190, 80)),
        Sprite("blue", Rect([150, 150, 16, 32]), Vector2(2, -3), (70, 110, 230)),
    ]
    with tempfile.TemporaryDirectory() as folder:
        textures: dict[str, Texture] = {}
        pictures: dict[str, Picture.Image] = {}
        for sprite in sprites:
            path = pathlib.Path(folder) / f"{sprite.name}.png"
            sprite_picture(int(sprite.rect.width), int(sprite.rect.height), sprite.colour).save(path)
            texture = Texture.load(str(path))
            if not texture.valid:
                sys.exit(f"could not load {path}")
            texture.filter = TextureFilter.Point
            texture.wrap = TextureWrap.Clamp
            textures[sprite.name] = texture
            # The file the texture was loaded from: its pixels, as drawn.
            with Picture.open(path) as loaded:
                pictures[sprite.name] = loaded.convert("RGBA")
            print(f"{sprite.name:>5}: {texture.width}x{texture.height} texture id {texture.id}, valid {texture.valid}")
        tile = background_tile()
        floor = Texture.load_from_image(Image(tile.width, tile.height, tile.tobytes()))
        print(f"floor: {floor.width}x{floor.height} from an Image, valid {floor.valid}")

        hits: dict[tuple[str, str], list[int]] = {}
        meetings: list[Meeting] = []
        for sprite in sprites:
            sprite.path.append((sprite.rect.centerx, sprite.rect.centery))
        for number in range(STEPS):
            step(sprites)
            for i, a in enumerate(sprites):
                for b in sprites[i + 1 :]:
                    if a.rect.collide_rect(b.rect):
                        hits.setdefault((a.name, b.name), []).append(number)
                        meetings.append(Meeting((a.name, b.name), number, overlap_centre(a.rect, b.rect)))

        print(f"\nafter {STEPS} steps:")
        for sprite in sprites:
            rect = sprite.rect
            print(f"{sprite.name:>5} at ({rect.x:g}, {rect.y:g}), size {rect.width:g}x{rect.height:g}, "
                  f"centre ({rect.centerx:.1f}, {rect.centery:.1f}), inside the world: {inside(WORLD, rect)}")
        for (first, second), steps in sorted(hits.items()):
            print(f"{first} and {second} overlapped in {len(steps)} steps, first at step {steps[0]}")
        if not hits:
            print("no sprites met")
        print(f"the world's centre is inside the red sprite: {sprites[0].rect.collide_point(WORLD.center)}")

        draw_run(sprites, pictures, tile, meetings, out)
        print(f"\nthe run drawn in {out}")

        every = [*textures.values(), floor]
        for texture in every:
            texture.unload()
        print(f"unloaded {len(every)} textures; still valid: {sum(t.valid for t in every)}")


if __name__ == "__main__":
    main()
