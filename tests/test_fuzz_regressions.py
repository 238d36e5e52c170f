"""Replays the fuzzer's inputs with plain pytest (no atheris needed): the
seed corpus, so that what the fuzzer starts from is known to pass, and
every input that once exposed a fault, kept so that it stays fixed."""

import sys

import pytest

from conftest import SOURCE_TREE

FUZZ = SOURCE_TREE / "fuzz"
sys.path.insert(0, str(FUZZ))
import target  # noqa: E402

INPUTS = sorted(p for folder in ("regressions", "corpus") for p in (FUZZ / folder).glob("*") if p.is_file())


@pytest.mark.parametrize("path", INPUTS, ids=[f"{p.parent.name}/{p.name[:16]}" for p in INPUTS])
def test_replay(path):
    target.replay(path)
