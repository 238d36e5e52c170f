"""The runtime every module is built on, tested through a module made of it
alone (tests/native/runtime_probe.cpp): a fault in the runtime fails here
first, not only in a Rect or Texture test far away. The rules of a call are
written once, at the top of src/korrin/runtime/function.h."""

import copy
import fcntl
import functools
import os
import pickle
import sys
import sysconfig
import types
import warnings

import pytest

from capsules import capsule_name, capsule_pointer
from conftest import HERE, OBJECT_HEADER, SOURCE_TREE, build_native, run_python, traceback_names
from texts import TEXTS

NAME = "_korrin_testruntime"
CLASS = f"{NAME}.Probe"
# Its instances: the object header, the table pointer, one double.
PROBE_SIZE = OBJECT_HEADER + 8 + 8
NAN = float("nan")


def probe_folder(tmp_path_factory):
    # The parallel workers of one run share one build: their base folders
    # are siblings under the run's own.
    base = tmp_path_factory.getbasetemp()
    if os.environ.get("PYTEST_XDIST_WORKER"):
        base = base.parent
    folder = base / "runtime-probe"
    folder.mkdir(exist_ok=True)
    return folder


@pytest.fixture(scope="session")
def probe_dir(tmp_path_factory):
    """The folder holding the probe module, built from the runtime's sources
    once per run."""
    folder = probe_folder(tmp_path_factory)
    target = folder / (NAME + sysconfig.get_config_var("EXT_SUFFIX"))
    with open(folder / "lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not target.exists():
            runtime = sorted((SOURCE_TREE / "src" / "korrin" / "runtime").glob("*.cpp"))
            build_native(HERE / "native" / "runtime_probe.cpp", NAME, folder, sources=runtime)
    return folder


@pytest.fixture(scope="session")
def m(probe_dir):
    sys.path.insert(0, str(probe_dir))
    try:
        return __import__(NAME)
    finally:
        sys.path.remove(str(probe_dir))


@pytest.fixture(scope="session")
def Sub(m):
    class Sub(m.Probe):
        pass

    return Sub


@pytest.fixture
def p(m):
    return m.Probe(2.0)


METHODS = ["get_value", "positive", "clear", "store", "same", "take_tuple", "take_partner"]
STATIC = ["make", "named"]


class Tuple(tuple):
    pass


class Text(str):
    pass


# -- The function objects -----------------------------------------------------


class TestFunctions:
    def test_stored_in_row_order_after_the_pickling_hooks(self, m):
        function = type(vars(m.Probe)["get_value"])
        names = [k for k, v in vars(m.Probe).items() if isinstance(v, (function, staticmethod))]
        assert names == ["__reduce__", "__setstate__", *METHODS, *STATIC]

    @pytest.mark.parametrize("name", METHODS + STATIC)
    def test_attributes(self, m, name):
        function = vars(m.Probe)[name]
        if name in STATIC:
            function = function.__func__
        assert function.__name__ == name
        assert function.__qualname__ == "Probe." + name
        assert function.__module__ == NAME
        assert function.__doc__ is None
        assert function.__defaults__ is None and function.__kwdefaults__ is None
        assert repr(function).startswith(f"<function Probe.{name} at 0x")

    def test_annotations(self, m):
        assert m.Probe.make.__annotations__ == {"return": "Probe"}
        assert m.Probe.named.__annotations__ == {"return": "str"}
        # One dictionary per function, kept: what is added to it stays.
        plain = vars(m.Probe)["get_value"]
        assert plain.__annotations__ == {}
        assert plain.__annotations__ is plain.__annotations__
        assert plain.__annotations__ is not vars(m.Probe)["clear"].__annotations__


class TestBinding:
    @pytest.mark.parametrize("name", METHODS)
    def test_through_an_instance_a_bound_method(self, m, p, name):
        function = vars(m.Probe)[name]
        bound = getattr(p, name)
        assert isinstance(bound, types.MethodType)
        assert bound.__self__ is p and bound.__func__ is function
        assert function.__get__(p, m.Probe) == bound

    @pytest.mark.parametrize("name", METHODS)
    def test_through_the_class_the_function_itself(self, m, name):
        function = vars(m.Probe)[name]
        assert getattr(m.Probe, name) is function
        assert function.__get__(None, m.Probe) is function

    @pytest.mark.parametrize("name", STATIC)
    def test_static_methods_bind_to_nothing(self, m, p, Sub, name):
        wrapped = vars(m.Probe)[name]
        assert type(wrapped) is staticmethod
        assert getattr(m.Probe, name) is getattr(p, name) is getattr(Sub(), name) is wrapped.__func__

    def test_a_subclass_instance_is_self(self, m, Sub):
        s = Sub(3.0)
        assert s.get_value() == 3.0
        assert s.store(4) == 3.0 and s.value == 4.0
        assert s.same(m.Probe(4.0)) is True
        assert m.Probe(4.0).same(s) is True
        s.clear()
        assert s.value == 0.0


# -- Argument counts, keywords, self, types -----------------------------------
# Each call names its probe `p` and the module `m`; the probe holds 2.0 and
# must hold it still after the refusal.

REFUSED = [
    # Rows without a parameter.
    pytest.param(lambda m, p: p.get_value(1), "get_value() takes exactly 0 positional arguments (1 given)", id="noargs-positional"),
    pytest.param(lambda m, p: p.positive(1, 2), "positive() takes exactly 0 positional arguments (2 given)", id="noargs-two"),
    pytest.param(lambda m, p: p.get_value(x=1), "get_value() got an unexpected keyword argument 'x'", id="noargs-keyword"),
    pytest.param(lambda m, p: p.clear(self=p), "clear() got an unexpected keyword argument 'self'", id="noargs-self-keyword"),
    pytest.param(lambda m, p: p.get_value(1, x=1), "get_value() takes exactly 0 positional arguments (1 given)", id="noargs-count-first"),
    # Rows with one.
    pytest.param(lambda m, p: p.store(), "store() takes exactly 1 positional argument (0 given)", id="missing"),
    pytest.param(lambda m, p: p.store(1, 2), "store() takes exactly 1 positional argument (2 given)", id="too-many"),
    pytest.param(lambda m, p: p.store(1, 2, value=3), "store() takes exactly 1 positional argument (2 given)", id="count-first"),
    pytest.param(lambda m, p: p.store(v=1), "store() got an unexpected keyword argument 'v'", id="wrong-keyword"),
    pytest.param(lambda m, p: p.store(1, v=1), "store() got an unexpected keyword argument 'v'", id="wrong-keyword-with-positional"),
    pytest.param(lambda m, p: p.store(1, value=1), "store() got multiple values for keyword argument 'value'", id="repeated"),
    pytest.param(lambda m, p: p.store(1, w=2, value=3), "store() got an unexpected keyword argument 'w'", id="keywords-in-order"),
    pytest.param(lambda m, p: p.store(1, value=3, w=2), "store() got multiple values for keyword argument 'value'", id="keywords-in-order-reversed"),
    # Static methods: no self, in either way of reaching them.
    pytest.param(lambda m, p: m.Probe.make(), "make() takes exactly 1 positional argument (0 given)", id="static-missing"),
    pytest.param(lambda m, p: p.make(1, 2), "make() takes exactly 1 positional argument (2 given)", id="static-too-many"),
    pytest.param(lambda m, p: m.Probe.make(v=1), "make() got an unexpected keyword argument 'v'", id="static-wrong-keyword"),
    pytest.param(lambda m, p: m.Probe.make(1, value=1), "make() got multiple values for keyword argument 'value'", id="static-repeated"),
    # Unbound calls through the class.
    pytest.param(lambda m, p: m.Probe.get_value(), "get_value() needs an argument", id="class-noargs"),
    pytest.param(lambda m, p: m.Probe.store(), "store() needs an argument", id="class-one"),
    pytest.param(lambda m, p: m.Probe.store(value=1), "store() needs an argument", id="class-keyword-only"),
    pytest.param(lambda m, p: m.Probe.get_value(5, 1), "descriptor 'get_value' for '_korrin_testruntime.Probe' objects doesn't apply to a 'int' object", id="class-self-before-count"),
    pytest.param(lambda m, p: m.Probe.store(None, v=1), "descriptor 'store' for '_korrin_testruntime.Probe' objects doesn't apply to a 'NoneType' object", id="class-self-before-keywords"),
    # Typed parameters, checked last.
    pytest.param(lambda m, p: p.take_tuple([1]), "Argument 'point' has incorrect type (expected tuple, got list)", id="exact-other-type"),
    pytest.param(lambda m, p: p.take_tuple(Tuple((1,))), "Argument 'point' has incorrect type (expected tuple, got Tuple)", id="exact-subclass"),
    pytest.param(lambda m, p: p.take_tuple(point=[1]), "Argument 'point' has incorrect type (expected tuple, got list)", id="exact-by-keyword"),
    pytest.param(lambda m, p: p.take_tuple([1], other=1), "take_tuple() got an unexpected keyword argument 'other'", id="keywords-before-type"),
    pytest.param(lambda m, p: p.take_tuple([1], [2]), "take_tuple() takes exactly 1 positional argument (2 given)", id="count-before-type"),
    pytest.param(lambda m, p: p.same(None), "Argument 'other' has incorrect type (expected _korrin_testruntime.Probe, got NoneType)", id="instance-none"),
    pytest.param(lambda m, p: p.same(2.0), "Argument 'other' has incorrect type (expected _korrin_testruntime.Probe, got float)", id="instance-other-type"),
    pytest.param(lambda m, p: m.Probe.named(b"x"), "Argument 'text' has incorrect type (expected str, got bytes)", id="static-exact"),
    pytest.param(lambda m, p: m.Probe.named(Text("x")), "Argument 'text' has incorrect type (expected str, got Text)", id="static-exact-subclass"),
    # Only a C caller can pass these keyword names.
    pytest.param(lambda m, p: m.vectorcall(m.Probe.store, (p, 1), (1,)), "store() keywords must be strings", id="c-keyword-not-a-string"),
    pytest.param(lambda m, p: m.vectorcall(m.Probe.get_value, (p, 1), (1,)), "get_value() keywords must be strings", id="c-noargs-keyword-not-a-string"),
    pytest.param(lambda m, p: m.vectorcall(m.Probe.store, (p, 1, 2), ("value", "value")), "store() got multiple values for keyword argument 'value'", id="c-keyword-twice"),
    pytest.param(lambda m, p: m.vectorcall(m.Probe.make, (1, 2), (1,)), "make() keywords must be strings", id="c-static-keyword-not-a-string"),
]


@pytest.mark.parametrize("call, message", REFUSED)
def test_refused_calls(m, p, call, message):
    with pytest.raises(TypeError) as excinfo:
        call(m, p)
    assert str(excinfo.value) == message
    assert p.value == 2.0


@pytest.mark.parametrize("name", METHODS)
@pytest.mark.parametrize(
    "not_a_probe",
    [pytest.param(5, id="int"), pytest.param(None, id="none"), pytest.param("text", id="str"),
     pytest.param((1, 2), id="tuple"), pytest.param(object(), id="object")],
)
def test_self_that_is_not_an_instance(m, name, not_a_probe):
    args = () if name in ("get_value", "positive", "clear") else ((1, 2),)
    with pytest.raises(TypeError) as excinfo:
        vars(m.Probe)[name](not_a_probe, *args)
    assert str(excinfo.value) == (
        f"descriptor '{name}' for '{CLASS}' objects doesn't apply to a '{type(not_a_probe).__name__}' object"
    )


class TestTypedParameters:
    def test_exact_takes_the_type_itself_and_none(self, m, p):
        point = (1, 2)
        assert p.take_tuple(point) is point
        assert p.take_tuple(point=point) is point
        assert p.take_tuple(None) is None
        assert m.Probe.named("x") == "x"
        assert m.Probe.named(None) is None

    def test_instance_takes_subclasses(self, m, p, Sub):
        assert p.same(Sub(2.0)) is True
        assert p.same(other=Sub(1.0)) is False

    def test_companion_not_bound_yet(self, m, p, unbound):
        with pytest.raises(ImportError) as excinfo:
            p.take_partner(p)
        assert str(excinfo.value) == (
            f"Probe of partially initialized module '{NAME}' cannot be used yet (most likely due to a circular import)"
        )
        assert traceback_names(excinfo)[-1] == f"{CLASS}.take_partner"
        assert p.take_partner(None) is None

    def test_companion_bound(self, m, p, Sub, bound):
        assert p.take_partner(p) is p
        s = Sub()
        assert p.take_partner(other=s) is s
        assert p.take_partner(None) is None
        with pytest.raises(TypeError) as excinfo:
            p.take_partner(1)
        assert str(excinfo.value) == f"Argument 'other' has incorrect type (expected {CLASS}, got int)"


# -- Every way a call reaches a row -------------------------------------------
# The common call goes straight to the core; a keyword, a subclass of the
# class or of the parameter's type, a bound method, a call through the
# class or with * and ** take the checked path. All give one answer.


def _star(name):
    namespace = {}
    exec(f"def call(p, *args, **kwargs):\n    return p.{name}(*args, **kwargs)\n", namespace)
    return namespace["call"]


WAYS_IN = {
    "star-arguments": lambda m, p, name, *a, **k: _star(name)(p, *a, **k),
    "bound-method": lambda m, p, name, *a, **k: getattr(p, name)(*a, **k),
    "through-the-class": lambda m, p, name, *a, **k: getattr(m.Probe, name)(p, *a, **k),
    "partial": lambda m, p, name, *a, **k: functools.partial(vars(m.Probe)[name], p)(*a, **k),
    "call-method": lambda m, p, name, *a, **k: vars(m.Probe)[name].__call__(p, *a, **k),
    "c-caller": lambda m, p, name, *a, **k: m.vectorcall(vars(m.Probe)[name], (p, *a, *k.values()), tuple(k) or None),
}


@pytest.mark.parametrize("way", WAYS_IN.values(), ids=WAYS_IN.keys())
@pytest.mark.parametrize(
    "name, args, kwargs, expected",
    [
        pytest.param("get_value", (), {}, 2.0, id="noargs"),
        pytest.param("positive", (), {}, True, id="noargs-truth"),
        pytest.param("store", (5,), {}, 2.0, id="positional"),
        pytest.param("store", (), {"value": 5}, 2.0, id="keyword"),
        pytest.param("take_tuple", (None,), {}, None, id="typed-none"),
        pytest.param("same", ("probe",), {}, True, id="typed"),
        pytest.param("same", ("subclass",), {}, True, id="typed-subclass"),
        pytest.param("get_value", (1,), {}, "get_value() takes exactly 0 positional arguments (1 given)", id="noargs-refused"),
        pytest.param("store", (), {}, "store() takes exactly 1 positional argument (0 given)", id="missing"),
        pytest.param("store", (1,), {"value": 1}, "store() got multiple values for keyword argument 'value'", id="repeated"),
        pytest.param("take_tuple", ([1],), {}, "Argument 'point' has incorrect type (expected tuple, got list)", id="typed-refused"),
    ],
)
@pytest.mark.parametrize("self_kind", ["exact", "subclass"])
def test_every_way_in_gives_one_answer(m, Sub, way, self_kind, name, args, kwargs, expected):
    p = (m.Probe if self_kind == "exact" else Sub)(2.0)
    given = {"probe": m.Probe(2.0), "subclass": Sub(2.0)}
    args = tuple(given.get(a, a) if isinstance(a, str) else a for a in args)
    if isinstance(expected, str):
        with pytest.raises(TypeError) as excinfo:
            way(m, p, name, *args, **kwargs)
        assert str(excinfo.value) == expected
        assert p.value == 2.0
    else:
        assert way(m, p, name, *args, **kwargs) == expected


def test_the_common_call_once_specialised(m, p):
    # Often enough for the interpreter to specialise the call site.
    namespace = {}
    exec("def call(p, q, t):\n    return p.same(q), p.take_tuple(t), p.get_value()\n", namespace)
    q, t = m.Probe(2.0), (1,)
    for _ in range(100):
        assert namespace["call"](p, q, t) == (True, t, 2.0)


# -- Results and failures -----------------------------------------------------


class TestResults:
    def test_each_kind_of_core(self, m, p):
        assert p.get_value() == 2.0  # an object
        assert p.positive() is True  # a truth value
        assert m.Probe(-1.0).positive() is False
        assert p.clear() is None  # nothing
        assert p.value == 0.0
        made = m.Probe.make(1.5)
        assert type(made) is m.Probe and made.value == 1.5

    def test_a_true_result_stays_immortal(self, p):
        # The runtime hands True and False out without a reference of
        # their own (compat.h): that is sound only while they are immortal.
        if sys.version_info < (3, 12):
            pytest.skip("True and False are immortal from 3.12 on")
        before = sys.getrefcount(True)
        results = [p.positive() for _ in range(1000)]
        assert all(results) and sys.getrefcount(True) == before


ENTRY = f"{CLASS}."

FAILURES = [
    pytest.param(lambda m, p: p.store("x"), TypeError, ENTRY + "store", id="object-core"),
    pytest.param(lambda m, p: m.Probe(NAN).positive(), ValueError, ENTRY + "positive", id="truth-core"),
    pytest.param(lambda m, p: p.take_tuple([]), TypeError, ENTRY + "take_tuple", id="refused-type"),
    pytest.param(lambda m, p: m.Probe.make("x"), TypeError, ENTRY + "make", id="static-core"),
    pytest.param(lambda m, p: m.Probe.named(1), TypeError, ENTRY + "named", id="static-refused-type"),
    pytest.param(lambda m, p: p.store(value="x"), TypeError, ENTRY + "store", id="checked-path"),
    pytest.param(lambda m, p: m.Probe(NAN).fragile, ValueError, ENTRY + "fragile.__get__", id="getter"),
    pytest.param(lambda m, p: setattr(p, "value", "x"), TypeError, ENTRY + "value.__set__", id="setter"),
    pytest.param(lambda m, p: delattr(p, "value"), NotImplementedError, ENTRY + "value.__set__", id="deleter"),
    # Refused before the operation starts: no entry.
    pytest.param(lambda m, p: p.store(), TypeError, None, id="count"),
    pytest.param(lambda m, p: p.store(v=1), TypeError, None, id="keyword"),
    pytest.param(lambda m, p: m.Probe.store(1, 2), TypeError, None, id="self"),
]


class TestFailures:
    @pytest.mark.parametrize("call, error, entry", FAILURES)
    def test_traceback_entry(self, m, p, call, error, entry):
        with pytest.raises(error) as excinfo:
            call(m, p)
        names = traceback_names(excinfo)
        if entry is None:
            assert not any(name.startswith(NAME) for name in names)
            return
        assert names[-1] == entry
        tb = excinfo.tb
        while tb.tb_next is not None:
            tb = tb.tb_next
        assert tb.tb_frame.f_code.co_filename == f"<{NAME}>"
        assert p.value == 2.0

    def test_a_second_failure_reuses_the_entry(self, m, p):
        codes = []
        for _ in range(2):
            with pytest.raises(TypeError) as excinfo:
                p.store("x")
            tb = excinfo.tb
            while tb.tb_next is not None:
                tb = tb.tb_next
            codes.append(tb.tb_frame.f_code)
        assert codes[0] is codes[1]

    def test_the_error_passes_unchanged(self, m, p):
        error = LookupError("from __float__")

        class Bad:
            def __float__(self):
                raise error

        with pytest.raises(LookupError) as excinfo:
            p.store(Bad())
        assert excinfo.value is error
        assert p.value == 2.0

    def test_deletion_refused_before_anything_is_read(self, p):
        with pytest.raises(NotImplementedError) as excinfo:
            del p.value
        assert str(excinfo.value) == "__del__"

    @pytest.mark.parametrize("change", [lambda p: setattr(p, "fragile", 1.0), lambda p: delattr(p, "fragile")], ids=["assign", "delete"])
    def test_read_only_attribute(self, p, change):
        with pytest.raises(AttributeError) as excinfo:
            change(p)
        assert str(excinfo.value) == f"attribute 'fragile' of '{CLASS}' objects is not writable"
        assert p.fragile == 2.0


# -- The native table ---------------------------------------------------------
# Called as a peer module does; the helpers fail a test whose entry breaks
# the table's error contract (an object or null with an exception; 1 or 0,
# and 0 with an exception).


def vtab(obj):
    import ctypes

    return ctypes.c_void_p.from_address(id(obj) + object.__basicsize__).value


class TestNativeTable:
    def test_published_as_an_unnamed_capsule(self, m, Sub):
        capsule = vars(m.Probe)["__pyx_vtable__"]
        assert capsule_name(capsule) is None
        table = capsule_pointer(capsule)
        made = [m.Probe(), Sub(), m.Probe.make(1), m.table_new(1.0)[0]]
        assert [vtab(obj) for obj in made] == [table] * len(made)

    def test_entries(self, m, p):
        made, error = m.table_new(1.5)
        assert type(made) is m.Probe and made.value == 1.5 and error is None
        assert m.table_get_value(p) == (2.0, None)
        assert m.table_positive(p) == (1, None)
        assert m.table_positive(m.Probe(-1.0)) == (0, None)
        assert m.table_same(p, m.Probe(2.0)) == (1, None)
        assert m.table_store(p, 3) == (2.0, None) and p.value == 3.0

    @pytest.mark.parametrize(
        "call, error, entry",
        [
            pytest.param(lambda m, p: m.table_positive(m.Probe(NAN)), ValueError, "positive", id="truth"),
            pytest.param(lambda m, p: m.table_store(p, "x"), TypeError, "store", id="object"),
        ],
    )
    def test_a_failure_is_pending_with_its_entry(self, m, p, call, error, entry):
        result, exc = call(m, p)
        assert result in (0, None)
        assert type(exc) is error
        names = []
        tb = exc.__traceback__
        while tb is not None:
            names.append(tb.tb_frame.f_code.co_name)
            tb = tb.tb_next
        assert names == [ENTRY + entry]
        assert p.value == 2.0


# -- Companion binding --------------------------------------------------------


@pytest.fixture
def unbound(m):
    m.unbind_partner()
    yield
    m.unbind_partner()


PARTNERS = "_korrin_testruntime_partners"


@pytest.fixture
def partners():
    """A module the binding can import classes from."""
    module = types.ModuleType(PARTNERS)
    sys.modules[PARTNERS] = module
    yield module
    del sys.modules[PARTNERS]


@pytest.fixture
def bound(m, unbound):
    m.bind_partner(NAME, "Probe", m.Probe.__basicsize__)


class TestCompanion:
    def test_binds_the_type_its_table_and_its_getter(self, m, bound):
        kind, table, getter = m.partner()
        assert kind is m.Probe
        assert table == capsule_pointer(vars(m.Probe)["__pyx_vtable__"])
        assert getter is True

    def test_reads_its_attribute(self, m, bound):
        class Overrides(m.Probe):
            value = property(lambda self: "overridden")

        # Exactly the class: its getter; a subclass: the ordinary lookup.
        assert m.partner_value(m.Probe(3.0)) == 3.0
        assert m.partner_value(Overrides(3.0)) == "overridden"

    def test_a_class_that_may_change_gets_no_getter(self, m, partners, unbound):
        class Open(m.Probe):
            __pyx_vtable__ = vars(m.Probe)["__pyx_vtable__"]

        partners.Open = Open
        m.bind_partner(partners.__name__, "Open", Open.__basicsize__)
        kind, table, getter = m.partner()
        assert kind is Open and getter is False
        o = Open(4.0)
        assert m.partner_value(o) == 4.0
        Open.value = property(lambda self: "changed later")
        assert m.partner_value(o) == "changed later"

    def test_rebinding_releases_the_earlier_type(self, m, partners, unbound):
        class Earlier(m.Probe):
            __pyx_vtable__ = vars(m.Probe)["__pyx_vtable__"]

        partners.Earlier = Earlier
        before = sys.getrefcount(Earlier)
        m.bind_partner(partners.__name__, "Earlier", Earlier.__basicsize__)
        assert sys.getrefcount(Earlier) == before + 1
        m.bind_partner(NAME, "Probe", m.Probe.__basicsize__)
        assert m.partner()[0] is m.Probe
        assert sys.getrefcount(Earlier) == before

    @pytest.mark.parametrize(
        "module_name, attr, size, error, message",
        [
            pytest.param("no_such_module_here", "Probe", 8, ModuleNotFoundError, "No module named 'no_such_module_here'", id="no-module"),
            pytest.param(NAME, "Missing", 8, AttributeError, f"module '{NAME}' has no attribute 'Missing'", id="no-attribute"),
            pytest.param(NAME, "partner", 8, TypeError, f"{NAME}.partner is not a type object", id="not-a-type"),
            pytest.param(NAME, "Probe", 1000, ValueError, f"{CLASS} size changed, may indicate binary incompatibility. Expected 1000 from C header, got {PROBE_SIZE} from PyObject", id="too-small"),
            pytest.param("builtins", "object", object.__basicsize__, KeyError, "'__pyx_vtable__'", id="no-table"),
            pytest.param(PARTNERS, "Named", None, ValueError, "PyCapsule_GetPointer called with incorrect name", id="named-capsule"),
        ],
    )
    def test_a_failed_binding_keeps_the_earlier_one(self, m, partners, bound, module_name, attr, size, error, message):
        partners.Named = type("Named", (), {"__pyx_vtable__": named_capsule()})
        size = partners.Named.__basicsize__ if size is None else size
        kind, table, _ = m.partner()
        with pytest.raises(error) as excinfo:
            m.bind_partner(module_name, attr, size)
        assert str(excinfo.value) == message
        assert m.partner() == (kind, table, True)

    def test_larger_instances_warn(self, m, unbound):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            m.bind_partner(NAME, "Probe", 8)
        assert [str(w.message) for w in caught] == [
            f"{CLASS} size changed, may indicate binary incompatibility. Expected 8 from C header, got {PROBE_SIZE} from PyObject"
        ]
        assert m.partner()[0] is m.Probe


CAPSULE_NAME = b"named"  # a capsule keeps the pointer to its name


def named_capsule():
    import ctypes

    new = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p)(
        ("PyCapsule_New", ctypes.pythonapi)
    )
    return new(1, CAPSULE_NAME, None)


# -- Pickling refusal ---------------------------------------------------------

REFUSAL = TEXTS["PICKLING_REFUSED"]


@pytest.mark.parametrize(
    "how",
    [pytest.param(pickle.dumps, id="pickle"), pytest.param(copy.copy, id="copy"),
     pytest.param(copy.deepcopy, id="deepcopy"), pytest.param(lambda p: p.__setstate__(None), id="setstate")],
)
@pytest.mark.parametrize("kind", ["exact", "subclass"])
def test_pickling_refused(m, Sub, how, kind):
    p = (m.Probe if kind == "exact" else Sub)(2.0)
    with pytest.raises(TypeError) as excinfo:
        how(p)
    assert str(excinfo.value) == REFUSAL
    assert "__reduce_ex__" not in vars(m.Probe) and "__getstate__" not in vars(m.Probe)


# -- References ---------------------------------------------------------------
# What a call borrows it gives back, on every path: the common call, the
# checked one, a refusal and a failure.

REFERENCE_CALLS = [
    pytest.param(lambda m, p, a: p.take_tuple(a), (1, 2), id="common"),
    pytest.param(lambda m, p, a: p.take_tuple(point=a), (1, 2), id="keyword"),
    pytest.param(lambda m, p, a: m.Probe.take_tuple(p, a), (1, 2), id="through-the-class"),
    pytest.param(lambda m, p, a: p.take_tuple(a), [1, 2], id="refused-type"),
    pytest.param(lambda m, p, a: p.store(a, a), [1, 2], id="refused-count"),
    pytest.param(lambda m, p, a: p.store(a), [1, 2], id="failed-core"),
    pytest.param(lambda m, p, a: m.Probe.named(a), "text", id="static"),
    pytest.param(lambda m, p, a: m.Probe.named(a), b"text", id="static-refused"),
    pytest.param(lambda m, p, a: vars(m.Probe)["store"](a, 1), [1, 2], id="wrong-self"),
    pytest.param(lambda m, p, a: m.table_store(p, a), [1, 2], id="table-failure"),
]


@pytest.mark.parametrize("call, arg", REFERENCE_CALLS)
def test_arguments_come_back_as_they_went(m, call, arg):
    p = m.Probe(2.0)
    arg = copy.copy(arg)

    def run():
        try:
            call(m, p, arg)
        except TypeError:
            pass

    run()  # whatever is made once, such as the traceback entry's code
    before = sys.getrefcount(arg), sys.getrefcount(p)
    for _ in range(100):
        run()
    assert (sys.getrefcount(arg), sys.getrefcount(p)) == before


# -- Module loading -----------------------------------------------------------
# In a fresh interpreter each: the state they test is the process's.

PRELUDE = """
import importlib.util, os, sys
sys.path.insert(0, {folder!r})
def names(e):
    out, tb = [], e.__traceback__
    while tb is not None:
        out.append(tb.tb_frame.f_code.co_name)
        tb = tb.tb_next
    return out
"""


def run_probe(probe_dir, code):
    return run_python(PRELUDE.format(folder=str(probe_dir)) + code).stdout.splitlines()


class TestModule:
    def test_attributes(self, m):
        assert m.__test__ == {}
        assert m.__builtins__ is sys.modules["builtins"]
        assert m.Probe.__module__ == NAME and m.Probe.__name__ == "Probe"

    def test_a_failed_import_leaves_nothing_and_can_be_retried(self, probe_dir):
        lines = run_probe(
            probe_dir,
            f"""
os.environ["KORRIN_PROBE_FAIL_IMPORT"] = "1"
try:
    import {NAME}
except RuntimeError as e:
    print(str(e), names(e)[-1], {NAME!r} in sys.modules)
del os.environ["KORRIN_PROBE_FAIL_IMPORT"]
import {NAME} as m
print(m.Probe(1).store(2))
""",
        )
        assert lines == [f"asked to fail init {NAME} False", "1.0"]

    def test_importing_again_gives_the_same_module(self, probe_dir):
        lines = run_probe(
            probe_dir,
            f"""
import {NAME} as first
del sys.modules[{NAME!r}]
import {NAME} as second
print(first is second, first.Probe is second.Probe)
""",
        )
        assert lines == ["True True"]

    def test_a_second_module_object_is_refused(self, probe_dir):
        lines = run_probe(
            probe_dir,
            f"""
spec = importlib.util.find_spec({NAME!r})
a = importlib.util.module_from_spec(spec)
b = importlib.util.module_from_spec(spec)
print(a is b)
spec.loader.exec_module(a)
try:
    spec.loader.exec_module(b)
except RuntimeError as e:
    print(e)
spec.loader.exec_module(a)
print(a.Probe(1).get_value())
""",
        )
        assert lines == [
            "False",
            f"Module '{NAME}' has already been imported. Re-initialisation is not supported.",
            "1.0",
        ]
