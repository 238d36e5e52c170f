"""Instructions per operation, counted by valgrind's callgrind: in all, and
in the module that does the work (korrin's rect module, or pygame's), for
korrin's Rect and pygame-ce's FRect given the same arguments. Counts, not
times, so they repeat exactly for the same build whatever else the machine
is doing.

    python bench/callgrind_rect.py [--ops NAME,...] [--kinds float,int]

Each operation runs N and 2N times in separate processes under callgrind;
the difference divided by N is its cost, so start-up and the loop's set-up
fall away.
"""

import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from bench_rect import OPERATIONS  # noqa: E402

RUNS = 2000

SCRIPT = """
import os, sys
os.environ["PYGAME_HIDE_SUPPORT_PROMPT"] = "1"
if {frect}:
    import pygame
    R, V = pygame.FRect, pygame.Vector2
else:
    from korrin.rect.rect import Rect as R
    from korrin.vector2.vector2 import Vector2 as V
{setup}
def run(n):
    for _ in range(n):
        {stmt}
run(200)  # warm: the interpreter specialises the loop first
run({n})
"""


def count(stmt, setup, frect, n, module_pattern):
    """(instructions in all, instructions in the module) for one process."""
    with tempfile.TemporaryDirectory() as folder:
        script = pathlib.Path(folder) / "op.py"
        script.write_text(SCRIPT.format(frect=frect, setup=setup, stmt=stmt, n=n))
        out = pathlib.Path(folder) / "callgrind.out"
        subprocess.run(
            ["valgrind", "--tool=callgrind", "--quiet", f"--callgrind-out-file={out}", sys.executable, str(script)],
            check=True,
            env={**os.environ, "PYTHONHASHSEED": "0"},
        )
        annotated = subprocess.run(
            ["callgrind_annotate", "--inclusive=no", "--threshold=100", str(out)],
            check=True, capture_output=True, text=True,
        ).stdout
    total = module = 0
    for line in annotated.splitlines():
        match = re.match(r"\s*([\d,]+)\s+(?:\([^)]*\)\s+)?(.*)", line)
        if not match:
            continue
        ir = int(match.group(1).replace(",", ""))
        where = match.group(2)
        if "PROGRAM TOTALS" in where:
            total = ir
        elif re.search(module_pattern, where):
            module += ir
    return total, module


def per_op(stmt, setup, frect):
    pattern = r"pygame" if frect else r"korrin/rect/rect\."
    t1, m1 = count(stmt, setup, frect, RUNS, pattern)
    t2, m2 = count(stmt, setup, frect, 2 * RUNS, pattern)
    return (t2 - t1) / RUNS, (m2 - m1) / RUNS


def main():
    if shutil.which("valgrind") is None:
        sys.exit("callgrind_rect: valgrind is not installed")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ops", help="comma-separated operation names (default: all)")
    parser.add_argument("--kinds", default="float,int", help="argument kinds (default: float,int)")
    parser.add_argument("--no-frect", action="store_true", help="count korrin only")
    args = parser.parse_args()
    names = args.ops.split(",") if args.ops else list(OPERATIONS)
    kinds = args.kinds.split(",")
    print(f"Python {sys.version.split()[0]}; instructions per operation (in all / in the module)")
    print(f"{'operation':<28}{'args':<11}{'korrin':>16}{'FRect':>16}")
    for name in names:
        op = OPERATIONS[name]
        for kind in (k for k in op.kinds if k in kinds):
            setup = op.setup_for(kind)
            total, module = per_op(op.korrin, setup, False)
            row = f"{name if kind == op.kinds[0] else '':<28}{kind:<11}{total:8.0f} /{module:5.0f}"
            if not args.no_frect:
                total, module = per_op(op.frect, setup, True)
                row += f"{total:9.0f} /{module:5.0f}"
            print(row, flush=True)


if __name__ == "__main__":
    main()
