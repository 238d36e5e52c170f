"""Planted mistakes: each statement of `mistakes` marked `# wrong` is a call
the runtime refuses, which mypy and basedpyright must each report on that
line, and on no other. tests/test_typecheck.py checks both, and runs each
marked statement alone to see the runtime refuse it."""

import pathlib

from korrin.rect.rect import Rect
from korrin.texture.texture import Texture
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4

rect = Rect(0, 0, 10, 10)
texture = Texture()


def mistakes() -> None:
    Rect(1, 2, 3)  # wrong: three numbers
    Rect(x=1, y=2, width=3, height=4)  # wrong: keywords
    Rect("abcd")  # wrong: a str is no rectangle
    Rect(None)  # wrong
    Rect((1, 2), 5)  # wrong: a size is a pair
    rect.collide_point(1, 2)  # wrong: the point is one argument
    rect.collide_point("ab")  # wrong
    rect.collide_point(None)  # wrong
    rect.collide_point({0: 1, 1: 2})  # wrong: a dict is no point
    rect.collide_point(("1", 2))  # wrong: a str is no number
    rect.collide_rect(Vector2(1, 2))  # wrong: a Vector2 is a point
    rect.collide_rect((1, 2, 3, "4"))  # wrong
    rect.collide_rect(rect=rect)  # wrong: the parameter is `other`
    rect.collide_rect_rect((0, 0, 1, 1))  # wrong: Rect only
    rect.collide_rect_vector4(rect)  # wrong: Vector4 only
    rect.collide_point_tuple([1, 2])  # wrong: tuple only
    rect.collide_point_list((1, 2))  # wrong: list only
    rect.colliderect(rect)  # wrong: pygame-ce's name
    rect.move(1, 1)  # wrong: no such method
    rect.get_width(1)  # wrong
    rect.x = "1"  # wrong
    rect.center = 5  # wrong: not subscriptable
    rect.z = 1  # wrong: no such attribute
    rect[0:2]  # wrong: no slices
    Texture.load(pathlib.Path("sprite.png"))  # wrong: pass str(path)
    Texture.load(b"sprite.png")  # wrong
    Texture.load()  # wrong
    Texture.load_from_image(3)  # wrong
    texture.width = 3  # wrong: read-only
    texture.filter = "1"  # wrong
    texture.wrap = None  # wrong
    Vector4(1, 2, "3", 4)  # wrong

    class Sub(Rect):  # wrong: Rect cannot be subclassed
        pass
