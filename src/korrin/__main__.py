"""python -m korrin: which korrin, Python, platform and raylib run here.

It names this korrin, the interpreter and platform it runs on, and the
raylib its texture module is linked against.
"""

from __future__ import annotations

import importlib
import os
import pathlib
import platform
import sys
import sysconfig

import korrin
from korrin import _raylib


def report() -> tuple[list[str], int]:
    """The lines to print, and the exit status.

    The status is 1 when the texture module cannot be imported.
    """
    build = ", free-threaded" if sysconfig.get_config_var("Py_GIL_DISABLED") else ""
    lines = [
        f"korrin {korrin.__version__} at {pathlib.Path(korrin.__file__).resolve().parent}",
        f"Python {platform.python_version()} ({platform.python_implementation()}{build}) at {sys.executable}",
        f"platform {platform.platform()}",
    ]
    try:
        importlib.import_module("korrin.texture.texture")  # which loads raylib
    except ImportError as error:
        lines.append(f"raylib: korrin.texture.texture does not import: {error}")
        return lines, 1
    raylib = _raylib.active()
    if raylib is None:
        lines.append(f"raylib: no {_raylib.SONAME} is loaded")
        return lines, 1
    lines.append(f"raylib {raylib.describe()}")
    choice = os.environ.get(_raylib.BACKEND_ENV)
    if choice:
        lines.append(f"  chosen by {_raylib.BACKEND_ENV}={choice}")
    elif not raylib.headless and (_raylib.libs_folder() / _raylib.HEADLESS / _raylib.SONAME).is_file():
        lines.append(f"  the headless stand-in is carried too: {_raylib.BACKEND_ENV}={_raylib.HEADLESS} chooses it")
    return lines, 0


def main() -> int:
    lines, status = report()
    print("\n".join(lines))
    return status


if __name__ == "__main__":
    sys.exit(main())
