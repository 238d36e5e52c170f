"""The product's catalogue of fixed texts (korrin/texts.h, as installed)
against the suite's own literal copy (texts.py), and the product's sources
against the catalogue: a text lives in the catalogue alone."""

import ast
import pathlib
import re

import pytest

import korrin
from conftest import SOURCE_TREE
from texts import NOTES, TEXTS, fill

HEADER = pathlib.Path(korrin.get_include()) / "korrin" / "texts.h"
DEFINE = re.compile(r"^#define (KORRIN_(TEXT|NOTE)_\w+)\s+(.*)$")
LITERAL = re.compile(r'"(?:[^"\\]|\\.)*"')


def catalogue(text: str) -> dict[str, dict[str, str]]:
    """The header's texts by kind ("TEXT", "NOTE") and name, each the C
    string its literals make."""
    joined = re.sub(r"\\\n", " ", text)
    found = {"TEXT": {}, "NOTE": {}}
    for line in joined.splitlines():
        match = DEFINE.match(line)
        if match:
            name, kind, body = match.groups()
            value = "".join(ast.literal_eval(piece) for piece in LITERAL.findall(body))
            found[kind][name.removeprefix(f"KORRIN_{kind}_")] = value
    return found


def product_sources():
    roots = [SOURCE_TREE / "src" / "korrin", SOURCE_TREE / "include" / "korrin"]
    files = [path for root in roots for path in root.rglob("*") if path.suffix in (".c", ".cpp", ".h")]
    return [path for path in files if path.name != "texts.h"]


def c_literals(path: pathlib.Path) -> str:
    """Every string of a source, adjacent literals joined as the compiler
    joins them, one to a line (comments left out)."""
    text = re.sub(r"//[^\n]*|/\*.*?\*/", "", path.read_text(), flags=re.S)
    strings, run, last = [], [], None
    for match in LITERAL.finditer(text):
        if last is not None and text[last : match.start()].strip():
            strings.append("".join(run))
            run = []
        run.append(ast.literal_eval(match.group()))
        last = match.end()
    strings.append("".join(run))
    return "\n".join(strings)


@pytest.fixture(scope="module")
def header():
    return catalogue(HEADER.read_text())


@pytest.mark.parametrize("kind, table", [("TEXT", TEXTS), ("NOTE", NOTES)], ids=["texts", "notes"])
def test_the_catalogue_holds_the_suites_texts_word_for_word(header, kind, table):
    assert header[kind] == table


def test_the_catalogue_reads_joined_and_escaped_literals():
    sample = '#define KORRIN_TEXT_A                 \\\n    "one, " \\\n    "two\\n"\n#define KORRIN_NOTE_B "b"\n'
    assert catalogue(sample) == {"TEXT": {"A": "one, two\n"}, "NOTE": {"B": "b"}}


def test_every_text_is_used_by_the_product(header):
    used = "\n".join(path.read_text() for path in product_sources())
    unused = [f"KORRIN_{kind}_{name}" for kind in header for name in header[kind]
              if not re.search(rf"\bKORRIN_{kind}_{name}\b", used)]
    assert unused == []


# The texts long enough to be words of their own: a short one ("encode",
# "__del__") is also a name the code spells for other reasons.
SENTENCES = sorted(name for name, text in {**TEXTS, **NOTES}.items() if len(text) >= 16)


@pytest.fixture(scope="module")
def product_strings():
    return {path.relative_to(SOURCE_TREE).as_posix(): c_literals(path) for path in product_sources()}


@pytest.mark.parametrize("name", SENTENCES)
def test_no_product_source_spells_a_catalogued_text(product_strings, name):
    text = {**TEXTS, **NOTES}[name]
    spelled = [path for path, strings in product_strings.items() if text in strings]
    assert spelled == [], f"{name} is spelled out in {spelled}: name it from korrin/texts.h"


@pytest.mark.parametrize(
    "name, values, expected",
    [
        ("ARGCOUNT", ("f", "exactly", 1, "", 2), "f() takes exactly 1 positional argument (2 given)"),
        ("ARG_TYPE", ("p", "x" * 300, "int"), f"Argument 'p' has incorrect type (expected {'x' * 200}, got int)"),
        ("RECT_ARGCOUNT", (3,), "Rect expected 0, 1, 2, or 4 arguments, got 3"),
    ],
    ids=["counts", "precision-cuts", "zd"],
)
def test_fill_fills_as_the_c_api_does(name, values, expected):
    assert fill(name, *values) == expected
