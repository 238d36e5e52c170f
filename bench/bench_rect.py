"""Rect's operations side by side with pygame-ce's FRect given the same
arguments, with the interpreter's cheapest comparable calls, all in one
process so that the ratios hold on a noisy machine.

    python bench/bench_rect.py [--rounds N] [--quick] [--json FILE] [--no-native] [--no-instructions]

Game code passes ints (pixel and tile positions, event coordinates) at
least as often as floats, so every operation that takes numbers is raced
with float arguments, with int arguments, and mixed: an int position with
a float size, and the reverse. Each round times every operation once
(timeit, a fixed loop count chosen at the start); a ratio is taken per
round between operations of the same round, and the tables show medians
over the rounds. A frame loop of a small game (sprites that move, hit walls
and are tested against the mouse) closes the run, korrin and FRect in
interleaved rounds.
"""

import argparse
import datetime
import gc
import json
import os
import pathlib
import platform
import statistics
import sys
import timeit
import tracemalloc

from korrin.rect.rect import Rect
from korrin.vector2.vector2 import Vector2

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent
sys.path.insert(0, str(HERE))
import figures  # noqa: E402

try:
    os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
    import pygame
except ImportError:  # the bench extra is not installed
    pygame = None


# The interpreter's floor: what the cheapest comparable call costs here.
FLOOR = {
    "METH_O call": ("lst.count(v)", "lst = []; v = 1.0"),
    "METH_NOARGS call": ("f.is_integer()", "f = 1.5"),
    "member read": ("c.real", "c = 1.5 + 2j"),
    # A writable member of a C type. (A slot of a Python class would be the
    # interpreter's specialised store, which no C type's attribute gets.)
    "member write": ("e.__suppress_context__ = v", "e = Exception(); v = True"),
    "generic subscript": ("b[2]", "b = b'abcdef'"),
    "repr of complex": ("repr(c)", "c = 10.0 + 30.0j"),
}

# How the numbers an operation takes are given: x and y are a position, w
# and h a size, so the mixed kinds are an int position with a float size
# and the reverse; an operation that takes a position alone mixes x and y.
KINDS = {
    "float": dict(x=float, y=float, w=float, h=float),
    "int": dict(x=int, y=int, w=int, h=int),
    "int/float": dict(x=int, y=float, w=float, h=float),
    "float/int": dict(x=float, y=int, w=int, h=int),
}
ALL_KINDS = tuple(KINDS)
ONE_NUMBER = ("float", "int")
NO_NUMBERS = ("float",)


class Op:
    """An operation: its statement for korrin and for FRect, a setup whose
    {x}, {y}, {w} and {h} are filled with numbers of each kind, and the
    kinds it is raced with."""

    def __init__(self, korrin, frect, setup, kinds=ALL_KINDS, numbers=None):
        self.korrin, self.frect, self.setup, self.kinds = korrin, frect, setup, kinds
        self.numbers = numbers or dict(x=5, y=5, w=3, h=3)

    def setup_for(self, kind):
        types = KINDS[kind]
        values = {name: repr(types[name](value)) for name, value in self.numbers.items()}
        return self.setup.format(**values)


SQUARE = "r = R(0.0, 0.0, 10.0, 10.0); "
HOIST = "hit = r.collide_rect if hasattr(r, 'collide_rect') else r.colliderect"
OPERATIONS = {
    "Rect(x, y, w, h)": Op("R(a, b, c, d)", "R(a, b, c, d)", "a = {x}; b = {y}; c = {w}; d = {h}"),
    "Rect(4-tuple)": Op("R(t)", "R(t)", "t = ({x}, {y}, {w}, {h})"),
    "Rect(position, size)": Op("R(p, s)", "R(p, s)", "p = ({x}, {y}); s = ({w}, {h})"),
    "collide_point tuple inside": Op("r.collide_point(p)", "r.collidepoint(p)", SQUARE + "p = ({x}, {y})"),
    "collide_point tuple outside": Op(
        "r.collide_point(p)", "r.collidepoint(p)", SQUARE + "p = ({x}, {y})", numbers=dict(x=50, y=5)
    ),
    "collide_point list": Op("r.collide_point(p)", "r.collidepoint(p)", SQUARE + "p = [{x}, {y}]"),
    "collide_point Vector2": Op("r.collide_point(p)", "r.collidepoint(p)", SQUARE + "p = V({x}, {y})", NO_NUMBERS),
    "collide_point_tuple": Op("r.collide_point_tuple(p)", "r.collidepoint(p)", SQUARE + "p = ({x}, {y})"),
    "collide_point_list": Op("r.collide_point_list(p)", "r.collidepoint(p)", SQUARE + "p = [{x}, {y}]"),
    "collide_rect Rect": Op("r.collide_rect(o)", "r.colliderect(o)", SQUARE + "o = R(5.0, 5.0, 10.0, 10.0)", NO_NUMBERS),
    "collide_rect 4-tuple": Op("r.collide_rect(o)", "r.colliderect(o)", SQUARE + "o = ({x}, {y}, {w}, {h})"),
    "collide_rect list": Op("r.collide_rect(o)", "r.colliderect(o)", SQUARE + "o = [{x}, {y}, {w}, {h}]"),
    "collide_rect_rect": Op("r.collide_rect_rect(o)", "r.colliderect(o)", SQUARE + "o = R(5.0, 5.0, 10.0, 10.0)", NO_NUMBERS),
    # Hoisted out of a loop: korrin's bound method is the interpreter's own
    # method object, whose call is not specialised as the descriptor's is.
    "collide_rect hoisted": Op("hit(o)", "hit(o)", SQUARE + "o = R(5.0, 5.0, 10.0, 10.0); " + HOIST, NO_NUMBERS),
    "collide_rect_tuple": Op("r.collide_rect_tuple(o)", "r.colliderect(o)", SQUARE + "o = ({x}, {y}, {w}, {h})"),
    "collide_rect_list": Op("r.collide_rect_list(o)", "r.colliderect(o)", SQUARE + "o = [{x}, {y}, {w}, {h}]"),
    "read x": Op("r.x", "r.x", SQUARE, NO_NUMBERS),
    "read centerx": Op("r.centerx", "r.centerx", SQUARE, NO_NUMBERS),
    "write x": Op("r.x = v", "r.x = v", SQUARE + "v = {x}", ONE_NUMBER),
    "x += 1": Op("r.x += v", "r.x += v", SQUARE + "v = {x}", ONE_NUMBER, numbers=dict(x=1)),
    "write right": Op("r.right = v", "r.right = v", SQUARE + "v = {x}", ONE_NUMBER, numbers=dict(x=640)),
    "write centerx": Op("r.centerx = v", "r.centerx = v", SQUARE + "v = {x}", ONE_NUMBER),
    "write center": Op("r.center = v", "r.center = v", SQUARE + "v = ({x}, {y})"),
    "r[2] = v": Op("r[2] = v", "r[2] = v", SQUARE + "v = {w}", ONE_NUMBER),
    "r[2]": Op("r[2]", "r[2]", SQUARE, NO_NUMBERS),
    "len": Op("len(r)", "len(r)", SQUARE, NO_NUMBERS),
    "==": Op("r == o", "r == o", SQUARE + "o = R(0.0, 0.0, 10.0, 10.0)", NO_NUMBERS),
    "repr": Op("repr(r)", "repr(r)", "r = R(10.0, 20.0, 30.0, 40.0)", NO_NUMBERS),
    "get_tuple": Op("r.get_tuple()", "tuple(r)", SQUARE, NO_NUMBERS),
}

# korrin operation -> (floor entry, largest ratio allowed), with floats.
FLOOR_TARGETS = {
    "collide_point tuple inside": ("METH_O call", 1.3),
    "collide_rect Rect": ("METH_O call", 1.3),
    "read x": ("member read", 1.15),
    "write x": ("member write", 1.15),
    "r[2]": ("generic subscript", 1.2),
}

FRECT_TARGET = 1.0
INT_TARGET = 1.15
LOOP_TARGET = 1.0
MEMORY_TARGET = 40  # bytes per Rect
NATIVE_TARGET = 1.5  # a call through the table against a plain function


def implementations():
    impls = {"korrin": {"R": Rect, "V": Vector2}}
    if pygame is not None:
        impls["FRect"] = {"R": pygame.FRect, "V": pygame.Vector2}
    return impls


def call_cost_module():
    """Builds a module with an empty method of korrin's own function type
    beside an empty METH_O method descriptor; None when it cannot be built
    here (no source tree or no compiler)."""
    import importlib
    import shutil
    import subprocess
    import sysconfig
    import tempfile

    runtime = SOURCE / "src" / "korrin" / "runtime"
    if not runtime.is_dir() or not shutil.which("g++"):
        return None
    folder = tempfile.mkdtemp(prefix="korrin-call-cost-")
    target = pathlib.Path(folder) / ("call_cost" + sysconfig.get_config_var("EXT_SUFFIX"))
    subprocess.run(
        ["g++", "-std=c++20", "-O3", "-shared", "-fPIC", "-fvisibility=hidden", "-fno-exceptions",
         "-fno-rtti", "-fno-strict-aliasing", "-I" + sysconfig.get_paths()["include"],
         "-I" + str(SOURCE / "src"), "-I" + str(SOURCE / "include"),
         str(HERE / "native" / "call_cost.cpp"), *map(str, sorted(runtime.glob("*.cpp"))), "-o", str(target)],
        check=True,
    )
    sys.path.insert(0, folder)
    try:
        return importlib.import_module("call_cost")
    finally:
        sys.path.remove(folder)


def build_timers():
    timers = {}
    for name, (stmt, setup) in FLOOR.items():
        timers[("floor", name, "")] = timeit.Timer(stmt, setup)
    probe = call_cost_module()
    if probe is not None:
        names = {"Probe": probe.Probe}
        timers[("call", "empty METH_O descriptor", "")] = timeit.Timer("p.descriptor(v)", "p = Probe(); v = 1.0", globals=names)
        timers[("call", "empty korrin function", "")] = timeit.Timer("p.function(v)", "p = Probe(); v = 1.0", globals=names)
    for impl, names in implementations().items():
        for name, op in OPERATIONS.items():
            stmt = op.korrin if impl == "korrin" else op.frect
            for kind in op.kinds:
                timers[(impl, name, kind)] = timeit.Timer(stmt, op.setup_for(kind), globals=dict(names))
    return timers


def loop_count(timer, target_seconds, number=1000):
    """How many runs of `timer` take about `target_seconds`, tried from
    `number` up."""
    while True:
        elapsed = timer.timeit(number)
        if elapsed >= target_seconds / 4:
            return max(1, int(number * target_seconds / elapsed))
        number *= 4


def measure(rounds, target_seconds):
    timers = build_timers()
    counts = {key: loop_count(timer, target_seconds) for key, timer in timers.items()}
    samples = {key: [] for key in timers}
    for _ in range(rounds):
        gc.collect()
        for key, timer in timers.items():
            samples[key].append(timer.timeit(counts[key]) / counts[key] * 1e9)
    return samples


def paired_ratio(samples, a, b):
    return statistics.median(x / y for x, y in zip(samples[a], samples[b]))


# -- A frame of a small game --------------------------------------------------

FRAME = """
def frame(sprites, steps, walls, mouse):
    hits = 0
    for sprite, (dx, dy) in zip(sprites, steps):
        sprite.x += dx
        sprite.y += dy
        for wall in walls:
            if sprite.{collide_rect}(wall):
                hits += 1
        if sprite.{collide_point}(mouse):
            hits += 1
    return hits
"""


def game(R, number, collide_rect, collide_point):
    """400 sprites that move a step, each tested against 40 walls and
    against the mouse point; every number given as `number` (int or float)."""
    namespace = {}
    exec(FRAME.format(collide_rect=collide_rect, collide_point=collide_point), namespace)
    frame = namespace["frame"]
    walls = [R(number(40 * (i % 8)), number(48 * (i // 8)), number(32), number(16)) for i in range(40)]
    sprites = [R(number((37 * i) % 320), number((53 * i) % 240), number(16), number(16)) for i in range(400)]
    steps = [(number(i % 3 - 1), number(i % 5 - 2)) for i in range(400)]
    mouse = (number(160), number(120))
    return lambda: frame(sprites, steps, walls, mouse)


def frame_loop(rounds, frames):
    if pygame is None:
        return None
    games = {}
    for kind, number in (("int", int), ("float", float)):
        games[("korrin", kind)] = game(Rect, number, "collide_rect", "collide_point")
        games[("FRect", kind)] = game(pygame.FRect, number, "colliderect", "collidepoint")
    times = {key: [] for key in games}
    for _ in range(rounds):
        gc.collect()
        for key, run in games.items():  # interleaved: korrin, FRect, korrin, FRect
            times[key].append(timeit.timeit(run, number=frames) / frames * 1e6)
    return times


# -- Memory and native callers ------------------------------------------------


def bytes_per_rect(count=1_000_000):
    gc.collect()
    tracemalloc.start()
    before = tracemalloc.take_snapshot()
    rects = [Rect(1.0, 2.0, 3.0, 4.0) for _ in range(count)]
    after = tracemalloc.take_snapshot()
    tracemalloc.stop()
    list_bytes = sys.getsizeof(rects)
    total = sum(stat.size_diff for stat in after.compare_to(before, "filename"))
    return (total - list_bytes) / count


def native_table(min_time=0.2):
    """ns per call through Rect's native table and of the plain functions,
    from a consumer module timed with Google Benchmark; None when it cannot
    be built (no libbenchmark-dev)."""
    import importlib
    import shutil
    import subprocess
    import sysconfig
    import tempfile

    here = HERE / "native"
    if not pathlib.Path("/usr/include/benchmark/benchmark.h").exists() or not shutil.which("g++"):
        return None
    with tempfile.TemporaryDirectory() as folder:
        target = pathlib.Path(folder) / ("rect_table_bench" + sysconfig.get_config_var("EXT_SUFFIX"))
        subprocess.run(
            ["g++", "-std=c++20", "-O2", "-shared", "-fPIC", "-I" + sysconfig.get_paths()["include"],
             str(here / "rect_table_bench.cpp"), str(here / "plain.cpp"), "-o", str(target),
             "-lbenchmark", "-lpthread"],
            check=True,
        )
        sys.path.insert(0, folder)
        try:
            module = importlib.import_module("rect_table_bench")
        finally:
            sys.path.remove(folder)
        out = pathlib.Path(folder) / "native.json"
        module.run(Rect(0.0, 0.0, 10.0, 10.0), Rect(5.0, 5.0, 10.0, 10.0), Vector2(5.0, 5.0),
                   str(out), min_time)
        data = json.loads(out.read_text())
    medians = {}
    for entry in data["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            medians[entry["run_name"]] = entry["cpu_time"]
    return medians


# -- Report -------------------------------------------------------------------


def summarise(samples):
    """The run's figures: the floor, the call price, and each operation's
    time with its ratios against FRect, against floats and against the
    floor; and the worst of each ratio as a share of its target."""
    median = {key: statistics.median(values) for key, values in samples.items()}
    floor = {name: median[("floor", name, "")] for name in FLOOR}
    call = None
    if ("call", "empty korrin function", "") in median:
        descriptor = median[("call", "empty METH_O descriptor", "")]
        function = median[("call", "empty korrin function", "")]
        call = {"descriptor": descriptor, "function": function, "difference": function - descriptor}
    worst = {"frect": 0.0, "int": 0.0, "floor": 0.0}
    results = {}
    for name, op in OPERATIONS.items():
        for kind in op.kinds:
            key = ("korrin", name, kind)
            entry = {"korrin": median[key]}
            if pygame is not None:
                ratio = paired_ratio(samples, key, ("FRect", name, kind))
                worst["frect"] = max(worst["frect"], ratio / FRECT_TARGET)
                entry.update(FRect=median[("FRect", name, kind)], vs_frect=ratio)
            if kind != "float":
                ratio = paired_ratio(samples, key, ("korrin", name, "float"))
                worst["int"] = max(worst["int"], ratio / INT_TARGET)
                entry["vs_float"] = ratio
                if pygame is not None:
                    entry["FRect_vs_float"] = paired_ratio(samples, ("FRect", name, kind), ("FRect", name, "float"))
            if kind == "float" and name in FLOOR_TARGETS:
                floor_name, target = FLOOR_TARGETS[name]
                ratio = paired_ratio(samples, key, ("floor", floor_name, ""))
                worst["floor"] = max(worst["floor"], ratio / target)
                entry["vs_floor"] = ratio
            results[f"{name} [{kind}]"] = entry
    return floor, call, results, worst


def summarise_loop(times):
    if times is None:
        return None
    frames = {}
    for kind in ("int", "float"):
        korrin, frect = times[("korrin", kind)], times[("FRect", kind)]
        frames[kind] = {"korrin": statistics.median(korrin), "FRect": statistics.median(frect),
                        "ratio": statistics.median(a / b for a, b in zip(korrin, frect))}
    return frames


def instruction_counts():
    """Callgrind's counts of every operation, korrin's and FRect's; None
    without valgrind."""
    import shutil

    if shutil.which("valgrind") is None or not pathlib.Path("/usr/include/valgrind/callgrind.h").exists():
        return None
    import callgrind_rect

    ops = [(name, kind) for name, op in OPERATIONS.items() for kind in op.kinds if kind in ("float", "int")]
    counts = {"korrin": callgrind_rect.count(ops, frect=False)}
    if pygame is not None:
        counts["FRect"] = callgrind_rect.count(ops, frect=True)
    return {impl: {f"{name}/{kind}": {"total": total, "module": module}
                   for (name, kind), (total, module) in found.items()}
            for impl, found in counts.items()}


def machine():
    cpu = "unknown CPU"
    try:
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return {"cpu": cpu, "cores": os.cpu_count(), "platform": platform.platform()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--quick", action="store_true", help="fewer, shorter rounds")
    parser.add_argument("--json", help="also write the figures to this file (bench/figures.py reads them)")
    parser.add_argument("--no-native", action="store_true", help="skip the native-caller benchmark")
    parser.add_argument("--no-instructions", action="store_true", help="skip callgrind's counts in the JSON")
    args = parser.parse_args()
    rounds, seconds = (3, 0.02) if args.quick else (args.rounds, 0.05)
    samples = measure(rounds, seconds)
    floor, call, results, worst = summarise(samples)
    loop = summarise_loop(frame_loop(rounds * 2 + 1, 3 if args.quick else 10))
    memory = bytes_per_rect()
    native = None if args.no_native else native_table(0.05 if args.quick else 0.2)
    data = {
        "python": sys.version.split()[0],
        "pygame": pygame.version.ver if pygame is not None else None,
        "machine": machine(),
        "run": {"date": datetime.date.today().isoformat(), "rounds": rounds, "seconds": seconds,
                "quick": args.quick, "affinity": sorted(os.sched_getaffinity(0))},
        "floor": floor,
        "call": call,
        "operations": results,
        "game_frame": loop,
        "bytes_per_rect": memory,
        "native": native,
        "worst": worst,
        "targets": {"frect": FRECT_TARGET, "int": INT_TARGET, "floor": FLOOR_TARGETS, "loop": LOOP_TARGET,
                    "memory": MEMORY_TARGET, "native": NATIVE_TARGET},
    }
    print(figures.report_text(data), end="")
    if args.json:
        if not args.no_instructions:
            data["instructions"] = instruction_counts()
        with open(args.json, "w") as f:
            json.dump(data, f, indent=2)
            f.write("\n")


if __name__ == "__main__":
    main()
