"""Instructions per operation, counted by valgrind's callgrind: in all, and
in the module that does the work (korrin's rect or collide module, or
pygame's), for korrin's Rect and korrin.collide and, with --frect,
pygame-ce given the same arguments. Counts, not times: for the same build
they repeat exactly whatever else the machine is doing, so they guard the
hot paths in CI.

    python bench/callgrind_rect.py [--ops NAME;...] [--kinds float,int] [--frect] [--json FILE]
    python bench/callgrind_rect.py --check          # against the budget
    python bench/callgrind_rect.py --write-budget   # the budget, refreshed

One process per implementation runs every operation under callgrind. Each
is warmed, then run N and 2N times, a labelled dump after each (a client
request from the small helper built here, bench/native/callgrind_marks.c);
the difference divided by N is its cost, so the loop's set-up falls away.

The budget is the module's own instructions for each operation, with ints
and with floats, in bench/budgets/, one file per interpreter and compiler
(the compiler named in the module's own .comment section). --check fails
when an operation costs more than 3% over its budget, and asks for a lower
budget when one costs more than 5% under it; with no budget for this
interpreter and compiler it says so and passes.
"""

import argparse
import importlib.util
import json
import os
import pathlib
import platform
import re
import shutil
import struct
import subprocess
import sys
import sysconfig
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from bench_collide import profile_operations  # noqa: E402
from bench_rect import OPERATIONS as RECT_OPERATIONS  # noqa: E402

OPERATIONS = {**RECT_OPERATIONS, **profile_operations()}

RUNS = 2000
BUDGETS = HERE / "budgets"
OVER = 0.03  # more than this share over its budget fails the check
UNDER = 0.05  # more than this share under it asks for a lower budget
REFRESH = "make profile-budget"

# Everything the counted process sees is fixed here: its environment (no
# PYTHON* variable from the caller's, a fixed hash seed), the callgrind
# options and the operations' inputs.
VALGRIND = ["valgrind", "--tool=callgrind", "--quiet", "--instr-atstart=no"]

CHILD = """
import json, os, sys
sys.path.insert(0, sys.argv[2])
import callgrind_marks as marks
spec = json.loads(open(sys.argv[1]).read())
if spec["frect"]:
    os.environ["PYGAME_HIDE_SUPPORT_PROMPT"] = "1"
    import pygame
    names = {"R": pygame.FRect, "V": pygame.Vector2}
else:
    from korrin.rect.rect import Rect
    from korrin.vector2.vector2 import Vector2
    names = {"R": Rect, "V": Vector2}
marks.start()
for i, (setup, stmt, n) in enumerate(spec["ops"]):
    namespace = dict(names)
    exec(setup + "\\ndef run(n):\\n    for _ in range(n):\\n        " + stmt + "\\n", namespace)
    run = namespace["run"]
    run(200)  # warm: the interpreter specialises the loop first
    marks.zero()
    run(n)
    marks.dump(f"{i} 1")
    marks.zero()
    run(2 * n)
    marks.dump(f"{i} 2")
"""


def build_marks(folder):
    """The helper module, compiled here against valgrind's header."""
    target = folder / ("callgrind_marks" + sysconfig.get_config_var("EXT_SUFFIX"))
    subprocess.run(
        [os.environ.get("CC", "cc"), "-O1", "-shared", "-fPIC", "-I" + sysconfig.get_paths()["include"],
         str(HERE / "native" / "callgrind_marks.c"), "-o", str(target)],
        check=True,
    )
    return folder


# -- Reading callgrind's output -----------------------------------------------


def read_part(path):
    """(label, instructions in all, {object file: its own instructions}) of
    one dump. Names are compressed: "(id) name" once, then "(id)"."""
    label, total, own = None, 0, {}
    names, obj, call_cost_next = {}, None, False
    with open(path) as f:
        for line in f:
            if line.startswith("desc: Trigger: Client Request: "):
                label = line.split(": ", 3)[3].strip()
            elif line.startswith("summary:"):
                total = int(line.split()[1])
            elif line.startswith(("ob=", "cob=")):
                key, _, rest = line.rstrip("\n").partition("=")
                match = re.match(r"\((\d+)\)(?: (.*))?$", rest)
                if match:
                    if match.group(2) is not None:
                        names[match.group(1)] = match.group(2)
                    name = names[match.group(1)]
                else:
                    name = rest
                if key == "ob":
                    obj = name
            elif line.startswith("calls="):
                call_cost_next = True  # the next cost line is the call's, inclusive
            elif line[:1].isdigit() or line[:1] in "+-*":
                if call_cost_next:
                    call_cost_next = False
                    continue
                fields = line.split()
                if len(fields) > 1:
                    own[obj] = own.get(obj, 0) + int(fields[1])
    return label, total, own


def runs(name):
    """How many times an operation runs: RUNS, or fewer for the batch calls
    over hundreds of rectangles, which cost hundreds of times more each."""
    return getattr(OPERATIONS[name], "runs", RUNS)


def count(ops, frect):
    """{(name, kind): (instructions in all, in the module)} per operation,
    from one process under callgrind."""
    module = re.compile(r"/pygame/" if frect else r"korrin/(rect/rect|collide/collide)\.")
    with tempfile.TemporaryDirectory(prefix="korrin-callgrind-") as tmp:
        folder = pathlib.Path(tmp)
        build_marks(folder)
        spec = folder / "ops.json"
        keys = list(ops)
        spec.write_text(json.dumps({"frect": frect,
                                    "ops": [[OPERATIONS[name].setup_for(kind),
                                             OPERATIONS[name].frect if frect else OPERATIONS[name].korrin,
                                             runs(name)]
                                            for name, kind in keys]}))
        script = folder / "child.py"
        script.write_text(CHILD)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "PYTHONHASHSEED": "0", "LC_ALL": "C"}
        out = folder / "callgrind.out"
        subprocess.run([*VALGRIND, f"--callgrind-out-file={out}", sys.executable, str(script), str(spec), str(folder)],
                       check=True, env=env)
        parts = {}
        for path in folder.glob("callgrind.out.*"):
            label, total, own = read_part(path)
            if label is not None:
                parts[label] = (total, sum(ir for obj, ir in own.items() if obj and module.search(obj)))
    counts = {}
    for i, key in enumerate(keys):
        (t1, m1), (t2, m2) = parts[f"{i} 1"], parts[f"{i} 2"]
        n = runs(key[0])
        counts[key] = ((t2 - t1) / n, (m2 - m1) / n)
    return counts


# -- What the budget is keyed by ----------------------------------------------


def elf_comments(path):
    """The strings of an ELF file's .comment section: the compilers that
    built it."""
    data = pathlib.Path(path).read_bytes()
    if data[:4] != b"\x7fELF" or data[4] != 2:
        return []
    order = "<" if data[5] == 1 else ">"
    shoff, = struct.unpack_from(order + "Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x3A)

    def section(i):
        name, _, _, _, offset, size = struct.unpack_from(order + "IIQQQQ", data, shoff + i * shentsize)
        return name, offset, size

    _, strings, _ = section(shstrndx)
    for i in range(shnum):
        name, offset, size = section(i)
        if data[strings + name:strings + name + 9] == b".comment\0":
            return sorted({s.decode() for s in data[offset:offset + size].split(b"\0") if s})
    return []


def rect_module():
    return pathlib.Path(importlib.util.find_spec("korrin.rect.rect").origin)


def interpreter():
    """The interpreter that runs the counts, as the budget names it."""
    return "-".join([sys.implementation.name, platform.python_version() + sys.abiflags,
                     sysconfig.get_config_var("MULTIARCH") or platform.machine()])


def compiler():
    return "; ".join(elf_comments(rect_module())) or "unknown"


def slug(text):
    """A short name of the compiler for file names: "gcc-12.2.0-14+deb12u1"."""
    gcc = re.search(r"GCC: \(([^)]*)\) (\S+)", text)
    if gcc:
        vendor, version = gcc.groups()
        build = [word for word in vendor.split() if word.startswith(version)]
        return "gcc-" + (build[0] if build else version)
    clang = re.search(r"clang version (\S+)", text)
    if clang:
        return "clang-" + clang.group(1)
    return re.sub(r"[^A-Za-z0-9.+]+", "-", text).strip("-").lower()


def budget_file(interp, comp):
    return BUDGETS / f"{interp}-{slug(comp)}.json"


def key(name, kind):
    return f"{name}/{kind}"


def whole(value):
    return int(value) if value == int(value) else round(value, 2)


# -- The check ----------------------------------------------------------------


def check(counts, budget):
    """(failures, notes): an operation over its budget by more than OVER
    fails; one under it by more than UNDER, one without a budget and a
    budget without its operation get a note."""
    failures, notes = [], []
    for (name, kind), (_, module) in counts.items():
        limit = budget.get(key(name, kind))
        if limit is None:
            notes.append(f"{key(name, kind)}: no budget yet; {whole(module)} instructions in the module ({REFRESH})")
            continue
        change = (module - limit) / limit if limit else (0.0 if module == 0 else float("inf"))
        if change > OVER:
            failures.append(f"{key(name, kind)}: {whole(module)} instructions in the module, budget {whole(limit)} "
                            f"({change:+.1%}, more than {OVER:.0%} over)")
        elif change < -UNDER:
            notes.append(f"{key(name, kind)}: {whole(module)} instructions in the module, budget {whole(limit)} "
                         f"({change:+.1%}): lower the budget ({REFRESH})")
    measured = {key(name, kind) for name, kind in counts}
    notes += [f"{op}: in the budget but no longer measured ({REFRESH})" for op in budget if op not in measured]
    return failures, notes


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ops", help="operation names, separated by ';' (default: all)")
    parser.add_argument("--kinds", default="float,int", help="argument kinds (default: float,int)")
    parser.add_argument("--frect", action="store_true", help="count pygame-ce's FRect beside korrin")
    parser.add_argument("--check", action="store_true", help="fail when an operation exceeds its budget")
    parser.add_argument("--write-budget", action="store_true", help="write this interpreter and compiler's budget")
    parser.add_argument("--json", help="also write the counts to this file")
    args = parser.parse_args(argv)
    names = args.ops.split(";") if args.ops else list(OPERATIONS)
    kinds = args.kinds.split(",")
    if (args.check or args.write_budget) and (args.ops or set(kinds) != {"float", "int"}):
        parser.error("the budget covers every operation, with floats and ints")
    interp, comp = interpreter(), compiler()
    path = budget_file(interp, comp)
    budget = None
    if args.check:
        stored = json.loads(path.read_text()) if path.exists() else None
        if stored is None or stored["interpreter"] != interp or stored["compiler"] != comp:
            print(f"callgrind_rect: no instruction budget for {interp} with {comp} "
                  f"({path.relative_to(HERE.parent)}); the check is skipped. `{REFRESH}` writes one.")
            return 0
        budget = stored["instructions"]
    if shutil.which("valgrind") is None:
        sys.exit("callgrind_rect: valgrind is not installed")

    ops = [(name, kind) for name in names for kind in OPERATIONS[name].kinds if kind in kinds]
    korrin = count(ops, frect=False)
    frect = count(ops, frect=True) if args.frect else None

    tool = subprocess.run(["valgrind", "--version"], capture_output=True, text=True, check=True).stdout.strip()
    print(f"{interp}, {comp}, {tool}; instructions per operation (in all / in the module)")
    header = f"{'operation':<28}{'args':<11}{'korrin':>16}"
    header += f"{'FRect':>16}" if frect else ""
    header += f"{'budget':>9}" if budget is not None else ""
    print(header)
    for name, kind in ops:
        total, module = korrin[(name, kind)]
        row = f"{name if kind == OPERATIONS[name].kinds[0] else '':<28}{kind:<11}{total:8.0f} /{module:6.0f}"
        if frect:
            row += f"{frect[(name, kind)][0]:9.0f} /{frect[(name, kind)][1]:5.0f}"
        if budget is not None:
            limit = budget.get(key(name, kind))
            row += f"{'-' if limit is None else whole(limit):>9}"
        print(row)

    if args.json:
        result = {"interpreter": interp, "compiler": comp, "runs": RUNS,
                  "korrin": {key(*k): {"total": t, "module": m} for k, (t, m) in korrin.items()}}
        if frect:
            result["FRect"] = {key(*k): {"total": t, "module": m} for k, (t, m) in frect.items()}
        pathlib.Path(args.json).write_text(json.dumps(result, indent=2) + "\n")
    if args.write_budget:
        BUDGETS.mkdir(exist_ok=True)
        # Only the interpreter and the compiler choose the budget; the
        # counting tool is recorded for whoever reads it.
        stored = {"interpreter": interp, "compiler": comp, "counted_by": tool, "runs": RUNS,
                  "instructions": {key(*k): whole(m) for k, (_, m) in korrin.items()}}
        path.write_text(json.dumps(stored, indent=2) + "\n")
        print(f"wrote {path.relative_to(HERE.parent)}")
    if budget is not None:
        failures, notes = check(korrin, budget)
        for note in notes:
            print("note: " + note)
        for failure in failures:
            print("FAILED: " + failure)
        if failures:
            print(f"{len(failures)} operation(s) over budget; if the cost is meant, `{REFRESH}` "
                  "rewrites the budget in the same commit")
            return 1
        print(f"every operation within its budget ({path.relative_to(HERE.parent)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
