"""Prints the requirements of one of pyproject.toml's extras, one a line:

    python scripts/extra-requirements.py EXTRA

for an environment that needs an extra's tools without building korrin
(`pip install .[EXTRA]` would build it first). Runs on every supported
interpreter: 3.10 has no tomllib, and reads the file with tomli, which the
build backend brings along there."""

import pathlib
import sys

try:
    import tomllib
except ImportError:
    import tomli as tomllib

project = tomllib.loads((pathlib.Path(__file__).resolve().parent.parent / "pyproject.toml").read_text())
for requirement in project["project"]["optional-dependencies"][sys.argv[1]]:
    print(requirement)
