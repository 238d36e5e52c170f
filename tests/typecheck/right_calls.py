"""Calls that the runtime accepts and that mypy and basedpyright must accept
against the stubs too. tests/test_typecheck.py type-checks this file with both
and also runs it, so that nothing here is a call the runtime refuses."""

import pathlib
import sys

from korrin.enums import TextureFilter, TextureWrap
from korrin.image.image import Image
from korrin.rect.rect import Rect
from korrin.texture.texture import Texture
from korrin.typing import Number, Point, RectLike
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4

if sys.version_info >= (3, 11):
    from typing import assert_type
else:
    from typing_extensions import assert_type


def numbers_of_any_static_length(values: tuple[float, ...], ints: tuple[int, ...]) -> None:
    # The runtime checks the length of a tuple it reads: a tuple of unknown
    # length is for it to judge.
    rect = Rect(0, 0, 10, 10)
    assert rect.collide_point(values[:2])
    assert rect.collide_point(ints[:2])
    assert rect.collide_rect(values)
    assert rect.collide_rect(ints)
    assert rect.collide_point_tuple(values)
    assert rect.collide_rect_tuple(values)
    assert Rect(values) == Rect(1, 2, 3, 4)
    assert Rect(values[:2], ints[2:]) == Rect(1, 2, 3, 4)


def lists(floats: list[float], ints: list[int]) -> None:
    rect = Rect(0, 0, 10, 10)
    assert rect.collide_point(floats[:2]) and rect.collide_point(ints[:2])
    assert rect.collide_point_list(floats) and rect.collide_point_list(ints)
    assert rect.collide_rect(floats) and rect.collide_rect(ints)
    assert rect.collide_rect_list(floats) and rect.collide_rect_list(ints)
    assert Rect(floats) == Rect(ints)
    assert Rect([1, 2], [3.5, 4]) == Rect(1, 2, 3.5, 4)
    rect.center = floats
    rect.center = [5, 5]


def vectors() -> None:
    rect = Rect(0, 0, 10, 10)
    assert Rect(Vector4(1, 2, 3, 4)) == Rect(1, 2, 3, 4)
    assert rect.collide_rect(Vector4(5, 5, 1, 1))
    assert rect.collide_rect_vector4(Vector4(5, 5, 1, 1))
    assert Rect(Vector2(3, 4)) == Rect(0, 0, 3, 4)
    assert Rect(Vector2(1, 2), (3, 4)) == Rect(1, 2, 3, 4)
    assert rect.collide_point(Vector2(5, 5)) and rect.collide_point_vector2(Vector2(5, 5))
    rect.center = Vector2(1, 1)
    assert_type(rect.center, Vector2)
    assert_type(rect.get_vector4(), Vector4)


def literals_and_fields() -> None:
    rect = Rect(1, 2.5, True, 4)
    assert_type(rect.x, float)
    assert_type(rect[1.9], float)
    assert_type(rect.get_tuple(), tuple[float, float, float, float])
    x, y, width, height = rect
    assert_type(x + y + width + height, float)
    assert rect.collide_point((1, 3)) and rect.collide_point([1.5, 3])
    assert rect.collide_rect((1, 2, 3, 4)) and rect.collide_rect(other=Rect(rect))
    assert rect.collide_rect_rect(rect)
    rect.x = 3
    rect.right = 10.5
    rect.center = (0, 0)
    rect[0] = 1


def aliases_pass_arguments_on(point: Point, area: RectLike, size: Number) -> bool:
    return Rect(area).collide_point(point) and Rect(0, 0, size, size).collide_rect(area)


def textures(folder: pathlib.Path) -> None:
    texture = Texture.load(str(folder / "sprite.png"))
    assert_type(texture, Texture)
    texture.filter = TextureFilter.Point
    texture.wrap = TextureWrap.Clamp
    texture.filter = 2
    assert_type(texture.filter, int)
    assert_type(texture.valid, bool)
    square = Texture.load_from_image(Image(2, 2, bytes(16)))
    square.unload()
    texture.unload()


def run(folder: pathlib.Path) -> None:
    numbers_of_any_static_length((1.0, 2.0, 3.0, 4.0), (1, 2, 3, 4))
    lists([1.0, 2.0, 3.0, 4.0], [1, 2, 3, 4])
    vectors()
    literals_and_fields()
    assert aliases_pass_arguments_on((1, 1), [0, 0, 2, 2], 5)
    textures(folder)
