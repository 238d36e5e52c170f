"""korrin: a Python game package built on raylib."""
