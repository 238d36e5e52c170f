"""Rect's hot paths side by side with pygame-ce's FRect and Rect and with the
cheapest calls the interpreter makes, all in one process so that the ratios
hold on a noisy machine.

    python bench/bench_rect.py [--rounds N] [--quick] [--json FILE]

Each round times every operation once (timeit, a fixed loop count chosen at
the start); a ratio is taken per round between operations of the same
round, and the table shows medians over the rounds.
"""

import argparse
import gc
import json
import statistics
import sys
import timeit
import tracemalloc

from korrin.rect.rect import Rect
from korrin.vector2.vector2 import Vector2

try:
    import os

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
    "type call, 2 args": ("complex(x, y)", "x = 1.0; y = 2.0"),
    "type call, 3 args": ("range(x, y, z)", "x = 1; y = 20; z = 3"),
    "repr of complex": ("repr(c)", "c = 10.0 + 30.0j"),
}

# Operation: (statement for korrin, statement for pygame, setup shared by all).
# Points are off the edges, where the inclusion rules of the libraries differ.
OPERATIONS = {
    "construct from 4 numbers": ("R(a, b, c, d)", "R(a, b, c, d)", "a = 1.0; b = 2.0; c = 30.0; d = 40.0"),
    "construct from 4-tuple": ("R(t)", "R(t)", "t = (1.0, 2.0, 30.0, 40.0)"),
    "collide_point tuple inside": ("r.collide_point(p)", "r.collidepoint(p)", "r = R(0.0, 0.0, 10.0, 10.0); p = (5.0, 5.0)"),
    "collide_point tuple outside": ("r.collide_point(p)", "r.collidepoint(p)", "r = R(0.0, 0.0, 10.0, 10.0); p = (50.0, 5.0)"),
    "collide_point Vector2": ("r.collide_point(p)", "r.collidepoint(p)", "r = R(0.0, 0.0, 10.0, 10.0); p = V(5.0, 5.0)"),
    "collide_point_tuple": ("r.collide_point_tuple(p)", "r.collidepoint(p)", "r = R(0.0, 0.0, 10.0, 10.0); p = (5.0, 5.0)"),
    "collide_rect Rect": ("r.collide_rect(o)", "r.colliderect(o)", "r = R(0.0, 0.0, 10.0, 10.0); o = R(5.0, 5.0, 10.0, 10.0)"),
    "collide_rect 4-tuple": ("r.collide_rect(o)", "r.colliderect(o)", "r = R(0.0, 0.0, 10.0, 10.0); o = (5.0, 5.0, 10.0, 10.0)"),
    "collide_rect_rect": ("r.collide_rect_rect(o)", "r.colliderect(o)", "r = R(0.0, 0.0, 10.0, 10.0); o = R(5.0, 5.0, 10.0, 10.0)"),
    "read x": ("r.x", "r.x", "r = R(1.0, 2.0, 3.0, 4.0)"),
    "read centerx": ("r.centerx", "r.centerx", "r = R(1.0, 2.0, 3.0, 4.0)"),
    "write x": ("r.x = v", "r.x = v", "r = R(1.0, 2.0, 3.0, 4.0); v = 7.5"),
    "write right": ("r.right = v", "r.right = v", "r = R(1.0, 2.0, 3.0, 4.0); v = 7.5"),
    "r[2]": ("r[2]", "r[2]", "r = R(1.0, 2.0, 3.0, 4.0)"),
    "len": ("len(r)", "len(r)", "r = R(1.0, 2.0, 3.0, 4.0)"),
    "==": ("r == o", "r == o", "r = R(1.0, 2.0, 3.0, 4.0); o = R(1.0, 2.0, 3.0, 4.0)"),
    "repr": ("repr(r)", "repr(r)", "r = R(10.0, 20.0, 30.0, 40.0)"),
    "get_tuple": ("r.get_tuple()", "tuple(r)", "r = R(1.0, 2.0, 3.0, 4.0)"),
}

COLLISION_AND_CONSTRUCTION = {name for name in OPERATIONS if name.startswith(("collide", "construct"))}

# korrin operation -> (floor entry, largest ratio allowed)
FLOOR_TARGETS = {
    "collide_point tuple inside": ("METH_O call", 1.3),
    "collide_rect Rect": ("METH_O call", 1.3),
    "read x": ("member read", 1.15),
    "write x": ("member write", 1.15),
    "r[2]": ("generic subscript", 1.2),
    "repr": ("repr of complex", 1.0),
}


def implementations():
    impls = {"korrin": {"R": Rect, "V": Vector2}}
    if pygame is not None:
        impls["FRect"] = {"R": pygame.FRect, "V": pygame.Vector2}
        impls["pg.Rect"] = {"R": pygame.Rect, "V": pygame.Vector2}
    return impls


def build_timers():
    timers = {}
    for name, (stmt, setup) in FLOOR.items():
        timers[("floor", name)] = timeit.Timer(stmt, setup)
    for impl, names in implementations().items():
        for op, (korrin_stmt, pygame_stmt, setup) in OPERATIONS.items():
            stmt = korrin_stmt if impl == "korrin" else pygame_stmt
            if impl == "pg.Rect" and op.startswith("construct"):
                setup_i = setup.replace(".0", "")
            else:
                setup_i = setup
            timers[(impl, op)] = timeit.Timer(stmt, setup_i, globals=dict(names))
    return timers


def loop_count(timer, target_seconds):
    number = 1000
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
    import pathlib
    import shutil
    import subprocess
    import sysconfig
    import tempfile

    here = pathlib.Path(__file__).resolve().parent / "native"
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


def report(samples, out=sys.stdout):
    impls = [impl for impl in ("korrin", "FRect", "pg.Rect") if ("korrin" == impl or pygame is not None)]
    median = {key: statistics.median(values) for key, values in samples.items()}
    print(f"Python {sys.version.split()[0]}, pygame-ce {pygame.version.ver if pygame else 'not installed'}", file=out)
    print("\nfloor (ns/op)", file=out)
    for name in FLOOR:
        print(f"  {name:<24} {median[('floor', name)]:8.1f}", file=out)
    header = f"\n{'operation':<28}" + "".join(f"{impl:>10}" for impl in impls)
    if pygame is not None:
        header += f"{'/FRect':>9}{'target':>8}"
    header += f"{'/floor':>9}{'target':>8}"
    print(header + "   (ns/op; ratios are medians of per-round ratios)", file=out)
    worst_frect = worst_floor = 0.0
    results = {}
    for op in OPERATIONS:
        row = f"{op:<28}" + "".join(f"{median[(impl, op)]:10.1f}" for impl in impls)
        entry = {impl: median[(impl, op)] for impl in impls}
        if pygame is not None:
            ratio = paired_ratio(samples, ("korrin", op), ("FRect", op))
            target = 0.8 if op in COLLISION_AND_CONSTRUCTION else 1.0
            worst_frect = max(worst_frect, ratio / target)
            row += f"{ratio:9.2f}{target:8.2f}"
            entry["vs_frect"] = ratio
        else:
            row += " " * 17
        if op in FLOOR_TARGETS:
            floor, target = FLOOR_TARGETS[op]
            ratio = paired_ratio(samples, ("korrin", op), ("floor", floor))
            worst_floor = max(worst_floor, ratio / target)
            row += f"{ratio:9.2f}{target:8.2f}"
            entry["vs_floor"] = ratio
        print(row, file=out)
        results[op] = entry
    return results, worst_frect, worst_floor


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--quick", action="store_true", help="fewer, shorter rounds")
    parser.add_argument("--json", help="also write the figures to this file")
    parser.add_argument("--no-native", action="store_true", help="skip the native-caller benchmark")
    args = parser.parse_args()
    rounds, seconds = (3, 0.02) if args.quick else (args.rounds, 0.05)
    samples = measure(rounds, seconds)
    results, worst_frect, worst_floor = report(samples)
    memory = bytes_per_rect()
    print(f"\nmemory: {memory:.1f} bytes per Rect (target 40)")
    native = None if args.no_native else native_table(0.05 if args.quick else 0.2)
    native_ratio = None
    if native:
        print("\nnative callers (ns/call, Google Benchmark medians)")
        for name, value in native.items():
            print(f"  {name:<30} {value:6.2f}")
        native_ratio = native["table collide_rect_rect"] / native["plain collide_rect_rect"]
        print(f"  table/plain collide_rect_rect  {native_ratio:6.2f}  target 1.50")
    parts = []
    if pygame is not None:
        parts.append(f"against FRect {worst_frect:.2f} of target")
    parts.append(f"against the floor {worst_floor:.2f} of target")
    parts.append(f"memory {memory / 40:.2f} of target")
    if native_ratio is not None:
        parts.append(f"native {native_ratio / 1.5:.2f} of target")
    print("worst ratio: " + ", ".join(parts) + " (1.00 or less meets every target)")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"operations": results, "bytes_per_rect": memory, "native": native,
                       "worst_vs_frect": worst_frect, "worst_vs_floor": worst_floor}, f, indent=2)


if __name__ == "__main__":
    main()
