"""Sphinx settings. The pages are MyST Markdown; the API reference is read by
sphinx-autoapi from the package's type stubs, the one place where the
extension modules' docstrings are written."""

import pathlib
import tomllib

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

html_theme = "alabaster"
html_title = f"korrin {release}"
