"""Batch collision tests: one rectangle or point against many, and every overlapping pair.

Each is one call over a whole list, for a game's frame. Every answer is
that of Rect's own collide_rect or collide_point, bit for bit.
"""

from collections.abc import Sequence

from typing_extensions import CapsuleType

from korrin.rect.rect import Rect
from korrin.typing import Point, RectLike

__test__: dict[str, str]
"""doctest's table of extra tests for this module: empty."""

_C_API: CapsuleType
"""The native table of the four functions, for native modules (korrin/collide.h).

A capsule named "korrin.collide.collide._C_API"."""

def collide_list(rect: Rect, rects: Sequence[RectLike]) -> int:
    """The index of the first item of `rects` that `rect` overlaps, or -1.

    Overlap is as rect.collide_rect(item) decides; items after the first
    hit are not read. Items are whatever collide_rect takes; one it refuses
    raises its error, the message led by the item's place ("rects[3]: ...").
    """

def collide_list_all(rect: Rect, rects: Sequence[RectLike]) -> list[int]:
    """The indexes, ascending, of every item of `rects` that `rect` overlaps.

    Overlap is as rect.collide_rect(item) decides. Items are whatever
    collide_rect takes; one it refuses raises its error, led by "rects[3]: ".
    """

def collide_point_all(point: Point, rects: Sequence[Rect]) -> list[int]:
    """The indexes, ascending, of every Rect of `rects` that contains the point.

    Containment is as rect.collide_point(point) decides (edges inside). The
    point is read once; an item that is no Rect raises TypeError
    ("rects[3]: ...").
    """

def collide_pairs(a: Sequence[Rect], b: Sequence[RectLike] | None = None) -> list[tuple[int, int]]:
    """Every pair (i, j), sorted, for which a[i].collide_rect(b[j]).

    Without b, every pair i < j for which a[i].collide_rect(a[j]). The items
    of a are Rects, those of b whatever collide_rect takes. Found by a broad
    phase, in about n log n plus the pairs for a scene of similar
    rectangles.
    """
