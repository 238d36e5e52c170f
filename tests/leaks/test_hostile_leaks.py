"""The hostile zoo (tests/oracle/zoo.py) through the leak hunt: each
operation of the hostile table, fed every object of the zoo in turn, must
leave the interpreter's reference and block counts where they were. The
hostile table itself checks the outcome and the counts of the objects it
holds; this sees what those miss, such as a reference kept to an
intermediate the operation made, or a block never freed."""

import sys
import warnings

import pytest

from korrin.image.image import Image
from korrin.rect.rect import Rect
from korrin.texture.texture import Texture
from leaks.hunt import HAVE_REFCOUNT, assert_no_leak
from oracle import zoo
from test_hostile import RECT_OPS, TEXTURE_OPS, VALUES

if not HAVE_REFCOUNT:
    pytest.skip("needs a debug interpreter (sys.gettotalrefcount): run make leaks", allow_module_level=True)

MAKERS = [zoo.ZOO[name] for name in sorted(zoo.ZOO)]
# Each measured call runs the whole zoo, so fewer calls make the same case.
CALLS = 4


def over_the_zoo(target, operation):
    def run():
        for make in MAKERS:
            try:
                operation(target(), make())
            except BaseException:  # noqa: B036 - the outcome is the hostile table's to judge
                pass

    return run


@pytest.fixture(autouse=True)
def quiet(monkeypatch):
    """Warnings the zoo provokes, and errors a texture's deallocation can't
    raise, neither shown nor kept."""
    monkeypatch.setattr(sys, "unraisablehook", lambda unraisable: None)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        yield


@pytest.mark.parametrize("op", RECT_OPS, ids=[op.text.replace("{0}", "_") for op in RECT_OPS])
def test_rect(op):
    assert_no_leak(over_the_zoo(lambda: Rect(*VALUES), op.function), calls=CALLS)


@pytest.mark.usefixtures("release_guard")
@pytest.mark.parametrize("text, operation", [row[:2] for row in TEXTURE_OPS], ids=[row[0] for row in TEXTURE_OPS])
def test_texture(text, operation, capfd):
    assert_no_leak(over_the_zoo(lambda: Texture.load_from_image(Image(2, 3)), operation), calls=CALLS)
    capfd.readouterr()
