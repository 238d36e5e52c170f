"""Instructions per operation, counted by valgrind's callgrind: in all, and
in the module that does the work (korrin's rect or collide module, or
pygame's), for korrin's Rect and korrin.collide and pygame-ce given the
same arguments. Counts, not times, so they repeat exactly for the same
build whatever else the machine is doing.

    python bench/callgrind_rect.py [--ops NAME;...] [--kinds float,int]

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
from bench_collide import profile_operations  # noqa: E402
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


def per_op(stmt, setup, frect, runs=RUNS):
    pattern = r"pygame" if frect else r"korrin/(rect/rect|collide/collide)\."
    t1, m1 = count(stmt, setup, frect, runs, pattern)
    t2, m2 = count(stmt, setup, frect, 2 * runs, pattern)
    return (t2 - t1) / runs, (m2 - m1) / runs


def main():
    if shutil.which("valgrind") is None:
        sys.exit("callgrind_rect: valgrind is not installed")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ops", help="operation names, separated by ';' (default: all)")
    parser.add_argument("--kinds", default="float,int", help="argument kinds (default: float,int)")
    parser.add_argument("--no-frect", action="store_true", help="count korrin only")
    args = parser.parse_args()
    operations = {**OPERATIONS, **profile_operations()}
    names = args.ops.split(";") if args.ops else list(operations)
    kinds = args.kinds.split(",")
    print(f"Python {sys.version.split()[0]}; instructions per operation (in all / in the module)")
    print(f"{'operation':<28}{'args':<11}{'korrin':>18}{'pygame-ce':>18}")
    for name in names:
        op = operations[name]
        runs = getattr(op, "runs", RUNS)
        for kind in (k for k in op.kinds if k in kinds):
            setup = op.setup_for(kind)
            total, module = per_op(op.korrin, setup, False, runs)
            row = f"{name if kind == op.kinds[0] else '':<28}{kind:<11}{total:9.0f} /{module:7.0f}"
            if not args.no_frect:
                total, module = per_op(op.frect, setup, True, runs)
                row += f"{total:9.0f} /{module:7.0f}"
            print(row, flush=True)


if __name__ == "__main__":
    main()
