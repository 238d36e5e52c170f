"""Sphinx settings. The pages are MyST Markdown; the API reference is read by
sphinx-autoapi from the package's type stubs, the one place where the
extension modules' docstrings are written."""

import pathlib
import re
import tomllib

from docutils import nodes
from sphinx import addnodes
from sphinx.util import logging

ROOT = pathlib.Path(__file__).resolve().parent.parent

project = "korrin"
author = "The korrin developers"
copyright = "2026, The korrin developers"
release = version = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]["version"]

extensions = ["myst_parser", "autoapi.extension"]
source_suffix = {".rst": "restructuredtext", ".md": "markdown"}
exclude_patterns = ["_build"]
# Sections are linked from other pages by their titles' anchors.
myst_heading_anchors = 3

autoapi_type = "python"
autoapi_dirs = [str(ROOT / "src" / "korrin")]
# A stub wins over a module of the same name; the compiled modules have no
# Python source, only their stubs.
autoapi_file_patterns = ["*.pyi", "*.py"]
autoapi_root = "api"
autoapi_member_order = "bysource"
autoapi_options = ["members", "undoc-members", "show-inheritance", "show-module-summary", "special-members"]
autoapi_keep_files = False
# Single backticks in the docstrings are code, as editors show them. reST's
# own default would make them interpreted text, set in italics.
default_role = "literal"

html_theme = "alabaster"
html_title = f"korrin {release}"
html_static_path = ["_static"]
# Without one, a browser asks for /favicon.ico and logs its absence.
html_favicon = "_static/favicon.svg"
# Code blocks, diagrams and tables scroll inside their own box on a narrow
# screen, and long signatures wrap, so that the page itself never scrolls
# sideways.
html_css_files = ["korrin.css"]

# -- What the API pages show ---------------------------------------------------

logger = logging.getLogger("korrin.docs")

# Kept in the stubs, where stubtest and native modules look for them, but
# nothing a reader calls.
HIDDEN = {"__test__", "__pyx_vtable__"}
# A name with one leading underscore: private, so nowhere a reader can look
# it up.
PRIVATE = re.compile(r"(?<![\w])_[A-Za-z]\w*")


def skip_member(app, what, name, obj, skip, options):
    if name.rpartition(".")[2] in HIDDEN:
        return True
    if not skip and obj.docstring:
        # The summary tables show a docstring's first line alone: it must be
        # the whole first paragraph.
        first_paragraph = obj.docstring.strip().split("\n\n", 1)[0]
        if "\n" in first_paragraph:
            logger.warning("%s: the docstring's first paragraph spans lines; its summary would be cut", name)
    return None


def check_rendered(app, doctree):
    """Warns, and so fails the build, where a page would show interpreted
    text in italics where code was meant, or a signature a private name."""
    for node in doctree.findall(nodes.title_reference):
        logger.warning("interpreted text, set in italics: `%s`", node.astext(), location=node)
    for node in doctree.findall(addnodes.desc_signature):
        if node.get("fullname", "").rpartition(".")[2] in HIDDEN:
            logger.warning("a hidden name is shown: %s", node.get("fullname"), location=node)
        for name in PRIVATE.findall(node.astext()):
            logger.warning("a private name in a signature: %s", name, location=node)


def setup(app):
    app.connect("autoapi-skip-member", skip_member)
    app.connect("doctree-read", check_rendered)
