"""The lists that are written twice, held against each other: each native
table's entries in its public header (as installed), in the table of slots
of docs/native.md and in the slot counts of its list of headers, and as the
Python methods or functions they stand for; and each public name of Rect,
Texture and korrin.collide against the page of docs/ that describes it.
(The compiler holds each product table's slot map to its header: see the
tables' initialisers.)"""

import pathlib
import re

import pytest

import korrin
import korrin.collide
from conftest import SOURCE_TREE
from korrin.rect.rect import Rect
from korrin.texture.texture import Texture

HEADERS = pathlib.Path(korrin.get_include()) / "korrin"
NATIVE_DOC = SOURCE_TREE / "docs" / "native.md"
TABLES = {
    "KorrinRectTable": ("rect.h", Rect),
    "KorrinTextureTable": ("texture.h", Texture),
    "KorrinCollideTable": ("collide.h", korrin.collide),
}
# The entry that stands for no Python method: a record's wrapping.
NATIVE_ONLY = "new_"


def header_entries(text: str, table: str) -> list[str]:
    """The entries of `typedef struct <table> { ... } <table>;`, in order."""
    body = re.search(rf"typedef struct {table} \{{(.*?)\}} {table};", text, re.S).group(1)
    body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
    return re.findall(r"\(\*\s*(\w+)\)\s*\(", body)


def doc_entries(text: str, table: str) -> list[tuple[int, str]]:
    """The rows of the doc's slot table for `table`, as (slot, entry) pairs.
    A row names its first entry whole and the rest by their last part
    (`collide_point_vector2`, `_tuple`: collide_point_tuple), over the
    slots "5 to 7" or "2, 3" it gives."""
    rows = re.search(rf"^\| Slot \| `{table}` \|.*?\n\|[-|]+\|\n((?:\|.*\n)+)", text, re.M).group(1)
    entries = []
    for row in rows.splitlines():
        slots_cell, names_cell = [cell.strip() for cell in row.strip("|").split("|")[:2]]
        numbers = [int(n) for n in re.findall(r"\d+", slots_cell)]
        slots = list(range(numbers[0], numbers[-1] + 1)) if " to " in slots_cell else numbers
        names = re.findall(r"`(\w+)`", names_cell)
        stem = names[0].rsplit("_", 1)[0]
        names = [names[0]] + [stem + name if name.startswith("_") else name for name in names[1:]]
        assert len(slots) == len(names), row
        entries += zip(slots, names)
    return entries


@pytest.fixture(scope="module")
def native_doc():
    return NATIVE_DOC.read_text()


@pytest.mark.parametrize("table", TABLES)
def test_the_docs_slot_table_is_the_headers(native_doc, table):
    header = header_entries((HEADERS / TABLES[table][0]).read_text(), table)
    assert doc_entries(native_doc, table) == list(enumerate(header, start=1))


@pytest.mark.parametrize("table", TABLES)
def test_the_docs_list_of_headers_counts_the_slots(native_doc, table):
    header_file = TABLES[table][0]
    count = len(header_entries((HEADERS / header_file).read_text(), table))
    row = re.search(rf"^\| `korrin/{re.escape(header_file)}` \|.*$", native_doc, re.M).group()
    assert f"`{table}` ({count} slots)" in row


@pytest.mark.parametrize("table", TABLES)
def test_every_entry_stands_for_a_python_method_of_its_name(table):
    """An entry is the method of its name; a native-only one (c_load) the
    method its name gives without the c_ (Texture.load)."""
    header_file, owner = TABLES[table]
    entries = [e for e in header_entries((HEADERS / header_file).read_text(), table) if e != NATIVE_ONLY]
    methods = [e.removeprefix("c_") for e in entries]
    assert [m for m in methods if not callable(getattr(owner, m, None))] == []


def test_the_doc_rows_expand_as_written():
    doc = "| Slot | `T` | Takes | Gives |\n|---|---|---|---|\n| 1 | `a_b` | x | y |\n| 2 to 4 | `c_d_e`, `_f`, `g` | x | y |\n"
    assert doc_entries(doc, "T") == [(1, "a_b"), (2, "c_d_e"), (3, "c_d_f"), (4, "g")]


# Each public name of a type or module, and the page of docs/ that
# describes it. The stubs are held to the modules by make stubtest and
# test_stubs.py.
PAGES = [
    pytest.param(Rect, "rect.md", id="Rect"),
    pytest.param(Texture, "texture.md", id="Texture"),
    pytest.param(korrin.collide, "collide.md", id="collide"),
]


def public_names(owner) -> list[str]:
    names = vars(owner) if isinstance(owner, type) else dir(owner)
    return sorted(name for name in names if not name.startswith("_"))


@pytest.mark.parametrize("owner, page", PAGES)
def test_the_docs_name_every_public_attribute_and_method(owner, page):
    text = (SOURCE_TREE / "docs" / page).read_text()
    spans = re.findall(r"`[^`\n]+`", text)
    assert public_names(owner)
    missing = [n for n in public_names(owner) if not any(re.search(rf"\b{n}\b", span) for span in spans)]
    assert missing == [], f"docs/{page} does not name {missing}"
