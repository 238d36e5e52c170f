"""What a user reads, checked against the installed package: every example
of the README and the documentation pages runs (Python blocks in order, page
by page; C++ blocks compiled against the installed headers into modules the
page's Python then imports; shell blocks naming only make targets and files
that exist), and every name the type stubs declare carries the docstring an
editor shows on hover."""

import ast
import email.parser
import importlib.metadata
import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile

import pytest

import imagefiles
import korrin
from conftest import CXX

try:
    import tomllib
except ImportError:  # Python 3.10, which has the same parser as tomli
    import tomli as tomllib

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
PACKAGE = pathlib.Path(korrin.__file__).parent
PAGES = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]

# A fenced block: its fence, its info string and its text. MyST directives
# ({toctree} and the like) have braces in the info string.
FENCE = re.compile(r"^(?P<fence>`{3,}|~{3,})(?P<info>[^\n]*)\n(?P<body>.*?)^(?P=fence)[ \t]*$", re.M | re.S)
RUN = {"python"}
COMPILE = {"cpp"}
SHELL = {"sh"}
SHOWN = {"text"}


def blocks(page):
    """(language, first line number, text) of each fenced block of a page."""
    text = page.read_text()
    found = []
    for match in FENCE.finditer(text):
        info = match["info"].strip()
        if info.startswith("{"):
            continue
        line = text.count("\n", 0, match.start("body")) + 1
        found.append((info.split()[0] if info else "", line, match["body"]))
    return found


def page_id(page):
    return page.relative_to(ROOT).as_posix()


def test_pages_are_found():
    assert {"README.md", "docs/rect.md", "docs/texture.md", "docs/native.md"} <= {page_id(p) for p in PAGES}


@pytest.mark.parametrize("page", PAGES, ids=page_id)
def test_every_block_is_in_a_language_that_is_checked(page):
    """A block without a known language would be skipped without a word."""
    unknown = [
        (line, language) for language, line, _ in blocks(page) if language not in RUN | COMPILE | SHELL | SHOWN
    ]
    assert unknown == []


# -- Python and C++ examples --------------------------------------------------


def compile_module(source: str, where: str, out_dir: pathlib.Path) -> None:
    """Builds a C++ block as an extension module against the installed
    headers alone, as the page tells a user to."""
    name = re.search(r"PyInit_(\w+)", source)
    assert name, f"{where}: a C++ example is a whole module, with its PyInit_ function"
    if shutil.which(CXX) is None:
        pytest.skip(f"needs a C++ compiler ({CXX})")
    source_file = out_dir / f"{name[1]}.cpp"
    source_file.write_text(source)
    command = [
        CXX,
        "-std=c++20",
        "-shared",
        "-fPIC",
        "-Wall",
        "-Wextra",
        "-Werror",
        "-I" + sysconfig.get_paths()["include"],
        "-I" + korrin.get_include(),
        str(source_file),
        "-o",
        str(out_dir / (name[1] + sysconfig.get_config_var("EXT_SUFFIX"))),
    ]
    # A sanitizer run instruments these modules too.
    command[1:1] = os.environ.get("KORRIN_NATIVE_FLAGS", "").split()
    result = subprocess.run(command, capture_output=True, text=True)
    assert result.returncode == 0, f"{where}: the example does not compile:\n{result.stderr}"


@pytest.fixture
def scratch(tmp_path, monkeypatch, release_guard):
    """A folder to run a page's examples in, holding the image file they
    load, with what they import from it cleaned up afterwards. The session's
    window is open, as the examples' program would have it."""
    imagefiles.write_png(tmp_path / "sprite.png", 16, 16, 4)
    monkeypatch.chdir(tmp_path)
    monkeypatch.syspath_prepend(str(tmp_path))
    before = set(sys.modules)
    yield tmp_path
    for name in set(sys.modules) - before:
        module = sys.modules[name]
        if pathlib.Path(getattr(module, "__file__", None) or "/").parent == tmp_path:
            del sys.modules[name]


@pytest.mark.parametrize("page", [p for p in PAGES if any(b[0] in RUN for b in blocks(p))], ids=page_id)
def test_examples_run(page, scratch):
    """A page's blocks share one namespace, as a reader's session would."""
    for language, line, body in blocks(page):
        if language in COMPILE:
            compile_module(body, f"{page_id(page)}:{line}", scratch)
    namespace = {"__name__": "__main__"}
    for language, line, body in blocks(page):
        if language in RUN:
            # Line numbers in a traceback are the page's own.
            code = compile("\n" * (line - 1) + body, page_id(page), "exec")
            exec(code, namespace)
    namespace.clear()


# -- Shell examples -----------------------------------------------------------

MAKEFILE_TARGET = re.compile(r"^([A-Za-z][\w.-]*(?:[ \t]+[A-Za-z][\w.-]*)*)[ \t]*:(?![:=])", re.M)
PATH = re.compile(r"(?<![\w./-])((?:scripts|examples|tests|docs|fuzz|bench)/[\w./-]+)")


def make_targets():
    targets = set()
    for match in MAKEFILE_TARGET.finditer((ROOT / "Makefile").read_text()):
        targets.update(match[1].split())
    return targets


@pytest.mark.parametrize("page", [p for p in PAGES if any(b[0] in SHELL for b in blocks(p))], ids=page_id)
def test_shell_examples_name_what_exists(page):
    targets = make_targets()
    missing = []
    for language, line, body in blocks(page):
        if language not in SHELL:
            continue
        for offset, command in enumerate(body.splitlines()):
            command = command.split("#", 1)[0]
            words = command.split()
            if words[:1] == ["make"]:
                named = [w for w in words[1:] if "=" not in w and not w.startswith("-")]
                missing += [(line + offset, t) for t in named if t not in targets]
            missing += [(line + offset, p) for p in PATH.findall(command) if not (ROOT / p.rstrip(".")).exists()]
    assert missing == []


@pytest.mark.parametrize("page", PAGES, ids=page_id)
def test_local_links_resolve(page):
    """Links and pictures that point into the tree (the README's are not seen
    by the documentation build)."""
    text = FENCE.sub("", page.read_text())
    targets = re.findall(r"\]\(([^)\s#]+)(?:#[^)]*)?\)", text)
    local = [t for t in targets if "://" not in t and not t.startswith("mailto:")]
    missing = [t for t in local if not (page.parent / t).exists()]
    assert missing == []


# -- The stubs' docstrings ----------------------------------------------------

# The stubs, and the package's own Python modules that the API reference
# shows (the companions' stand-ins are not korrin's to document).
STUBS = sorted(PACKAGE.rglob("*.pyi")) + [PACKAGE / "__init__.py", PACKAGE / "typing.py"]


def public(name):
    return not name.startswith("_") or (name.startswith("__") and name.endswith("__"))


def documented(body, index):
    """Whether the statement at `index` is followed by a string: an
    attribute's docstring, where editors and the API reference look."""
    following = body[index + 1] if index + 1 < len(body) else None
    return (
        isinstance(following, ast.Expr)
        and isinstance(following.value, ast.Constant)
        and isinstance(following.value.value, str)
    )


def declared(tree, prefix):
    """(qualified name, has a docstring) for every public name a stub body
    declares. A property's setter shares the getter's docstring; each
    overload has its own, which editors show for the call that matches it."""
    found = []
    body = tree.body
    for index, node in enumerate(body):
        if isinstance(node, ast.ClassDef) and public(node.name):
            found.append((f"{prefix}{node.name}", ast.get_docstring(node) is not None))
            found += declared(node, f"{prefix}{node.name}.")
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)) and public(node.name):
            decorators = {ast.unparse(d) for d in node.decorator_list}
            if any(d.endswith((".setter", ".deleter")) for d in decorators):
                continue
            name = f"{prefix}{node.name}"
            if "overload" in decorators:
                name += f"[{sum(1 for n, _ in found if n.startswith(name + '['))}]"
            found.append((name, ast.get_docstring(node) is not None))
        elif isinstance(node, (ast.AnnAssign, ast.Assign)):
            targets = [node.target] if isinstance(node, ast.AnnAssign) else node.targets
            for target in targets:
                if isinstance(target, ast.Name) and public(target.id):
                    found.append((f"{prefix}{target.id}", documented(body, index)))
    return found


def stub_names():
    rows = []
    for stub in STUBS:
        module = ".".join(["korrin", *stub.relative_to(PACKAGE).with_suffix("").parts]).removesuffix(".__init__")
        tree = ast.parse(stub.read_text())
        rows.append((module, ast.get_docstring(tree) is not None))
        rows += [(f"{module}.{name}", has) for name, has in declared(tree, "")]
    return rows


STUB_NAMES = stub_names()


def test_the_stubs_are_installed():
    assert {"korrin.rect.rect", "korrin.texture.texture"} <= {name for name, _ in STUB_NAMES}


@pytest.mark.parametrize("name, has_docstring", STUB_NAMES, ids=[name for name, _ in STUB_NAMES])
def test_every_stub_name_has_a_docstring(name, has_docstring):
    assert has_docstring, f"{name} has no docstring in its stub"


# -- The package's metadata ---------------------------------------------------


def test_version_is_the_projects():
    assert korrin.__version__ == PROJECT["version"]


PROJECT = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]
CLASSIFIERS = PROJECT["classifiers"]
FREE_THREADING = "Programming Language :: Python :: Free Threading"
# The one list of supported interpreters, one a line: 3.12, or 3.14t for a
# free-threaded build.
PYTHONS = ROOT / "scripts" / "pythons.txt"


def test_classifiers_are_known():
    # The same on every interpreter: one run with the test extra is enough.
    trove_classifiers = pytest.importorskip("trove_classifiers")
    assert [c for c in CLASSIFIERS if c not in trove_classifiers.classifiers] == []


def test_the_installed_metadata_carries_the_classifiers():
    assert importlib.metadata.distribution("korrin").metadata.get_all("Classifier") == CLASSIFIERS


def test_classifiers_name_the_supported_pythons():
    if not PYTHONS.is_file():
        pytest.skip("no scripts/pythons.txt in this tree to hold the classifiers to")
    listed = [line.split("#")[0].strip() for line in PYTHONS.read_text().splitlines()]
    listed = [entry for entry in listed if entry]
    versions = sorted({entry.removesuffix("t") for entry in listed}, key=lambda v: tuple(map(int, v.split("."))))
    named = [c.rpartition(" :: ")[2] for c in CLASSIFIERS if re.fullmatch(r"Programming Language :: Python :: 3\.\d+", c)]
    assert named == versions
    assert any(c.startswith(FREE_THREADING) for c in CLASSIFIERS) == any(e.endswith("t") for e in listed)
    assert PROJECT["requires-python"] == f">={versions[0]}"


def built_wheels():
    wheels = sorted((ROOT / "dist").glob("korrin-*.whl"))
    return wheels or [pytest.param(None, marks=pytest.mark.skip(reason="no wheel in dist/: make wheels"))]


@pytest.mark.parametrize("wheel", built_wheels(), ids=lambda w: w.name if w else "none")
def test_a_wheel_carries_the_classifiers_of_its_tags(wheel):
    with zipfile.ZipFile(wheel) as archive:
        name = next(n for n in archive.namelist() if n.endswith(".dist-info/METADATA"))
        metadata = email.parser.Parser().parsestr(archive.read(name).decode())
    assert metadata.get_all("Classifier") == CLASSIFIERS
    # korrin-VERSION-PYTHON-ABI-PLATFORM.whl
    python, abi, platform = wheel.stem.split("-")[-3:]
    for tag in python.split("."):
        assert f"Programming Language :: Python :: {tag[2]}.{tag[3:]}" in CLASSIFIERS, tag
    if abi.endswith("t"):
        assert any(c.startswith(FREE_THREADING + " :: ") for c in CLASSIFIERS)
    if "linux" in platform:
        assert "Operating System :: POSIX :: Linux" in CLASSIFIERS


def test_the_changelog_keeps_its_form():
    """Keep a Changelog's: versions as second-level headings, the one
    before any release "Unreleased", changes under its kinds of heading."""
    text = (ROOT / "CHANGELOG.md").read_text()
    versions = re.findall(r"^## (.+)$", text, re.M)
    assert versions[0] == "[Unreleased]"
    kinds = set(re.findall(r"^### (.+)$", text, re.M))
    assert kinds and kinds <= {"Added", "Changed", "Deprecated", "Removed", "Fixed", "Security"}


def test_the_license_is_declared_and_shipped():
    distribution = importlib.metadata.distribution("korrin")
    assert distribution.metadata["License-Expression"] == "MIT"
    shipped = [f for f in distribution.files or [] if f.name == "LICENSE"]
    assert len(shipped) == 1
    assert shipped[0].read_text() == (ROOT / "LICENSE").read_text()
