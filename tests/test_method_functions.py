"""The Python-visible methods of Rect and Texture as functions: what the
interpreter's own functions do, they do too. They pickle and copy by
reference, take weak references, and tell `inspect` (and so `help()`,
editors and `functools.wraps`) their parameters, with no docstring."""

import copy
import functools
import gc
import inspect
import pickle
import pydoc
import weakref

import pytest

from korrin.rect.rect import Rect
from korrin.texture.texture import Texture
from texts import TEXTS

# Each module has its own copy of the function type.
FUNCTION_TYPES = {type(Rect.get_width), type(Texture.unload)}
PICKLING_REFUSED = TEXTS["PICKLING_REFUSED"]


def functions():
    """(class, name) of every method function, static ones included."""
    return [
        (cls, name)
        for cls in (Rect, Texture)
        for name in vars(cls)
        if type(getattr(cls, name)) in FUNCTION_TYPES
    ]


FUNCTIONS = functions()
every_function = pytest.mark.parametrize(
    "cls, name", FUNCTIONS, ids=[f"{cls.__name__}.{name}" for cls, name in FUNCTIONS]
)


class Sprite(Texture):
    pass


@every_function
def test_pickled_and_copied_as_itself(cls, name):
    function = getattr(cls, name)

    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        assert pickle.loads(pickle.dumps(function, protocol)) is function, protocol
    assert copy.copy(function) is function
    assert copy.deepcopy(function) is function
    assert copy.deepcopy([function, function]) == [function, function]


@pytest.mark.usefixtures("release_guard")
@pytest.mark.parametrize(
    "bound",
    [
        pytest.param(lambda: Rect(1, 2, 3, 4).collide_point, id="rect"),
        pytest.param(lambda: Texture().unload, id="texture"),
        pytest.param(lambda: Sprite().unload, id="texture-subclass"),
    ],
)
def test_bound_method_pickles_as_its_instance_does(bound):
    # A bound method reduces to its instance and the name; the instance
    # refuses, so the method does, with the instance's own words.
    method = bound()

    with pytest.raises(TypeError) as excinfo:
        pickle.dumps(method)
    assert str(excinfo.value) == PICKLING_REFUSED
    with pytest.raises(TypeError, match="Pickling of struct members"):
        copy.deepcopy(method)
    # A shallow copy looks the method up again on the same instance.
    assert copy.copy(method) == method


@every_function
def test_weak_reference(cls, name):
    function = getattr(cls, name)

    ref = weakref.ref(function)
    assert ref() is function
    assert function in weakref.WeakSet([function])


@pytest.mark.usefixtures("release_guard")
def test_weak_method_dies_with_its_instance():
    # A signal library's way to hold a callback without keeping its owner.
    sprite = Sprite()
    method = weakref.WeakMethod(sprite.unload)
    assert method() == sprite.unload

    del sprite
    gc.collect()

    assert method() is None


SIGNATURES = [
    pytest.param(Rect, "get_width", "(self, /)", "()", id="Rect.get_width"),
    pytest.param(Rect, "collide_point", "(self, /, point)", "(point)", id="Rect.collide_point"),
    pytest.param(Rect, "collide_rect_rect", "(self, /, other)", "(other)", id="Rect.collide_rect_rect"),
    pytest.param(Rect, "__setstate__", "(self, /, state)", "(state)", id="Rect.__setstate__"),
    pytest.param(Texture, "unload", "(self, /)", "()", id="Texture.unload"),
    # Static: the same through the class and an instance.
    pytest.param(Texture, "load", "(file_name)", "(file_name)", id="Texture.load"),
    pytest.param(Texture, "load_from_image", "(image)", "(image)", id="Texture.load_from_image"),
]


@pytest.mark.usefixtures("release_guard")
@pytest.mark.parametrize("cls, name, unbound, bound", SIGNATURES)
class TestSignature:
    # `self` is positional-only, as it is in a call: it cannot be passed by
    # keyword. The parameter can be.

    def test_of_the_class_attribute_and_the_bound_method(self, cls, name, unbound, bound):
        assert str(inspect.signature(getattr(cls, name))) == unbound
        assert str(inspect.signature(getattr(cls(), name))) == bound
        assert inspect.ismethoddescriptor(vars(cls)[name]) or isinstance(vars(cls)[name], staticmethod)

    def test_binds_the_call_the_function_takes(self, cls, name, unbound, bound):
        parameters = list(inspect.signature(getattr(cls, name)).parameters.values())
        named = [p for p in parameters if p.name != "self"]
        assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in named)
        if parameters and parameters[0].name == "self":
            assert parameters[0].kind is inspect.Parameter.POSITIONAL_ONLY
            with pytest.raises(TypeError, match=TEXTS["NEEDS_ARGUMENT"]):
                getattr(cls, name)(self=cls())

    def test_help_shows_it(self, cls, name, unbound, bound):
        assert f"{name}{unbound}" in pydoc.render_doc(getattr(cls, name), renderer=pydoc.plaintext)
        assert f"{name}{bound}" in pydoc.render_doc(getattr(cls(), name), renderer=pydoc.plaintext)

    def test_functools_wraps_carries_it(self, cls, name, unbound, bound):
        function = getattr(cls, name)

        @functools.wraps(function)
        def wrapper(*args, **kwargs):
            return function(*args, **kwargs)

        assert str(inspect.signature(wrapper)) == unbound
        assert (wrapper.__name__, wrapper.__qualname__, wrapper.__module__) == (
            name,
            f"{cls.__name__}.{name}",
            cls.__module__,
        )
        assert wrapper.__doc__ is None
        assert wrapper.__wrapped__ is function
