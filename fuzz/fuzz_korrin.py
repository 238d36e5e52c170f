"""Coverage-guided fuzzing of Rect, Texture and the batch calls with atheris.

    python fuzz/fuzz_korrin.py [libFuzzer options] [CORPUS_DIR ...]

for instance (what `make fuzz` runs):

    python fuzz/fuzz_korrin.py -max_total_time=60 WORK/corpus fuzz/corpus

libFuzzer writes new inputs into the first corpus folder and reads the
others; a finding is written as crash-<hash> (see -artifact_prefix). Keep it
as a regression by moving it into fuzz/regressions/, which
tests/test_fuzz_regressions.py replays on every test run.

Coverage comes from the Python code the input drives: the fuzz target, the
rectangle model and the hostile zoo are instrumented, so inputs that take
new paths through the model (new argument forms, new outcomes, new
exceptions) are kept. The extension itself is built without coverage
instrumentation. The script uses whatever interpreter runs it and its
environment as given, so the sanitizer build's environment (its
LD_PRELOAD and ASAN_OPTIONS) applies when it is run through that.
"""

import os
import shlex
import sys

import atheris

with atheris.instrument_imports(include=["oracle", "target"]):
    import target


def TestOneInput(data):
    target.one_input(data)


def main():
    # libFuzzer runs its first argument through the shell to start workers
    # (-merge, -fork, -jobs): make that this interpreter running this file.
    command = f"{shlex.quote(sys.executable)} {shlex.quote(os.path.abspath(__file__))}"
    atheris.Setup([command, *sys.argv[1:]], TestOneInput)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
