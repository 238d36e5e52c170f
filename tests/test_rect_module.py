"""Loading korrin.rect.rect: its companions, the type's shape, the method
objects and their argument handling."""

import functools
import gc
import sys
import textwrap
import types
import weakref

import pytest

from conftest import import_in_second_interpreter, run_python, traceback_names
from korrin.rect import rect as rect_module
from korrin.rect.rect import Rect
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4
from capsules import capsule_name, capsule_pointer
from conftest import RECT_SIZE, VECTOR2_SIZE, VECTOR4_SIZE, slotted_size
from texts import TEXTS

# Subprocess prelude: replaces a companion module by a fake one before the
# rect module is imported for the first time.
FAKES = """
import importlib, sys, types, warnings

def fake_companion(module_name, class_name, slots=0, table=True, value=None, capsule=None):
    real = importlib.import_module(module_name)
    real_type = getattr(real, class_name)
    fake = types.ModuleType(module_name)
    if value is None:
        value = type(class_name, (), {"__slots__": tuple(f"s{i}" for i in range(slots))})
        if table:
            value.__pyx_vtable__ = capsule or real_type.__dict__["__pyx_vtable__"]
    setattr(fake, class_name, value)
    sys.modules[module_name] = fake
    return real

def restore(real):
    sys.modules[real.__name__] = real

def import_rect():
    try:
        import korrin.rect.rect as m
    except BaseException as e:
        names = []
        tb = e.__traceback__
        while tb is not None:
            names.append(tb.tb_frame.f_code.co_name)
            tb = tb.tb_next
        print("FAILED", type(e).__name__, str(e), names)
        return None
    print("IMPORTED")
    return m
"""


def run_with_fakes(code):
    return run_python(FAKES + textwrap.dedent(code)).stdout.strip().splitlines()


SIZE_MESSAGE = (
    "korrin.vector2.vector2.Vector2 size changed, may indicate binary incompatibility. "
    f"Expected {VECTOR2_SIZE} from C header, got {{}} from PyObject"
)


class TestCompanionBinding:
    def test_too_small_companion_fails_the_import(self):
        lines = run_with_fakes('fake_companion("korrin.vector2.vector2", "Vector2", slots=1)\nimport_rect()')
        assert lines == [
            f"FAILED ValueError {SIZE_MESSAGE.format(slotted_size(1))} ['import_rect', 'init korrin.rect.rect']"
        ]

    def test_too_large_companion_warns_and_imports(self):
        lines = run_with_fakes(
            """
            fake_companion("korrin.vector2.vector2", "Vector2", slots=3)
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                m = import_rect()
            print([(w.category.__name__, str(w.message)) for w in caught])
            print(m.Rect(1, 2, 3, 4).get_tuple())
            """
        )
        assert lines == [
            "IMPORTED",
            str([("RuntimeWarning", SIZE_MESSAGE.format(slotted_size(3)))]),
            "(1.0, 2.0, 3.0, 4.0)",
        ]

    def test_size_warning_turned_into_an_error_fails_the_import(self):
        lines = run_with_fakes(
            """
            fake_companion("korrin.vector2.vector2", "Vector2", slots=3)
            warnings.simplefilter("error", RuntimeWarning)
            import_rect()
            """
        )
        assert lines[0].startswith(f"FAILED RuntimeWarning {SIZE_MESSAGE.format(slotted_size(3))}")

    @pytest.mark.parametrize(
        "fake, expected",
        [
            pytest.param('slots=2, table=False', "FAILED KeyError '__pyx_vtable__'", id="no-table"),
            pytest.param(
                "value=42",
                "FAILED TypeError korrin.vector2.vector2.Vector2 is not a type object",
                id="not-a-type",
            ),
            # int's basic size (the object header and a word) plus its
            # item size (4, counted as 8) passes the size test; its
            # dictionary has no table.
            pytest.param("value=int", "FAILED KeyError '__pyx_vtable__'", id="builtin-type"),
            pytest.param(
                "slots=2, capsule=__import__('datetime').datetime_CAPI",
                "FAILED ValueError PyCapsule_GetPointer called with incorrect name",
                id="named-capsule",
            ),
            pytest.param(
                "slots=2, capsule=object()",
                "FAILED ValueError PyCapsule_GetPointer called with invalid PyCapsule object",
                id="not-a-capsule",
            ),
        ],
    )
    def test_vector2_refused(self, fake, expected):
        lines = run_with_fakes(f'fake_companion("korrin.vector2.vector2", "Vector2", {fake})\nimport_rect()')
        assert lines[0].startswith(expected)
        assert lines[0].endswith("'init korrin.rect.rect']")

    def test_vector4_is_checked_against_its_own_size(self):
        lines = run_with_fakes('fake_companion("korrin.vector4.vector4", "Vector4", slots=4)\nimport_rect()')
        assert lines[0].startswith(
            "FAILED ValueError korrin.vector4.vector4.Vector4 size changed, may indicate binary "
            f"incompatibility. Expected {VECTOR4_SIZE} from C header, got {slotted_size(4)} from PyObject"
        )

    @pytest.mark.parametrize(
        "setup, expected",
        [
            pytest.param(
                'sys.modules["korrin.vector2.vector2"] = None',
                "FAILED ModuleNotFoundError import of korrin.vector2.vector2 halted; None in sys.modules",
                id="missing-module",
            ),
            pytest.param(
                'sys.modules["korrin.vector4.vector4"] = types.ModuleType("korrin.vector4.vector4")',
                "FAILED AttributeError module 'korrin.vector4.vector4' has no attribute 'Vector4'",
                id="missing-class",
            ),
        ],
    )
    def test_import_errors_of_companions_propagate(self, setup, expected):
        lines = run_with_fakes(f"{setup}\nimport_rect()")
        assert lines[0].startswith(expected)

    def test_failed_import_can_be_retried(self):
        lines = run_with_fakes(
            """
            real = fake_companion("korrin.vector2.vector2", "Vector2", slots=2, table=False)
            import_rect()
            print("korrin.rect.rect" in sys.modules)
            restore(real)
            m = import_rect()
            r = m.Rect(1, 2, 3, 4)
            print(r.center, m.__test__)
            """
        )
        assert lines == ["FAILED KeyError '__pyx_vtable__' ['import_rect', 'init korrin.rect.rect']",
                         "False", "IMPORTED", "Vector2(2.5, 4.0) {}"]

    def test_second_interpreter_is_refused(self):
        lines = import_in_second_interpreter("korrin.rect.rect")
        assert lines == [
            TEXTS["INTERPRETER_CHANGE"]
        ]


class TestModule:
    def test_attributes(self):
        assert rect_module.Rect is Rect
        assert rect_module.__test__ == {}
        assert rect_module.__name__ == "korrin.rect.rect"
        assert rect_module.__package__ == "korrin.rect"
        assert rect_module.__builtins__ is __builtins__ or rect_module.__builtins__ is sys.modules["builtins"]
        assert rect_module.__file__.endswith(".so")
        assert not hasattr(rect_module, "__path__")
        assert rect_module.__doc__ is None

    def test_reimport_gives_the_same_module(self):
        import importlib

        del sys.modules["korrin.rect.rect"]
        try:
            again = importlib.import_module("korrin.rect.rect")
        finally:
            sys.modules["korrin.rect.rect"] = rect_module
        assert again is rect_module
        assert importlib.reload(rect_module) is rect_module
        assert rect_module.Rect is Rect


class TestType:
    def test_names(self):
        assert Rect.__name__ == Rect.__qualname__ == "Rect"
        assert Rect.__module__ == "korrin.rect.rect"
        assert Rect.__doc__ is None
        assert Rect.__bases__ == (object,)

    def test_cannot_be_subclassed(self):
        with pytest.raises(TypeError):
            type("Sub", (Rect,), {})

    def test_instances_are_plain_records(self):
        r = Rect()
        assert Rect.__basicsize__ == RECT_SIZE and Rect.__itemsize__ == 0
        assert not gc.is_tracked(r)
        assert not hasattr(r, "__dict__")
        with pytest.raises(AttributeError):
            r.z = 1
        with pytest.raises(TypeError):
            weakref.ref(r)

    def test_unhashable(self):
        assert Rect.__hash__ is None
        with pytest.raises(TypeError):
            hash(Rect())

    def test_attribute_table_order(self):
        properties = [k for k, v in vars(Rect).items() if isinstance(v, types.GetSetDescriptorType)]
        assert properties == [
            "x", "y", "w", "h", "width", "height", "left", "top",
            "right", "bottom", "centerx", "centery", "center",
        ]

    def test_pickling_hooks(self):
        assert "__reduce__" in vars(Rect) and "__setstate__" in vars(Rect)
        assert Rect.__reduce_ex__ is object.__reduce_ex__
        # object has a __getstate__ from 3.11 on.
        assert getattr(Rect, "__getstate__", None) is getattr(object, "__getstate__", None)

    def test_capsule(self):
        capsule = vars(Rect)["__pyx_vtable__"]
        assert capsule_name(capsule) is None
        assert capsule_pointer(capsule) != 0


METHODS = [
    "get_width", "get_height", "collide_point", "collide_point_vector2", "collide_point_tuple",
    "collide_point_list", "collide_rect", "collide_rect_vector4", "collide_rect_rect",
    "collide_rect_tuple", "collide_rect_list", "get_vector4", "get_tuple",
]


class TestMethodObjects:
    def test_methods_in_table_order(self):
        names = [k for k, v in vars(Rect).items() if type(v) is type(Rect.get_width)]
        # The pickling hooks are installed before the other methods.
        assert names == ["__reduce__", "__setstate__"] + METHODS

    @pytest.mark.parametrize("name", METHODS + ["__reduce__", "__setstate__"])
    def test_names(self, name):
        function = vars(Rect)[name]
        assert function.__name__ == name
        assert function.__qualname__ == "Rect." + name
        assert function.__module__ == "korrin.rect.rect"
        assert function.__doc__ is None

    def test_binding(self):
        r = Rect(1, 2, 3, 4)
        function = vars(Rect)["get_width"]
        assert Rect.get_width is function
        bound = r.get_width
        assert isinstance(bound, types.MethodType)
        assert bound.__self__ is r and bound.__func__ is function
        assert bound() == 3.0
        assert function(r) == 3.0
        assert Rect.collide_point(r, point=(1, 2)) is True

    @pytest.mark.parametrize(
        "call, message",
        [
            pytest.param(lambda r: r.get_width(1), "get_width() takes exactly 0 positional arguments (1 given)", id="noargs-positional"),
            pytest.param(lambda r: r.get_tuple(x=1), "get_tuple() got an unexpected keyword argument 'x'", id="noargs-keyword"),
            pytest.param(lambda r: r.get_tuple(1, x=1), "get_tuple() takes exactly 0 positional arguments (1 given)", id="count-before-keyword"),
            pytest.param(lambda r: r.collide_point(), "collide_point() takes exactly 1 positional argument (0 given)", id="missing"),
            pytest.param(lambda r: r.collide_point((1, 2), (3, 4)), "collide_point() takes exactly 1 positional argument (2 given)", id="too-many"),
            pytest.param(lambda r: r.collide_point(pt=(1, 2)), "collide_point() got an unexpected keyword argument 'pt'", id="wrong-keyword"),
            pytest.param(lambda r: r.collide_rect((1, 2, 3, 4), other=(1, 2, 3, 4)), "collide_rect() got multiple values for keyword argument 'other'", id="repeated"),
            pytest.param(lambda r: r.collide_point_tuple([1, 2]), "Argument 'point' has incorrect type (expected tuple, got list)", id="typed-builtin"),
            pytest.param(lambda r: r.collide_point_list(type("L", (list,), {})([1, 2])), "Argument 'point' has incorrect type (expected list, got L)", id="builtin-subclass"),
            pytest.param(lambda r: r.collide_point_vector2((1, 2)), "Argument 'point' has incorrect type (expected korrin.vector2.vector2.Vector2, got tuple)", id="typed-class"),
            pytest.param(lambda r: r.collide_rect_vector4(point=Vector4()), "collide_rect_vector4() got an unexpected keyword argument 'point'", id="keyword-before-type"),
            pytest.param(lambda r: Rect.get_width(), "get_width() needs an argument", id="class-noargs"),
            pytest.param(lambda r: Rect.collide_point(point=(1, 2)), "collide_point() needs an argument", id="class-keyword-only"),
            pytest.param(lambda r: r.__setstate__(), "__setstate__() takes exactly 1 positional argument (0 given)", id="setstate-count"),
        ],
    )
    def test_argument_errors(self, call, message):
        r = Rect(0, 0, 10, 10)
        with pytest.raises(TypeError) as excinfo:
            call(r)
        assert str(excinfo.value) == message
        assert r.get_tuple() == (0.0, 0.0, 10.0, 10.0)

    def test_keyword_argument_accepted(self):
        r = Rect(0, 0, 10, 10)
        assert r.collide_point(point=(5, 5)) is True
        assert r.collide_rect_tuple(other=(20, 20, 1, 1)) is False

    @pytest.mark.parametrize("not_a_rect", [5, None, (0, 0, 1, 1), Vector2(1, 2)], ids=repr)
    @pytest.mark.parametrize("name", ["get_width", "get_tuple", "collide_point", "collide_rect_rect", "__reduce__"])
    def test_class_method_called_on_something_else(self, name, not_a_rect):
        function = vars(Rect)[name]
        args = (not_a_rect,) if name in ("get_width", "get_tuple", "__reduce__") else (not_a_rect, (1, 2))
        with pytest.raises(TypeError, match="doesn't apply to a"):
            function(*args)

    def test_type_error_has_traceback_entry(self):
        with pytest.raises(TypeError) as excinfo:
            Rect().collide_point_tuple([1, 2])
        assert "korrin.rect.rect.Rect.collide_point_tuple" in traceback_names(excinfo)


# -- Reached before the import finished --------------------------------------
# The exec step readies Rect and adds it to the module before it binds the
# vector companions. An import that fails in between leaves the type
# reachable (object.__subclasses__(), its published table), and a companion
# module that imports Rect from inside its own import meets it half-made.
# Whatever needs a companion then raises the interpreter's ImportError for
# a partially initialised module; the rest works.

PARTIAL = (
    "ImportError Rect of partially initialized module 'korrin.rect.rect' cannot be used yet "
    "(most likely due to a circular import)"
)

REACH = """
import ctypes
from capsules import capsule_pointer

def slot(Rect, index, restype, *argtypes):
    table = ctypes.cast(capsule_pointer(vars(Rect)["__pyx_vtable__"]), ctypes.POINTER(ctypes.c_void_p))
    return ctypes.PYFUNCTYPE(restype, *argtypes)(table[index - 1])

def attempt(name, call):
    try:
        result = call()
    except BaseException as e:
        print(name, type(e).__name__, e)
    else:
        print(name, "ok", result)

class Dict(dict):
    pass

def last_frame(call):
    try:
        call()
    except BaseException as e:
        tb = e.__traceback__
        while tb.tb_next is not None:
            tb = tb.tb_next
        return tb.tb_frame.f_code.co_name

def exercise(Rect):
    r = Rect(1, 2, 3, 4)
    attempt("four-numbers", lambda: tuple(r))
    attempt("tuple", lambda: tuple(Rect((1, 2, 3, 4))))
    attempt("center", lambda: r.center)
    attempt("center-raised-in", lambda: last_frame(lambda: r.center))
    attempt("set-center", lambda: setattr(r, "center", Dict({0: 5, 1: 6})))
    attempt("unchanged", lambda: tuple(r))
    attempt("one-argument", lambda: Rect(object()))
    attempt("table-collide-point", lambda: slot(Rect, 4, ctypes.c_int, ctypes.py_object, ctypes.py_object)(r, object()))
    attempt("table-collide-rect", lambda: slot(Rect, 8, ctypes.c_int, ctypes.py_object, ctypes.py_object)(r, object()))
    attempt("table-collide-point-vector2", lambda: slot(Rect, 5, ctypes.c_int, ctypes.py_object, ctypes.py_object)(r, object()))
    attempt("table-collide-rect-vector4", lambda: slot(Rect, 9, ctypes.c_int, ctypes.py_object, ctypes.py_object)(r, object()))
    attempt("table-get-vector4", lambda: slot(Rect, 13, ctypes.py_object, ctypes.py_object)(r))
"""

EXERCISED = [
    "four-numbers ok (1.0, 2.0, 3.0, 4.0)",
    "tuple ok (1.0, 2.0, 3.0, 4.0)",
    f"center {PARTIAL}",
    "center-raised-in ok korrin.rect.rect.Rect.center.__get__",
    f"set-center {PARTIAL}",
    "unchanged ok (1.0, 2.0, 3.0, 4.0)",
    f"one-argument {PARTIAL}",
    f"table-collide-point {PARTIAL}",
    f"table-collide-rect {PARTIAL}",
    f"table-collide-point-vector2 {PARTIAL}",
    f"table-collide-rect-vector4 {PARTIAL}",
    f"table-get-vector4 {PARTIAL}",
]


class TestReachedBeforeTheImportFinished:
    def test_after_a_failed_import(self):
        lines = run_with_fakes(
            REACH
            + textwrap.dedent(
                """
            sys.modules["korrin.vector2.vector2"] = None
            import_rect()
            Rect = next(c for c in object.__subclasses__() if c.__module__ == "korrin.rect.rect")
            exercise(Rect)
            """
            )
        )
        assert lines[0].startswith("FAILED ModuleNotFoundError")
        assert lines[1:] == EXERCISED

    def test_from_a_companion_that_imports_rect(self):
        # A Vector2 module with Rect helpers imports Rect while the rect
        # module is still binding it; it then hands over the real class.
        lines = run_with_fakes(
            REACH
            + textwrap.dedent(
                """
            import importlib.abc, importlib.util
            real = importlib.import_module("korrin.vector2.vector2")
            del sys.modules["korrin.vector2.vector2"]

            class Loader(importlib.abc.Loader):
                def create_module(self, spec):
                    return None
                def exec_module(self, module):
                    from korrin.rect.rect import Rect
                    exercise(Rect)
                    module.Vector2 = real.Vector2

            class Finder(importlib.abc.MetaPathFinder):
                def find_spec(self, name, path, target=None):
                    if name == "korrin.vector2.vector2":
                        return importlib.util.spec_from_loader(name, Loader())
                    return None

            sys.meta_path.insert(0, Finder())
            m = import_rect()
            print(m.Rect(1, 2, 3, 4).center)
            """
            )
        )
        assert lines == EXERCISED + ["IMPORTED", "Vector2(2.5, 4.0)"]


# -- Every way a call reaches a method ---------------------------------------
# The interpreter hands a method its arguments differently by how it is
# called: `r.m(a)` puts `r` before the arguments, a bound method prepends it,
# a call through the class passes it as the first argument, a call with *
# or ** goes through the generic call with a tuple and a dictionary. Each
# way must parse the same.


def _direct(name):
    namespace = {}
    exec(f"def call(r, *args, **kwargs):\n    return r.{name}(*args, **kwargs)\n"
         f"def plain(r, arg):\n    return r.{name}(arg)\n"
         f"def keyword(r, arg, keyword):\n    return r.{name}(**{{keyword: arg}})\n", namespace)
    return namespace


WAYS_IN = {
    "bound-method": lambda r, name, *a, **k: getattr(r, name)(*a, **k),
    "through-the-class": lambda r, name, *a, **k: getattr(Rect, name)(r, *a, **k),
    "star-arguments": lambda r, name, *a, **k: _direct(name)["call"](r, *a, **k),
    "partial": lambda r, name, *a, **k: functools.partial(vars(Rect)[name], r)(*a, **k),
    "call-method": lambda r, name, *a, **k: vars(Rect)[name].__call__(r, *a, **k),
}


@pytest.mark.parametrize("way", WAYS_IN.values(), ids=WAYS_IN.keys())
@pytest.mark.parametrize(
    "name, args, kwargs, expected",
    [
        pytest.param("collide_point", ((5, 5),), {}, True, id="positional"),
        pytest.param("collide_point", (), {"point": (50, 5)}, False, id="keyword"),
        pytest.param("collide_rect_rect", (Rect(1, 1, 1, 1),), {}, True, id="typed"),
        pytest.param("get_tuple", (), {}, (0.0, 0.0, 10.0, 10.0), id="no-arguments"),
        pytest.param("collide_point_tuple", ([5, 5],), {}, "Argument 'point' has incorrect type (expected tuple, got list)", id="refused-type"),
        pytest.param("collide_rect_rect", (None,), {}, "Argument 'other' has incorrect type (expected korrin.rect.rect.Rect, got NoneType)", id="refused-none"),
        pytest.param("collide_point", ((5, 5), (6, 6)), {}, "collide_point() takes exactly 1 positional argument (2 given)", id="too-many"),
        pytest.param("collide_point", (), {}, "collide_point() takes exactly 1 positional argument (0 given)", id="missing"),
        pytest.param("collide_point", ((5, 5),), {"point": (5, 5)}, "collide_point() got multiple values for keyword argument 'point'", id="repeated"),
        pytest.param("collide_point", (), {"other": (5, 5)}, "collide_point() got an unexpected keyword argument 'other'", id="wrong-keyword"),
        pytest.param("get_tuple", (1,), {}, "get_tuple() takes exactly 0 positional arguments (1 given)", id="noargs-positional"),
        pytest.param("get_tuple", (), {"x": 1}, "get_tuple() got an unexpected keyword argument 'x'", id="noargs-keyword"),
    ],
)
def test_every_way_in_parses_alike(way, name, args, kwargs, expected):
    r = Rect(0, 0, 10, 10)
    if isinstance(expected, str):
        with pytest.raises(TypeError) as excinfo:
            way(r, name, *args, **kwargs)
        assert str(excinfo.value) == expected
    else:
        assert way(r, name, *args, **kwargs) == expected


@pytest.mark.parametrize("name, arg, expected", [("collide_point", (5, 5), True), ("collide_rect_tuple", (20, 20, 1, 1), False)])
def test_the_plain_call_and_its_keyword_form(name, arg, expected):
    r = Rect(0, 0, 10, 10)
    calls = _direct(name)
    keyword = "point" if "point" in name else "other"
    # Run often enough for the interpreter to specialise the call site.
    for _ in range(100):
        assert calls["plain"](r, arg) is expected
        assert calls["keyword"](r, arg, keyword) is expected
