"""The installed type stubs against the modules, where stubtest cannot see:
the stand-ins' methods carry no signature and the attributes are getset
descriptors, so parameter names, arity, writability, return types and
whether a class may be subclassed are checked here by calling them; the
signatures Rect's and Texture's methods report are checked against the
stubs' too."""

import ast
import inspect
import pathlib

import pytest

import korrin
from korrin.image.image import Image
from korrin.rect.rect import Rect
from korrin.texture.texture import Texture
from korrin.vector2.vector2 import Vector2
from korrin.vector4.vector4 import Vector4

PACKAGE = pathlib.Path(korrin.__file__).parent
SAMPLES = {
    "rect/rect.pyi": lambda: Rect(1, 2, 3, 4),
    "texture/texture.pyi": Texture,  # an empty handle: nothing to release
    "vector2/vector2.pyi": lambda: Vector2(1, 2),
    "vector4/vector4.pyi": lambda: Vector4(1, 2, 3, 4),
    "image/image.pyi": lambda: Image(2, 2),
}
RUNTIME = {"Rect": Rect, "Texture": Texture, "Vector2": Vector2, "Vector4": Vector4, "Image": Image}
SIMPLE_TYPES = {"float": float, "int": int, "bool": bool, "str": str, **RUNTIME}
# What the stubs declare beyond the runtime, each with its reason there.
ALLOWED = {
    line.strip()
    for line in (pathlib.Path(__file__).parent / "stubtest-allowlist.txt").read_text().splitlines()
    if line.strip() and not line.startswith("#")
}

# Texture's setters and unload reach raylib.
pytestmark = pytest.mark.usefixtures("release_guard")


def decorators(node):
    return {ast.unparse(d) for d in node.decorator_list}


def members():
    """(stub file, class, member node) for every class member of the stubs."""
    found = []
    for stub in SAMPLES:
        tree = ast.parse((PACKAGE / stub).read_text())
        module = "korrin." + stub.removesuffix(".pyi").replace("/", ".")
        for cls in (n for n in tree.body if isinstance(n, ast.ClassDef) and not n.name.startswith("_")):
            found += [
                (stub, cls, node)
                for node in cls.body
                if isinstance(node, ast.FunctionDef) and f"{module}.{cls.name}.{node.name}" not in ALLOWED
            ]
    return found


MEMBERS = members()
PROPERTIES = [(s, c, n) for s, c, n in MEMBERS if "property" in decorators(n)]
SETTERS = {(c.name, n.name) for _, c, n in MEMBERS if f"{n.name}.setter" in decorators(n)}
METHODS = [
    (s, c, n)
    for s, c, n in MEMBERS
    if not decorators(n) & {"property", "overload"} and not any(d.endswith(".setter") for d in decorators(n))
]


def ids(rows):
    return [f"{c.name}.{n.name}" for _, c, n in rows]


def check_type(value, annotation):
    """Whether value fits a stub annotation of the simple kinds the stubs
    use for results."""
    text = ast.unparse(annotation)
    if text == "None":
        return value is None
    if text in SIMPLE_TYPES:
        return type(value) is SIMPLE_TYPES[text]
    if isinstance(annotation, ast.Subscript) and ast.unparse(annotation.value) == "tuple":
        items = annotation.slice.elts
        return type(value) is tuple and len(value) == len(items) and all(map(check_type, value, items))
    raise AssertionError(f"no check for the annotation {text}")


def test_package_is_marked_typed():
    # Without the marker, type checkers ignore the installed stubs.
    assert (PACKAGE / "py.typed").is_file()


@pytest.mark.parametrize("stub", SAMPLES)
def test_final_classes_are_the_ones_that_refuse_subclasses(stub):
    tree = ast.parse((PACKAGE / stub).read_text())
    for cls in (n for n in tree.body if isinstance(n, ast.ClassDef) and not n.name.startswith("_")):
        try:
            type("Sub", (RUNTIME[cls.name],), {})
            subclassable = True
        except TypeError:
            subclassable = False
        assert ("final" in decorators(cls)) is not subclassable, cls.name


@pytest.mark.parametrize("stub, cls, node", PROPERTIES, ids=ids(PROPERTIES))
def test_property_type_and_writability(stub, cls, node):
    sample = SAMPLES[stub]()
    value = getattr(sample, node.name)
    assert check_type(value, node.returns), f"{node.name} gave {value!r}"
    if (cls.name, node.name) in SETTERS:
        setattr(sample, node.name, value)
    else:
        with pytest.raises(AttributeError, match="not writable"):
            setattr(sample, node.name, value)


def parameters(node):
    """The stub's parameters after self, split into positional-only and the
    keyword-passable rest."""
    args = node.args
    skip = 0 if "staticmethod" in decorators(node) else 1
    positional_only = [a.arg for a in args.posonlyargs]
    rest = [a.arg for a in args.args]
    if positional_only:
        positional_only = positional_only[skip:]
    else:
        rest = rest[skip:]
    return positional_only, rest


def call(stub, cls, node, **keywords):
    """Calls the method on a sample and returns (result, error)."""
    target = RUNTIME[cls.name] if "staticmethod" in decorators(node) else SAMPLES[stub]()
    try:
        return getattr(target, node.name)(**keywords), None
    except Exception as error:  # the call's own refusal is part of the answer
        return None, error


KEYWORD_METHODS = [row for row in METHODS if parameters(row[2])[1]]


@pytest.mark.parametrize("stub, cls, node", KEYWORD_METHODS, ids=ids(KEYWORD_METHODS))
def test_keyword_parameters_are_the_runtime_names(stub, cls, node):
    _, names = parameters(node)
    for name in names:
        _, error = call(stub, cls, node, **{name: object()})
        assert "keyword argument" not in str(error), error
    _, error = call(stub, cls, node, not_a_parameter=object())
    assert isinstance(error, TypeError) and "'not_a_parameter'" in str(error), "the runtime takes any keyword"


# Each module has its own copy of the function type.
FUNCTION_TYPES = {type(Rect.get_width), type(Texture.unload)}
KORRIN_FUNCTIONS = [row for row in METHODS if type(getattr(RUNTIME[row[1].name], row[2].name, None)) in FUNCTION_TYPES]


@pytest.mark.parametrize("stub, cls, node", KORRIN_FUNCTIONS, ids=ids(KORRIN_FUNCTIONS))
def test_reported_signature_names_the_stub_parameters(stub, cls, node):
    # What inspect, help() and editors show is what the stub declares: the
    # same names, each passable by keyword, and `self` (positional-only at
    # run time, as for every built-in method) first.
    runtime = inspect.signature(getattr(RUNTIME[cls.name], node.name)).parameters.values()
    declared = [a.arg for a in node.args.posonlyargs + node.args.args]
    assert [p.name for p in runtime] == declared
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in runtime if p.name != "self")
    assert parameters(node)[0] == []


NO_ARGUMENT_METHODS = [row for row in METHODS if row[2].name != "__init__" and parameters(row[2]) == ([], [])]


@pytest.mark.parametrize("stub, cls, node", NO_ARGUMENT_METHODS, ids=ids(NO_ARGUMENT_METHODS))
def test_methods_without_parameters_return_what_the_stub_says(stub, cls, node):
    result, error = call(stub, cls, node)
    if ast.unparse(node.returns) == "NoReturn":
        assert error is not None
    else:
        assert error is None, error
        assert check_type(result, node.returns), f"{node.name}() gave {result!r}"


REQUIRED_METHODS = [row for row in METHODS if row[2].name != "__init__" and any(parameters(row[2]))]


@pytest.mark.parametrize("stub, cls, node", REQUIRED_METHODS, ids=ids(REQUIRED_METHODS))
def test_required_parameters_are_required(stub, cls, node):
    target = RUNTIME[cls.name] if "staticmethod" in decorators(node) else SAMPLES[stub]()
    with pytest.raises(TypeError, match="argument"):
        getattr(target, node.name)()
