"""A texture's sampling modes (filter, wrap), its read-only numbers and the
refusal of pickling and copying."""

import copy
import decimal
import fractions
import pickle
import warnings

import pytest

import headless
from conftest import traceback_names
from headless import ZERO_RECORD
from korrin.enums import TextureFilter, TextureWrap
from korrin.image.image import Image
from korrin.texture.texture import Texture
from texts import TEXTS

pytestmark = pytest.mark.usefixtures("release_guard")

MODES = [
    pytest.param("filter", "SetTextureFilter", id="filter"),
    pytest.param("wrap", "SetTextureWrap", id="wrap"),
]


class Level(int):
    pass


class Own:
    """A number that converts through __int__ only."""

    def __init__(self, result):
        self.result = result

    def __int__(self):
        return self.result


class IndexOnly:
    def __index__(self):
        return 1


class Failure(Exception):
    pass


class Raising:
    def __int__(self):
        raise Failure("from __int__")


@pytest.fixture
def texture(gpu):
    """A loaded handle, with the log emptied after the load. Pytest holds
    fixture values past the release check, so it is unloaded at the end."""
    t = Texture.load_from_image(Image(2, 2))
    gpu.clear()
    yield t
    t.unload()


def record(handle):
    return headless.record_of(handle).fields()


class TestModes:
    @pytest.mark.parametrize(
        "value, expected",
        [
            pytest.param(3, 3, id="int"),
            pytest.param(TextureFilter.Trilinear, 2, id="filter-member"),
            pytest.param(TextureWrap.MirrorClamp, 3, id="wrap-member"),
            pytest.param(True, 1, id="true"),
            pytest.param(False, 0, id="false"),
            pytest.param(Level(4), 4, id="int-subclass"),
            pytest.param(-1, -1, id="minus-one"),
            pytest.param(99, 99, id="unknown-code"),
            pytest.param(2**31 - 1, 2**31 - 1, id="highest"),
            pytest.param(-(2**31), -(2**31), id="lowest"),
            pytest.param(2.9, 2, id="float-truncated"),
            pytest.param(-2.9, -2, id="negative-float-truncated"),
            pytest.param(Own(5), 5, id="own-int"),
            pytest.param(decimal.Decimal("3.7"), 3, id="decimal"),
            pytest.param(fractions.Fraction(7, 2), 3, id="fraction",
                         marks=pytest.mark.skipif(not hasattr(fractions.Fraction, "__int__"),
                                                  reason="Fraction has __int__ from Python 3.11 on")),
        ],
    )
    @pytest.mark.parametrize("name, setter", MODES)
    def test_assignment_records_and_applies(self, gpu, texture, name, setter, value, expected):
        setattr(texture, name, value)

        read = getattr(texture, name)
        assert read == expected and type(read) is int
        assert (gpu.loads(), gpu.releases()) == ([], [])
        if gpu.journal is not None:
            (call,) = gpu.journal.calls()
            assert call[:3] == (setter, record(texture), expected)

    @pytest.mark.parametrize("name, setter", MODES)
    def test_mode_reaches_the_live_texture(self, calls, texture, name, setter):
        mode_of = getattr(calls.lib, f"korrin_headless_texture_{name}")

        setattr(texture, name, 2)

        assert mode_of(texture.id) == 2
        assert calls.calls()[-1].outcome == 1

    @pytest.mark.gpu_state
    @pytest.mark.parametrize(
        "settings, state",
        [
            pytest.param([("filter", TextureFilter.Bilinear)], (1, 0), id="bilinear"),
            pytest.param([("filter", TextureFilter.Bilinear), ("wrap", TextureWrap.Clamp)], (1, 1), id="bilinear-clamp"),
            pytest.param([("filter", TextureFilter.Bilinear), ("filter", TextureFilter.Point)], (0, 0), id="back-to-point"),
            pytest.param([("wrap", TextureWrap.MirrorRepeat)], (0, 2), id="mirror-repeat"),
            # Codes raylib does not know change nothing.
            pytest.param([("wrap", TextureWrap.Clamp), ("wrap", 9), ("filter", -1)], (0, 1), id="unknown-codes"),
        ],
    )
    def test_modes_reach_the_gpu(self, gpu, texture, settings, state):
        # Loaded, raylib's texture samples by point and repeats.
        assert gpu.sampling(texture.id) == (0, 0)

        for name, value in settings:
            setattr(texture, name, value)

        assert gpu.sampling(texture.id) == state

    @pytest.mark.parametrize("name, setter", MODES)
    def test_same_value_is_applied_again(self, calls, texture, name, setter):
        setattr(texture, name, 1)
        setattr(texture, name, 1)
        assert calls.functions() == [setter, setter]

    @pytest.mark.parametrize("name, setter", MODES)
    def test_empty_handle_hands_over_the_zero_record(self, calls, name, setter):
        t = Texture()
        setattr(t, name, 2)

        assert calls.calls() == [(setter, ZERO_RECORD, 2, 0)]
        assert getattr(t, name) == 2

    @pytest.mark.parametrize(
        "value, error, message",
        [
            pytest.param(float("nan"), ValueError, "cannot convert float NaN to integer", id="nan"),
            pytest.param(float("inf"), OverflowError, "cannot convert float infinity to integer", id="inf"),
            pytest.param(float("-inf"), OverflowError, "cannot convert float infinity to integer", id="minus-inf"),
            pytest.param("3", TypeError, TEXTS["INTEGER_REQUIRED"], id="digit-text"),
            pytest.param(b"3", TypeError, TEXTS["INTEGER_REQUIRED"], id="bytes"),
            pytest.param(None, TypeError, TEXTS["INTEGER_REQUIRED"], id="none"),
            pytest.param(IndexOnly(), TypeError, TEXTS["INTEGER_REQUIRED"], id="index-only"),
            pytest.param(2**31, OverflowError, TEXTS["INT_OVERFLOW"], id="above-range"),
            pytest.param(-(2**31) - 1, OverflowError, TEXTS["INT_OVERFLOW"], id="below-range"),
            pytest.param(2**64, OverflowError, TEXTS["INT_OVERFLOW"], id="beyond-long"),
            pytest.param(Level(2**31), OverflowError, TEXTS["INT_OVERFLOW"], id="big-int-subclass"),
            pytest.param(3e9, OverflowError, TEXTS["INT_OVERFLOW"], id="big-float"),
            pytest.param(Own(2**40), OverflowError, TEXTS["INT_OVERFLOW"], id="own-int-too-big"),
            pytest.param(Own(1.5), TypeError, "__int__ returned non-int (type float)", id="own-int-float"),
            pytest.param(Own("1"), TypeError, "__int__ returned non-int (type str)", id="own-int-text"),
            pytest.param(Raising(), Failure, "from __int__", id="own-int-raises"),
        ],
    )
    @pytest.mark.parametrize("name, setter", MODES)
    def test_refused_value_changes_nothing(self, gpu, texture, name, setter, value, error, message):
        setattr(texture, name, 4)
        gpu.clear()

        with pytest.raises(error) as excinfo:
            setattr(texture, name, value)

        assert str(excinfo.value) == message
        assert f"korrin.texture.texture.Texture.{name}.__set__" in traceback_names(excinfo)
        assert getattr(texture, name) == 4
        assert gpu.untouched()

    DEPRECATION = (
        "__int__ returned non-int (type Level).  The ability to return an instance of a strict "
        "subclass of int is deprecated, and may be removed in a future version of Python."
    )

    @pytest.mark.parametrize("name, setter", MODES)
    def test_int_subclass_from_own_int_is_deprecated(self, gpu, texture, name, setter):
        with pytest.warns(DeprecationWarning) as caught:
            setattr(texture, name, Own(Level(3)))

        assert [str(w.message) for w in caught] == [self.DEPRECATION]
        assert getattr(texture, name) == 3
        if gpu.journal is not None:
            assert gpu.journal.functions() == [setter]

    @pytest.mark.parametrize("name, setter", MODES)
    def test_deprecation_as_an_error_records_nothing(self, gpu, texture, name, setter):
        with warnings.catch_warnings():
            warnings.simplefilter("error", DeprecationWarning)
            with pytest.raises(DeprecationWarning, match="Level"):
                setattr(texture, name, Own(Level(3)))

        default = {"filter": TextureFilter.Bilinear, "wrap": TextureWrap.Repeat}[name]
        assert getattr(texture, name) == default
        assert gpu.untouched()

    def test_modes_are_independent(self, gpu, texture):
        texture.filter = 5
        texture.wrap = 2
        assert (texture.filter, texture.wrap) == (5, 2)
        if gpu.journal is not None:
            assert [(c.function, c.argument) for c in gpu.journal.calls()] == [
                ("SetTextureFilter", 5),
                ("SetTextureWrap", 2),
            ]

    @pytest.mark.parametrize("name, setter", MODES)
    def test_deletion_is_refused(self, gpu, texture, name, setter):
        with pytest.raises(NotImplementedError) as excinfo:
            delattr(texture, name)

        assert str(excinfo.value) == "__del__"
        assert traceback_names(excinfo)[-1] == f"korrin.texture.texture.Texture.{name}.__set__"
        assert gpu.untouched()


READ_ONLY = ["valid", "id", "width", "height", "mipmaps", "format"]


class TestReadOnlyNumbers:
    @pytest.mark.parametrize(
        "fields",
        [
            pytest.param((7, 640, 480, 3, 11), id="ordinary"),
            pytest.param((2**31, 1, 1, 1, 1), id="id-beyond-int32"),
            pytest.param((2**32 - 1, -1, 2**31 - 1, -(2**31), -5), id="extremes"),
        ],
    )
    def test_fields_read_from_the_record(self, fields):
        t = Texture()
        headless.record_of(t).__init__(*fields)
        try:
            read = (t.id, t.width, t.height, t.mipmaps, t.format)
        finally:
            # Names no texture of the backend's: the handle must not release it.
            headless.record_of(t).__init__(*ZERO_RECORD)

        assert read == fields
        assert all(type(value) is int for value in read)

    @pytest.mark.parametrize("name", READ_ONLY)
    def test_cannot_be_assigned_or_deleted(self, name):
        t = Texture()
        message = f"attribute '{name}' of 'korrin.texture.texture.Texture' objects is not writable"
        with pytest.raises(AttributeError, match=message):
            setattr(t, name, 1)
        with pytest.raises(AttributeError, match=message):
            delattr(t, name)
        assert getattr(t, name) in (0, False)


REFUSAL = TEXTS["PICKLING_REFUSED"]


class Sprite(Texture):
    pass


HANDLES = [pytest.param(Texture, id="texture"), pytest.param(Sprite, id="subclass")]


class TestPickling:
    @pytest.mark.parametrize(
        "operation",
        [pytest.param(lambda t, p=p: pickle.dumps(t, protocol=p), id=f"pickle-{p}")
         for p in range(pickle.HIGHEST_PROTOCOL + 1)]
        + [
            pytest.param(copy.copy, id="copy"),
            pytest.param(copy.deepcopy, id="deepcopy"),
            pytest.param(lambda t: t.__reduce__(), id="reduce"),
            pytest.param(lambda t: t.__reduce_ex__(2), id="reduce-ex"),
            pytest.param(lambda t: t.__setstate__(None), id="setstate"),
            pytest.param(lambda t: t.__setstate__(state={}), id="setstate-keyword"),
        ],
    )
    @pytest.mark.parametrize("cls", HANDLES)
    def test_refused(self, cls, operation):
        with pytest.raises(TypeError) as excinfo:
            operation(cls())
        assert str(excinfo.value) == REFUSAL

    def test_loaded_texture_is_untouched(self, gpu, texture):
        with pytest.raises(TypeError, match="Pickling"):
            pickle.dumps(texture)
        assert texture.valid
        assert gpu.is_live(texture.id)
        assert (gpu.loads(), gpu.releases()) == ([], [])
        if gpu.journal is not None:
            assert gpu.journal.functions() == ["IsTextureValid"]

    @pytest.mark.parametrize(
        "hook, expected",
        [("__reduce__", "korrin.texture.texture.Texture.__reduce__"),
         ("__setstate__", "korrin.texture.texture.Texture.__setstate__")],
    )
    def test_refusal_has_a_traceback_entry(self, hook, expected):
        args = (None,) if hook == "__setstate__" else ()
        with pytest.raises(TypeError) as excinfo:
            getattr(Texture(), hook)(*args)
        assert traceback_names(excinfo)[-1] == expected

    @pytest.mark.parametrize(
        "call, message",
        [
            pytest.param(lambda t: t.__reduce__(2), "__reduce__() takes exactly 0 positional arguments (1 given)", id="reduce-argument"),
            pytest.param(lambda t: t.__reduce__(protocol=2), "__reduce__() got an unexpected keyword argument 'protocol'", id="reduce-keyword"),
            pytest.param(lambda t: t.__setstate__(), "__setstate__() takes exactly 1 positional argument (0 given)", id="setstate-missing"),
            pytest.param(lambda t: t.__setstate__(1, 2), "__setstate__() takes exactly 1 positional argument (2 given)", id="setstate-two"),
            pytest.param(lambda t: t.__setstate__(s=1), "__setstate__() got an unexpected keyword argument 's'", id="setstate-wrong-keyword"),
            pytest.param(lambda t: t.__setstate__(1, state=1), "__setstate__() got multiple values for keyword argument 'state'", id="setstate-repeated"),
        ],
    )
    def test_hooks_check_their_arguments_first(self, call, message):
        with pytest.raises(TypeError) as excinfo:
            call(Texture())
        assert str(excinfo.value) == message

    def test_subclass_may_define_its_own(self):
        class Portable(Texture):
            def __reduce__(self):
                return (Portable, ())

        assert type(copy.copy(Portable())) is Portable
