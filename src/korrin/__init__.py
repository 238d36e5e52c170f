"""korrin: a Python game package built on raylib."""

import importlib.metadata as _metadata
import os as _os

# Read from the installed distribution, so that the number is written once,
# in pyproject.toml.
__version__: str = _metadata.version("korrin")
"""The installed korrin's version, as its package metadata gives it."""


def get_include() -> str:
    """The directory of korrin's C and C++ headers, for native modules.

    Add it to the include path of a native module built on korrin's types
    and `#include <korrin/rect.h>` or `<korrin/texture.h>`."""
    return _os.path.join(_os.path.dirname(__file__), "include")
