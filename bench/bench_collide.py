"""korrin.collide's batch calls against pygame-ce's list methods given the
same rectangles, with ints and with floats, against FRect and Rect, in one
process, each figure beside its target:

    python bench/bench_collide.py [--rounds N] [--quick] [--json FILE] [--plot FILE]

- one sprite against 40 walls: collide_list_all against collidelistall,
  collide_list against collidelist (one wall hit, the 21st), and beside
  them the interpreter's part of such a call: korrin's calls with no walls
  and a list of one int the interpreter makes itself;
- a game's frame: 400 sprites move a step, then every sprite is tested
  against the 40 walls and the mouse point, as korrin with one
  collide_pairs and one collide_point_all per frame, as korrin with
  collide_list_all per sprite, and as pygame-ce with collidelistall and
  collidepoint per sprite;
- scale: collide_pairs over 1,000, 10,000 and 100,000 seeded 16 x 16
  squares in a square field sized so that each overlaps about 2 others,
  beside pygame-ce's quadratic idiom (collidelistall of every rectangle
  against all) for each size it finishes within 10 s; plotted (matplotlib)
  into build/bench/collide-scale.png unless --plot says where.

Ratios are taken per round between runs of the same round (interleaved),
and the tables show their medians.
"""

import argparse
import gc
import json
import math
import os
import pathlib
import random
import statistics
import sys
import time
import timeit

from bench_rect import Op, loop_count, paired_ratio
from korrin.collide import collide_list, collide_list_all, collide_pairs, collide_point_all
from korrin.rect.rect import Rect

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent

try:
    os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
    import pygame
except ImportError:  # the bench extra is not installed
    pygame = None

KINDS = {"int": int, "float": float}
LIST_ALL_TARGET = 0.5
LIST_TARGET = 0.5
FRAME_PAIRS_TARGET = 0.25
FRAME_LIST_ALL_TARGET = 0.6
SCALE_TARGET = 2.0
SCALE_SIZES = (1_000, 10_000, 100_000)
PYGAME_LIMIT_S = 10.0


def opponents():
    """pygame-ce's two rectangle types, by the name the tables show."""
    return {"FRect": pygame.FRect, "Rect": pygame.Rect} if pygame is not None else {}


# -- One sprite against the walls --------------------------------------------


def walls_for(R, number, count=40):
    return [R(number(40 * (i % 8)), number(48 * (i // 8)), number(32), number(16)) for i in range(count)]


# Overlaps wall 20 alone, at (160, 96).
SPRITE = (168, 104, 16, 16)

# call -> (korrin's, pygame-ce's, target or None, walls)
LIST_CALLS = {
    "collide_list_all, 40 walls, 1 hit": ("collide_list_all(s, walls)", "s.collidelistall(walls)", LIST_ALL_TARGET, 40),
    "collide_list, hit at 21st of 40": ("collide_list(s, walls)", "s.collidelist(walls)", LIST_TARGET, 40),
    # Where the call's own price matters less: the work alone.
    "collide_list_all, 400 walls, 1 hit": ("collide_list_all(s, walls)", "s.collidelistall(walls)", None, 400),
}


# What the interpreter's part of a call costs, each against pygame-ce's call
# (the named one) over the walls: korrin's calls with no walls to read, and a
# list of one int that the interpreter makes and frees itself, as
# collide_list_all's one hit is returned.
# floor -> (statement, the call of LIST_CALLS it is set against)
FLOORS = {
    "collide_list_all, no walls": ("collide_list_all(s, empty)", "collide_list_all, 40 walls, 1 hit"),
    "[i], a list of one int": ("[i]", "collide_list_all, 40 walls, 1 hit"),
    "collide_list, no walls": ("collide_list(s, empty)", "collide_list, hit at 21st of 40"),
}


def list_timers():
    timers = {}
    for kind, number in KINDS.items():
        for name, (korrin, theirs, _, count) in LIST_CALLS.items():
            names = {"collide_list": collide_list, "collide_list_all": collide_list_all,
                     "walls": walls_for(Rect, number, count), "s": Rect(*map(number, SPRITE))}
            timers[(name, kind, "korrin")] = timeit.Timer(korrin, globals=names)
            for opponent, R in opponents().items():
                names = {"walls": walls_for(R, number, count), "s": R(*map(number, SPRITE))}
                timers[(name, kind, opponent)] = timeit.Timer(theirs, globals=names)
        for name, (statement, _) in FLOORS.items():
            names = {"collide_list": collide_list, "collide_list_all": collide_list_all, "empty": [],
                     "i": 20, "s": Rect(*map(number, SPRITE))}
            timers[(name, kind, "korrin")] = timeit.Timer(statement, globals=names)
    return timers


def measure(timers, rounds, target_seconds):
    counts = {key: loop_count(timer, target_seconds, number=10) for key, timer in timers.items()}
    samples = {key: [] for key in timers}
    for _ in range(rounds):
        gc.collect()
        for key, timer in timers.items():
            samples[key].append(timer.timeit(counts[key]) / counts[key])
    return samples


# The same calls for `make profile` (callgrind_rect.py), which counts their
# instructions: {x} in a setup becomes 5 or 5.0, so N is int or float.
WALLS_SETUP = ("from korrin.collide import collide_list, collide_list_all; N = type({x}); "
               "walls = [R(N(40 * (i % 8)), N(48 * (i // 8)), N(32), N(16)) for i in range(40)]; "
               "s = R(N(168), N(104), N(16), N(16))")
SCENE_SETUP = ("from korrin.collide import collide_pairs, collide_point_all; N = type({x}); "
               "walls = [R(N(40 * (i % 8)), N(48 * (i // 8)), N(32), N(16)) for i in range(40)]; "
               "sprites = [R(N((37 * i) % 320), N((53 * i) % 240), N(16), N(16)) for i in range(400)]; "
               "m = (N(160), N(120))")


def profile_operations():
    """The batch calls beside pygame-ce's idioms, as bench_rect's Op rows."""
    operations = {
        "collide_list_all, 40 walls": Op("collide_list_all(s, walls)", "s.collidelistall(walls)", WALLS_SETUP,
                                         ("float", "int")),
        "collide_list, 40 walls": Op("collide_list(s, walls)", "s.collidelist(walls)", WALLS_SETUP, ("float", "int")),
        "collide_pairs, 400 x 40": Op("collide_pairs(sprites, walls)", "[s.collidelistall(walls) for s in sprites]",
                                      SCENE_SETUP, ("float", "int")),
        "collide_point_all, 400": Op("collide_point_all(m, sprites)", "[s.collidepoint(m) for s in sprites]",
                                     SCENE_SETUP, ("float", "int")),
    }
    # The calls over 400 sprites cost hundreds of times more each.
    operations["collide_pairs, 400 x 40"].runs = 40
    operations["collide_point_all, 400"].runs = 200
    return operations


# -- A game's frame -----------------------------------------------------------


class Scene:
    """400 sprites that step forth and back on alternate frames (so that
    they stay among the walls, however many frames run), 40 walls and the
    mouse, every number given as `number`."""

    def __init__(self, R, number):
        self.walls = walls_for(R, number)
        self.sprites = [R(number((37 * i) % 320), number((53 * i) % 240), number(16), number(16))
                        for i in range(400)]
        forth = [(number(i % 3 - 1), number(i % 5 - 2)) for i in range(400)]
        self.steps = [forth, [(-dx, -dy) for dx, dy in forth]]
        self.mouse = (number(160), number(120))
        self.frame_index = 0

    def next_steps(self):
        self.frame_index += 1
        return self.steps[self.frame_index % 2]


def korrin_pairs_frame(scene):
    sprites, walls, mouse = scene.sprites, scene.walls, scene.mouse
    for sprite, (dx, dy) in zip(sprites, scene.next_steps()):
        sprite.x += dx
        sprite.y += dy
    return len(collide_pairs(sprites, walls)) + len(collide_point_all(mouse, sprites))


def korrin_list_all_frame(scene):
    walls, mouse, hits = scene.walls, scene.mouse, 0
    for sprite, (dx, dy) in zip(scene.sprites, scene.next_steps()):
        sprite.x += dx
        sprite.y += dy
        hits += len(collide_list_all(sprite, walls))
        if sprite.collide_point(mouse):
            hits += 1
    return hits


def pygame_frame(scene):
    walls, mouse, hits = scene.walls, scene.mouse, 0
    for sprite, (dx, dy) in zip(scene.sprites, scene.next_steps()):
        sprite.x += dx
        sprite.y += dy
        hits += len(sprite.collidelistall(walls))
        if sprite.collidepoint(mouse):
            hits += 1
    return hits


def pygame_move_ip_frame(scene):
    walls, mouse, hits = scene.walls, scene.mouse, 0
    for sprite, step in zip(scene.sprites, scene.next_steps()):
        sprite.move_ip(step)
        hits += len(sprite.collidelistall(walls))
        if sprite.collidepoint(mouse):
            hits += 1
    return hits


def move_only_frame(scene):
    for sprite, (dx, dy) in zip(scene.sprites, scene.next_steps()):
        sprite.x += dx
        sprite.y += dy


FRAMES = {
    "korrin collide_pairs": (Rect, korrin_pairs_frame),
    "korrin collide_list_all": (Rect, korrin_list_all_frame),
    "korrin moving alone": (Rect, move_only_frame),
}


def frame_timers():
    games = {}
    for kind, number in KINDS.items():
        for name, (R, frame) in FRAMES.items():
            games[(name, kind)] = (frame, Scene(R, number))
        for opponent, R in opponents().items():
            games[(f"{opponent} collidelistall", kind)] = (pygame_frame, Scene(R, number))
            games[(f"{opponent} collidelistall, move_ip", kind)] = (pygame_move_ip_frame, Scene(R, number))
    # Every frame finds what the others find, frame after frame.
    for kind in KINDS:
        counts = {name: frame(scene) for (name, k), (frame, scene) in games.items() if k == kind and "alone" not in name}
        assert len(set(counts.values())) == 1, counts
    return {key: timeit.Timer(lambda f=frame, s=scene: f(s)) for key, (frame, scene) in games.items()}


# -- Scale --------------------------------------------------------------------


def squares(R, n):
    """n seeded 16 x 16 squares placed uniformly in a square field where
    each overlaps about 2 others: 2 = n * (32 * 32) / side**2."""
    rng = random.Random(n)
    side = math.sqrt(512 * n)
    return [R(rng.uniform(0, side), rng.uniform(0, side), 16.0, 16.0) for _ in range(n)]


def pygame_pairs(rects):
    """pygame-ce's idiom: every rectangle's collidelistall against all."""
    return [(i, j) for i, r in enumerate(rects) for j in r.collidelistall(rects) if i < j]


def mean_time(call, repeat):
    """The mean time of `repeat` calls in a row, after a collection."""
    gc.collect()
    start = time.perf_counter()
    for _ in range(repeat):
        call()
    return (time.perf_counter() - start) / repeat


def scale(rounds):
    """collide_pairs at each size, in interleaved rounds: each sample the
    mean of calls over 300,000 rectangles in all, whatever the size, so
    that every size pays its share of the collector and of the machine's
    hiccups, and the growth is taken per round like every other ratio here;
    then pygame-ce's idiom once per size while it takes under 10 s."""
    scenes = {n: squares(Rect, n) for n in SCALE_SIZES}
    rows = {n: {"n": n, "pairs": len(collide_pairs(rects)), "samples": []} for n, rects in scenes.items()}
    for _ in range(rounds):
        for n, rects in scenes.items():
            rows[n]["samples"].append(mean_time(lambda: collide_pairs(rects), max(2, 300_000 // n)))
    for row in rows.values():
        row["korrin_s"] = statistics.median(row["samples"])
    pygame_estimate = 0.0
    for n in SCALE_SIZES:
        if pygame is None or pygame_estimate > PYGAME_LIMIT_S:
            break
        theirs = squares(pygame.FRect, n)
        start = time.perf_counter()
        rows[n]["pygame_pairs"] = len(pygame_pairs(theirs))
        rows[n]["pygame_s"] = time.perf_counter() - start
        # The next size is ten times larger: a hundred times the work.
        pygame_estimate = rows[n]["pygame_s"] * 100
    return rows


def plot(rows, path):
    try:
        import matplotlib
    except ImportError:
        print("\n(no plot: matplotlib is not installed)")
        return None
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    sizes = [row["n"] for row in rows.values()]
    figure, axes = plt.subplots(figsize=(6.4, 4.2), dpi=100)
    axes.loglog(sizes, [row["korrin_s"] for row in rows.values()], "o-", label="korrin collide_pairs(rects)")
    theirs = [(row["n"], row["pygame_s"]) for row in rows.values() if "pygame_s" in row]
    if theirs:
        axes.loglog(*zip(*theirs), "s--", label="pygame-ce FRect.collidelistall per rectangle")
    axes.set_xlabel("rectangles (16 x 16, about 2 overlaps each)")
    axes.set_ylabel("seconds per call")
    axes.set_title("Every overlapping pair")
    axes.grid(True, which="both", alpha=0.3)
    axes.legend()
    figure.text(0.01, 0.01, f"Python {sys.version.split()[0]}, {machine()}", fontsize=7, alpha=0.7)
    figure.tight_layout()
    path.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(path)
    plt.close(figure)
    return path


def machine():
    try:
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


# -- Report -------------------------------------------------------------------


def mark(value, target):
    return "meets" if value <= target else "MISSES"


def report_lists(samples):
    print("one sprite against the walls (ns/call; ratios are medians of per-round ratios)")
    print(f"  {'call':<36}{'args':<7}{'korrin':>8}" + "".join(f"{o:>9}{'/' + o:>9}" for o in opponents()))
    worst = {}
    for name, (_, _, target, _) in LIST_CALLS.items():
        for kind in KINDS:
            key = (name, kind, "korrin")
            row = f"  {name if kind == 'int' else '':<36}{kind:<7}{statistics.median(samples[key]) * 1e9:8.1f}"
            for opponent in opponents():
                theirs = (name, kind, opponent)
                r = paired_ratio(samples, key, theirs)
                worst[name] = max(worst.get(name, 0.0), r)
                row += f"{statistics.median(samples[theirs]) * 1e9:9.1f}{r:9.2f}"
            print(row)
        if name in worst and target is not None:
            print(f"  {'':<36}worst {worst[name]:.2f}, target {target:.2f}: {mark(worst[name], target)}")
    return worst


def report_floors(samples):
    """The floors' ratios, the range over ints and floats and over FRect
    and Rect."""
    if not opponents():
        return {}
    print("  the interpreter's part, against pygame-ce's call:")
    ranges = {}
    for name, (_, call) in FLOORS.items():
        ratios = [paired_ratio(samples, (name, kind, "korrin"), (call, kind, opponent))
                  for kind in KINDS for opponent in opponents()]
        ranges[name] = (min(ratios), max(ratios))
        print(f"    {name:<34}{statistics.median(samples[(name, 'float', 'korrin')]) * 1e9:8.1f} ns"
              f"  {min(ratios):.2f}-{max(ratios):.2f} of {LIST_CALLS[call][1]}, 40 walls")
    return ranges


def report_frames(samples):
    print("\na game's frame: 400 sprites move, each tested against 40 walls and the mouse (us/frame)")
    medians = {key: statistics.median(values) * 1e6 for key, values in samples.items()}
    worst = {}
    for kind in KINDS:
        print(f"  built from {kind}s")
        for (name, k), value in medians.items():
            if k == kind:
                print(f"    {name:<40}{value:9.1f}")
        for opponent in opponents():
            base = (f"{opponent} collidelistall", kind)
            for ours, target in (("korrin collide_pairs", FRAME_PAIRS_TARGET),
                                 ("korrin collide_list_all", FRAME_LIST_ALL_TARGET)):
                r = paired_ratio(samples, (ours, kind), base)
                worst[ours] = max(worst.get(ours, 0.0), r)
                fast = paired_ratio(samples, (ours, kind), (f"{opponent} collidelistall, move_ip", kind))
                moving = paired_ratio(samples, ("korrin moving alone", kind), base)
                print(f"    {ours} / {opponent}: {r:5.2f} (target {target:.2f}: {mark(r, target)}); "
                      f"against {opponent} with move_ip {fast:.2f}; moving alone takes {moving:.2f} of {opponent}'s frame")
    return worst


def report_scale(rows):
    print("\nscale: collide_pairs over seeded 16 x 16 squares, about 2 overlaps each")
    print(f"  {'rectangles':>10}{'pairs':>9}{'korrin ms':>11}{'ns/rect':>9}{'pygame-ce s':>13}{'korrin/pygame':>15}")
    for row in rows.values():
        line = f"  {row['n']:>10,}{row['pairs']:>9,}{row['korrin_s'] * 1e3:11.2f}{row['korrin_s'] / row['n'] * 1e9:9.0f}"
        if "pygame_s" in row:
            line += f"{row['pygame_s']:13.2f}{row['korrin_s'] / row['pygame_s']:15.4f}"
        else:
            line += f"{'(over 10 s)':>13}"
        print(line)
    first, last = rows[SCALE_SIZES[0]], rows[SCALE_SIZES[-1]]
    growth = statistics.median(
        (big / last["n"]) / (small / first["n"]) for small, big in zip(first["samples"], last["samples"])
    )
    print(f"  time per rectangle, {SCALE_SIZES[-1]:,} against {SCALE_SIZES[0]:,}: {growth:.2f}, "
          f"target {SCALE_TARGET:.2f}: {mark(growth, SCALE_TARGET)}")
    return growth


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--quick", action="store_true", help="fewer, shorter rounds")
    parser.add_argument("--json", help="also write the figures to this file, as NAME.collide.json")
    parser.add_argument("--plot", type=pathlib.Path, default=SOURCE / "build" / "bench" / "collide-scale.png")
    parser.add_argument("--no-native", action="store_true", help=argparse.SUPPRESS)  # bench_rect's
    args = parser.parse_args()
    if pygame is None:
        print("pygame-ce is not installed (the bench extra): korrin's figures alone")
    rounds, seconds = (3, 0.02) if args.quick else (args.rounds, 0.05)
    print(f"Python {sys.version.split()[0]}, pygame-ce {pygame.version.ver if pygame else 'not installed'}, "
          f"{machine()}\n")

    samples = measure(list_timers(), rounds, seconds)
    lists = report_lists(samples)
    floors = report_floors(samples)
    frames = report_frames(measure(frame_timers(), rounds * 2 + 1, seconds * 4))
    rows = scale(2 if args.quick else 7)
    growth = report_scale(rows)
    drawn = plot(rows, args.plot)
    if drawn is not None:
        print(f"\nplot: {drawn}")
    if args.json:
        path = pathlib.Path(args.json)
        path = path.with_name(path.stem + ".collide" + path.suffix)
        scale_rows = [{k: v for k, v in row.items() if k != "samples"} for row in rows.values()]
        path.write_text(json.dumps({"python": sys.version.split()[0], "lists": lists, "floors": floors, "frames": frames,
                                    "scale": scale_rows, "growth": growth}, indent=2))


if __name__ == "__main__":
    main()
