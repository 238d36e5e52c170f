"""The stand-in companion modules: the layouts and native tables that korrin's
core modules bind to at import, and the small Python surface of each type."""

import ctypes
import struct

import pytest

from conftest import IMAGE_SIZE, VECTOR2_SIZE, VECTOR4_SIZE
from korrin.image.image import Image
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4

# Private prototypes, so that no other test sees changed ctypes.pythonapi
# signatures.
_capsule_name = ctypes.PYFUNCTYPE(ctypes.c_char_p, ctypes.py_object)(
    ("PyCapsule_GetName", ctypes.pythonapi))
_capsule_pointer = ctypes.PYFUNCTYPE(ctypes.c_void_p, ctypes.py_object, ctypes.c_char_p)(
    ("PyCapsule_GetPointer", ctypes.pythonapi))

_HEADER = object.__basicsize__


class _RawImage(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("mipmaps", ctypes.c_int), ("format", ctypes.c_int)]


def _table(cls):
    return _capsule_pointer(cls.__dict__["__pyx_vtable__"], None)


def _vtab(obj):
    return ctypes.c_void_p.from_address(id(obj) + _HEADER).value


def _native_new(cls, argtypes, *args):
    slot = ctypes.c_void_p.from_address(_table(cls)).value
    # ctypes takes a py_object result as a new reference, as the slot gives it.
    return ctypes.PYFUNCTYPE(ctypes.py_object, *argtypes)(slot)(*args)


def _pixels(image):
    raw = _RawImage.from_address(id(image) + _HEADER + ctypes.sizeof(ctypes.c_void_p))
    if raw.data is None:
        return None
    return ctypes.string_at(raw.data, raw.width * raw.height * 4)


def _float32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


@pytest.mark.parametrize("cls, size", [(Vector2, VECTOR2_SIZE), (Vector4, VECTOR4_SIZE), (Image, IMAGE_SIZE)],
                         ids=["Vector2", "Vector4", "Image"])
def test_layout_and_unnamed_table(cls, size):
    assert cls.__basicsize__ == size
    assert _capsule_name(cls.__dict__["__pyx_vtable__"]) is None
    assert _table(cls)
    assert _vtab(cls()) == _table(cls)


@pytest.mark.parametrize("cls, args, kwargs, expected", [
    (Vector2, (), {}, "Vector2(0.0, 0.0)"),
    (Vector2, (1, 2.5), {}, "Vector2(1.0, 2.5)"),
    (Vector2, (), {"y": -3}, "Vector2(0.0, -3.0)"),
    (Vector2, (float("inf"),), {"y": 1e300}, "Vector2(inf, inf)"),
    (Vector4, (), {}, "Vector4(0.0, 0.0, 0.0, 0.0)"),
    (Vector4, (1, 2), {"w": 4}, "Vector4(1.0, 2.0, 0.0, 4.0)"),
    (Vector4, (), {"x": 0.1, "z": 1e300}, "Vector4(0.1, 0.0, 1e+300, 0.0)"),
])
def test_vector_construction_and_repr(cls, args, kwargs, expected):
    assert repr(cls(*args, **kwargs)) == expected


@pytest.mark.parametrize("cls, args, kwargs", [
    (Vector2, (1, 2, 3), {}),
    (Vector2, ("1",), {}),
    (Vector2, (1,), {"x": 2}),
    (Vector4, (1, 2, 3, 4, 5), {}),
    (Vector4, (), {"v": 1}),
])
def test_vector_rejects_bad_arguments(cls, args, kwargs):
    with pytest.raises(TypeError):
        cls(*args, **kwargs)


def test_vector2_keeps_float32_and_vector4_keeps_doubles():
    v2 = Vector2(0.1, 1 / 3)
    v2.y = 0.7
    assert (v2.x, v2.y) == (_float32(0.1), _float32(0.7))
    assert v2.x != 0.1
    v4 = Vector4(0.1, 1 / 3, 2 ** -1074, 1e300)
    v4.w = 0.7
    assert (v4.x, v4.y, v4.z, v4.w) == (0.1, 1 / 3, 2 ** -1074, 0.7)


@pytest.mark.parametrize("a, b, equal", [
    (Vector2(1, 2), Vector2(1, 2), True),
    (Vector2(1, 2), Vector2(2, 1), False),
    (Vector2(0.1, 0), Vector2(_float32(0.1), 0), True),
    (Vector2(float("nan")), Vector2(float("nan")), False),
    (Vector2(1, 2), (1.0, 2.0), False),
    (Vector4(1, 2, 3, 4), Vector4(1, 2, 3, 4), True),
    (Vector4(1, 2, 3, 4), Vector4(1, 2, 3, 5), False),
    (Vector4(), Vector2(), False),
])
def test_vector_equality(a, b, equal):
    assert (a == b) is equal
    assert (a != b) is not equal


@pytest.mark.parametrize("obj, name", [(Vector2(), "x"), (Vector4(), "w")])
def test_vector_attributes_cannot_be_deleted(obj, name):
    with pytest.raises(NotImplementedError, match="__del__"):
        delattr(obj, name)
    with pytest.raises(TypeError):
        setattr(obj, name, "1")


@pytest.mark.parametrize("cls, argtypes, args, expected", [
    (Vector2, [ctypes.c_double] * 2, (0.1, 2.0), Vector2(0.1, 2.0)),
    (Vector4, [ctypes.c_double] * 4, (0.1, 2, 3, 4), Vector4(0.1, 2, 3, 4)),
])
def test_vector_native_new(cls, argtypes, args, expected):
    obj = _native_new(cls, argtypes, *args)
    assert type(obj) is cls
    assert obj == expected
    assert _vtab(obj) == _table(cls)


@pytest.mark.parametrize("args, kwargs, width, height, pixels", [
    ((), {}, 0, 0, None),
    ((3, 0), {}, 3, 0, None),
    ((2, 1), {}, 2, 1, bytes(8)),
    ((1, 2), {"pixels": bytes(range(8))}, 1, 2, bytes(range(8))),
    ((), {"width": 2, "height": 1, "pixels": bytearray(b"rgbaRGBA")}, 2, 1, b"rgbaRGBA"),
    ((1, 1, memoryview(b"abcd")), {}, 1, 1, b"abcd"),
    ((0, 5, b""), {}, 0, 5, None),
])
def test_image_construction(args, kwargs, width, height, pixels):
    image = Image(*args, **kwargs)
    assert (image.width, image.height, image.mipmaps, image.format) == (width, height, 1, 7)
    assert _pixels(image) == pixels


def test_image_copies_pixels_and_reinit_replaces_them():
    source = bytearray(b"abcd")
    image = Image(1, 1, source)
    source[:] = b"wxyz"
    assert _pixels(image) == b"abcd"
    image.__init__(2, 1)
    assert (image.width, _pixels(image)) == (2, bytes(8))


@pytest.mark.parametrize("args, error", [
    ((2, 2, b"abc"), ValueError),
    ((1, 1, bytes(5)), ValueError),
    ((0, 0, b"x"), ValueError),
    ((-1, 2), ValueError),
    ((2, -1), ValueError),
    ((1 << 15, 1 << 14), OverflowError),
    ((1 << 40, 1), OverflowError),
    ((1, 1, "abcd"), TypeError),
    ((1.0, 1), TypeError),
])
def test_image_rejects_bad_arguments(args, error):
    with pytest.raises(error):
        Image(*args)


def test_image_attributes_are_read_only():
    image = Image(1, 1)
    for name in ("width", "height", "mipmaps", "format"):
        with pytest.raises(AttributeError):
            setattr(image, name, 2)


@pytest.mark.parametrize("pixels, width, height, expected", [
    (None, 2, 1, bytes(8)),
    (b"abcd", 1, 1, b"abcd"),
    (None, 0, 0, None),
])
def test_image_native_new(pixels, width, height, expected):
    argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_char_p]
    image = _native_new(Image, argtypes, width, height, pixels)
    assert type(image) is Image
    assert (image.width, image.height) == (width, height)
    assert _pixels(image) == expected


def test_image_native_new_raises_for_negative_size():
    with pytest.raises(ValueError):
        _native_new(Image, [ctypes.c_int, ctypes.c_int, ctypes.c_char_p], -1, 1, None)


@pytest.mark.parametrize("cls, args", [(Vector2, (1, 2)), (Vector4, (1, 2, 3, 4)), (Image, (1, 1))])
def test_subclass_instances_carry_the_table(cls, args):
    class Sub(cls):
        def __init__(self, tag, *rest):
            super().__init__(*rest)
            self.tag = tag

    obj = Sub("t", *args)
    assert obj.tag == "t"
    assert _vtab(obj) == _table(cls)
    assert isinstance(obj, cls)
