"""Batch collision tests: one rectangle or point against many, and every
overlapping pair of two sets, in one call each. Every answer is that of
Rect's own collide_rect or collide_point, bit for bit."""

from collections.abc import Sequence
from typing import SupportsFloat, SupportsIndex, TypeAlias

from typing_extensions import CapsuleType

from korrin.rect.rect import Rect
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4

# What collide_rect and collide_point accept, as rect.pyi spells it.
_Number: TypeAlias = SupportsFloat | SupportsIndex
_NumberList: TypeAlias = list[float] | list[int]
_Pair: TypeAlias = Vector2 | tuple[_Number, _Number] | _NumberList
_Quad: TypeAlias = Rect | Vector4 | tuple[_Number, _Number, _Number, _Number] | _NumberList

__test__: dict[str, str]
"""doctest's table of extra tests for this module: empty."""

_C_API: CapsuleType
"""The native table of the four functions, a capsule named
"korrin.collide.collide._C_API", for native modules (korrin/collide.h)."""

def collide_list(rect: Rect, rects: Sequence[_Quad]) -> int:
    """The index of the first item of `rects` that `rect` overlaps, as
    rect.collide_rect(item) decides, or -1; items after it are not read.
    Items are whatever collide_rect takes; one it refuses raises its error,
    the message led by the item's place ("rects[3]: ...")."""

def collide_list_all(rect: Rect, rects: Sequence[_Quad]) -> list[int]:
    """The indexes, ascending, of every item of `rects` that `rect` overlaps,
    as rect.collide_rect(item) decides. Items are whatever collide_rect takes;
    one it refuses raises its error, led by "rects[3]: "."""

def collide_point_all(point: _Pair, rects: Sequence[Rect]) -> list[int]:
    """The indexes, ascending, of every Rect of `rects` that contains the
    point, as rect.collide_point(point) decides (edges inside). The point is
    read once; an item that is no Rect raises TypeError ("rects[3]: ...")."""

def collide_pairs(a: Sequence[Rect], b: Sequence[_Quad] | None = None) -> list[tuple[int, int]]:
    """Every pair (i, j), sorted, for which a[i].collide_rect(b[j]); without
    b, every pair i < j for which a[i].collide_rect(a[j]). The items of a are
    Rects, those of b whatever collide_rect takes. Found by a broad phase, in
    about n log n plus the pairs for a scene of similar rectangles."""
