"""The benchmark's figures in README.md and docs/developing.md, written
from what `bench_rect.py --json` saved in bench/results/, never by hand.

    python bench/figures.py           # rewrite the pages' figures from bench/results/
    python bench/figures.py --check   # fail where a page differs from what the results give

A page marks each part written here with a line `<!-- figures: NAME -->`
before it and `<!-- /figures -->` after. python-3.12.json gives the
figures of the interpreter the package is built for, python-3.11.json and
python-3.13.json the other interpreters' table. The benchmark's own report
is written here too, so the page shows what the run printed.
"""

import argparse
import json
import pathlib
import re
import sys
import textwrap

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent
RESULTS = HERE / "results"
MAIN = "python-3.12.json"
OTHERS = ("python-3.11.json", "python-3.13.json")
PAGES = ("README.md", "docs/developing.md")
REGION = re.compile(r"(<!-- figures: (?P<name>[\w-]+) -->\n)(?P<body>.*?)(<!-- /figures -->)", re.S)


# -- The benchmark's report ---------------------------------------------------


def split_key(key):
    """("collide_rect Rect", "float") from "collide_rect Rect [float]"."""
    name, kind = key.rsplit(" [", 1)
    return name, kind[:-1]


def kinds_of(data):
    kinds = {}
    for key in data["operations"]:
        name, kind = split_key(key)
        kinds.setdefault(name, []).append(kind)
    return kinds


def report_text(data, parts=("floor", "operations", "targets", "game", "memory", "native", "worst")):
    """The report `bench_rect.py` prints, from its saved figures."""
    lines = [f"Python {data['python']}, pygame-ce {data['pygame'] or 'not installed'}"]
    frect = data["pygame"] is not None
    if "floor" in parts:
        lines += ["", "floor (ns/op)"]
        lines += [f"  {name:<28} {value:8.1f}" for name, value in data["floor"].items()]
        call = data["call"]
        if call is not None:
            lines.append(f"  {'empty METH_O descriptor':<28} {call['descriptor']:8.1f}")
            lines.append(f"  {'empty korrin function':<28} {call['function']:8.1f}   (+{call['difference']:.1f} ns: "
                         "the interpreter's price for a method object it does not specialise)")
    if "operations" in parts:
        header = f"{'operation':<28}{'args':<11}{'korrin':>8}"
        header += f"{'FRect':>8}{'/FRect':>8}" if frect else ""
        lines += ["", header + f"{'int/float':>11}{'/floor':>8}   (ns/op; ratios are medians of per-round ratios)"]
        seen = set()
        for key, entry in data["operations"].items():
            name, kind = split_key(key)
            row = f"{name if name not in seen else '':<28}{kind:<11}{entry['korrin']:8.1f}"
            seen.add(name)
            if frect:
                row += f"{entry['FRect']:8.1f}{entry['vs_frect']:8.2f}"
            row += f"{entry['vs_float']:11.2f}" if "vs_float" in entry else " " * 11
            if "vs_floor" in entry:
                row += f"{entry['vs_floor']:8.2f}"
            lines.append(row)
    targets = data["targets"]
    if "targets" in parts:
        floors = ", ".join(f"{name} {target:.2f}" for name, (_, target) in targets["floor"].items())
        lines += ["", f"targets: /FRect {targets['frect']:.2f}, int/float {targets['int']:.2f} "
                      f"(every kind against floats), /floor {floors}"]
    if "game" in parts and data["game_frame"]:
        lines += ["", "game frame: 400 sprites move, each tested against 40 walls and the mouse (us/frame)"]
        for kind, frame in data["game_frame"].items():
            lines.append(f"  built from {kind + 's':<8} korrin {frame['korrin']:8.1f}   FRect {frame['FRect']:8.1f}"
                         f"   korrin/FRect {frame['ratio']:5.2f}  target {targets['loop']:.2f}")
    if "memory" in parts:
        lines += ["", f"memory: {data['bytes_per_rect']:.1f} bytes per Rect (target {targets['memory']})"]
    native = data["native"]
    if native:
        table_ratio = native["table collide_rect_rect"] / native["plain collide_rect_rect"]
    if "native" in parts and native:
        lines += ["", "native callers (ns/call, Google Benchmark medians)"]
        lines += [f"  {name:<30} {value:6.2f}" for name, value in native.items()]
        lines.append(f"  table/plain collide_rect_rect  {table_ratio:6.2f}  target {targets['native']:.2f}")
    if "worst" in parts:
        worst = data["worst"]
        shares = [f"against FRect {worst['frect']:.2f}"] if frect else []
        shares += [f"int against float {worst['int']:.2f}", f"against the floor {worst['floor']:.2f}"]
        if data["game_frame"]:
            frames = max(frame["ratio"] for frame in data["game_frame"].values())
            shares.append(f"game frame {frames / targets['loop']:.2f}")
        shares.append(f"memory {data['bytes_per_rect'] / targets['memory']:.2f}")
        if native:
            shares.append(f"native {table_ratio / targets['native']:.2f}")
        lines += ["", "worst, as a share of its target: " + ", ".join(shares) + " (1.00 or less meets it)"]
    return "\n".join(line.rstrip() for line in lines) + "\n"


# -- The pages' parts ---------------------------------------------------------

# (what the row shows, the benchmark's operation, the kinds shown)
README_ROWS = [
    ("`Rect(x, y, w, h)`", "Rect(x, y, w, h)", ("float", "int")),
    ("`r.collide_point((x, y))`", "collide_point tuple inside", ("float", "int")),
    ("`r.collide_point_tuple((x, y))`", "collide_point_tuple", ("int",)),
    ("`r.collide_rect(other_rect)`", "collide_rect Rect", ("float",)),
    ("`r.collide_rect((x, y, w, h))`", "collide_rect 4-tuple", ("int",)),
    ("`r.collide_rect_rect(other_rect)`", "collide_rect_rect", ("float",)),
    ("`r.x = v`", "write x", ("int",)),
    ("`r.right = v`", "write right", ("int",)),
    ("`r.center = (x, y)`", "write center", ("int",)),
    ("`r.x`", "read x", ("float",)),
    ("`repr(r)`", "repr", ("float",)),
]

INTERPRETER_ROWS = [
    ("`Rect(x, y, w, h)`", "Rect(x, y, w, h)", ("float", "int")),
    ("`r.collide_point((x, y))`", "collide_point tuple inside", ("float", "int")),
    ("`r.collide_point_tuple((x, y))`", "collide_point_tuple", ("float", "int")),
    ("`r.collide_rect(other_rect)`", "collide_rect Rect", ("float",)),
    ("`r.collide_rect((x, y, w, h))`", "collide_rect 4-tuple", ("float", "int")),
    ("`r.collide_rect_rect(other_rect)`", "collide_rect_rect", ("float",)),
    ("`r.x = v`", "write x", ("float", "int")),
    ("`r.right = v`", "write right", ("float", "int")),
    ("`r.center = (x, y)`", "write center", ("float", "int")),
    ("`r.x`", "read x", ("float",)),
]

FRAME = "a game's frame: 400 sprites move, each tested against 40 walls and the mouse"


def ratio(value):
    return "" if value is None else f"{value:.2f}"


def args_shown(data, name, kind):
    """An operation that takes no numbers shows no kind."""
    return kind if len(kinds_of(data)[name]) > 1 or kind != "float" else ""


def machine(data):
    run = data["run"]
    cores = run["affinity"]
    pinned = f"pinned to core {cores[0]} with `taskset`" if len(cores) == 1 else f"on {len(cores)} cores, unpinned"
    length = "the short run (`--quick`)" if run["quick"] else f"{run['rounds']} rounds"
    return (f"on {run['date']}, on an {data['machine']['cpu']} with {data['machine']['cores']} cores shared "
            f"with other builds, {pinned}, {length}")


def prose(text):
    """A paragraph, wrapped as the pages are."""
    return textwrap.wrap(text, width=76, break_long_words=False, break_on_hyphens=False)


def int_range(data):
    """The spread of int and mixed arguments against floats, `x += 1`
    (whose addition is the interpreter's) aside."""
    values = [entry["vs_float"] for key, entry in data["operations"].items()
              if "vs_float" in entry and not key.startswith("x += 1 ")]
    return min(values), max(values)


def instructions(data, impl, name="collide_rect Rect", kind="float"):
    counts = data.get("instructions") or {}
    entry = counts.get(impl, {}).get(f"{name}/{kind}")
    return None if entry is None else round(entry["module"])


def readme_table(main, others):
    out = prose("`make bench` races every operation against pygame-ce's `FRect` given the same arguments, "
                "with ints, with floats and mixed, in one process, and prints the ratios (medians of "
                f"per-round ratios). A run on Python {main['python']} with pygame-ce {main['pygame']}, "
                f"{machine(main)} (ns per operation; the full table, with 3.11 and 3.13, is in "
                "[docs/developing.md](docs/developing.md)):")
    out += ["",
            "| operation | args | korrin | FRect | korrin/FRect | int/float |",
            "|---|---|---:|---:|---:|---:|"]
    for label, name, kinds in README_ROWS:
        for i, kind in enumerate(kinds):
            entry = main["operations"][f"{name} [{kind}]"]
            out.append(f"| {label if i == 0 else ''} | {args_shown(main, name, kind)} | {entry['korrin']:.1f} | "
                       f"{entry['FRect']:.1f} | {entry['vs_frect']:.2f} | {ratio(entry.get('vs_float'))} |")
    for i, kind in enumerate(("int", "float")):
        frame = main["game_frame"][kind]
        out.append(f"| {FRAME if i == 0 else ''} | {kind} | {frame['korrin']:.0f} µs | {frame['FRect']:.0f} µs | "
                   f"{frame['ratio']:.2f} | |")
    return out


def readme_call(main, others):
    low, high = int_range(main)
    return prose(
        f"Ints cost what floats cost: {low:.2f} to {high:.2f} times as much in this run, on every operation "
        "but `x += 1`, whose addition is the interpreter's. Where korrin is not ahead, the price is the "
        "interpreter's: it specialises calls of method descriptors such as `FRect.colliderect` and not of "
        f"the function objects `Rect`'s methods are, about {main['call']['difference']:.0f} ns a call here "
        "(`make bench` times an empty method of each kind beside each other); the module's own work for "
        f"`collide_rect(Rect)` is {instructions(main, 'korrin')} instructions against pygame's "
        f"{instructions(main, 'FRect')} (callgrind's counts). A `Vector2` point costs two float objects, "
        "since `Rect` reads a vector only through its attributes.")


def developing_run(main, others):
    return [*prose(f"A run on Python {main['python']} with pygame-ce {main['pygame']}, {machine(main)}:"),
            "",
            "```text",
            *report_text(main, ("floor", "operations", "targets")).splitlines()[2:],
            "```"]


def developing_notes(main, others):
    later = {data["python"].rsplit(".", 1)[0]: data for data in others}
    call = later.get("3.13", {}).get("call")
    same_run = call is not None and machine(later["3.13"]) == machine(main)
    low, high = int_range(main)
    text = (
        f"Ints cost what floats cost ({low:.2f} to {high:.2f} times, `x += 1` aside): a small exact int "
        "(one digit, below 2**30) is read, added and compared natively, as Python itself would, in every "
        "place a number enters. `x += 1` is the exception only in appearance: the float plus int addition "
        "is the interpreter's, before the setter sees a float, and costs FRect the same. Where `Rect` is "
        "not ahead of FRect the price is the interpreter's too: it specialises a call of a method "
        "descriptor with one argument (`FRect.colliderect`, `list.count`) into a direct C call, while a "
        "method function object that binds like a Python function (what `Rect`'s methods are) takes the "
        "generic vectorcall path, the \"+ns\" the floor table shows. The module wins it back in its own "
        f"work: `r.collide_rect(o)` spends {instructions(main, 'korrin')} instructions in the module, "
        f"`FRect.colliderect` {instructions(main, 'FRect')} in pygame (callgrind's counts, which `make "
        "profile BENCH_ARGS=--frect` prints). A `Vector2` point costs two attribute reads, each making a "
        "float, because the module reads a vector only through its attributes.")
    if call is not None:
        text += (f" On 3.13 that price is {call['difference']:.1f} ns"
                 + (f", against {main['call']['difference']:.1f} ns on {main['python']} in the same conditions."
                    if same_run else "."))
    return prose(text)


def developing_interpreters(main, others):
    runs = sorted(others, key=lambda data: [int(part) for part in re.findall(r"\d+", data["python"])[:2]])
    short = [data["python"].rsplit(".", 1)[0] for data in runs]
    if len({(data["pygame"], machine(data)) for data in runs}) == 1:
        out = prose(f"The same benchmark on Python {' and '.join(data['python'] for data in runs)} with "
                    f"pygame-ce {runs[0]['pygame']}, each {machine(runs[0])}:")
    else:
        out = prose("The same benchmark on " + "; and on ".join(
            f"Python {data['python']} with pygame-ce {data['pygame']}, {machine(data)}" for data in runs) + ":")
    out += ["",
            "| operation | args | " + " | ".join(f"{v} korrin/FRect | {v} int/float" for v in short) + " |",
            "|---|---|" + "---:|---:|" * len(runs)]
    for label, name, kinds in INTERPRETER_ROWS:
        for i, kind in enumerate(kinds):
            cells = []
            for data in runs:
                entry = data["operations"][f"{name} [{kind}]"]
                cells += [ratio(entry["vs_frect"]), ratio(entry.get("vs_float"))]
            out.append(f"| {label if i == 0 else ''} | {args_shown(main, name, kind)} | " + " | ".join(cells) + " |")
    for i, kind in enumerate(("int", "float")):
        cells = []
        for data in runs:
            cells += [ratio(data["game_frame"][kind]["ratio"]), ""]
        out.append(f"| {'the game' + chr(39) + 's frame' if i == 0 else ''} | {kind} | " + " | ".join(cells) + " |")
    oldest = runs[0]
    _, high = int_range(oldest)
    increments = [data["operations"]["x += 1 [int]"] for data in [main, *runs]]
    lens = [data["operations"]["len [float]"]["vs_frect"] for data in [main, *runs]]
    out += [""]
    out += prose(
        f"On {short[0]} an int costs up to {high - 1:.0%} more than a float: before 3.12 the interpreter "
        "has no way to read a small int's value without a call, so every int goes through "
        f"`PyLong_AsLongAndOverflow`. `x += 1` with an int costs {min(e['vs_float'] for e in increments):.2f} "
        f"to {max(e['vs_float'] for e in increments):.2f} times the float form on every interpreter, and "
        f"FRect's {min(e['FRect_vs_float'] for e in increments):.2f} to "
        f"{max(e['FRect_vs_float'] for e in increments):.2f}: the addition is the interpreter's. Runs differ "
        f"by a few per cent: `len`, the same call for both, measures {min(lens):.2f} to {max(lens):.2f} "
        "against FRect in the three.")
    return out


REGIONS = {
    "readme-table": readme_table,
    "readme-call": readme_call,
    "developing-run": developing_run,
    "developing-notes": developing_notes,
    "developing-interpreters": developing_interpreters,
}


def load(results=RESULTS):
    main = json.loads((results / MAIN).read_text())
    others = [json.loads((results / name).read_text()) for name in OTHERS if (results / name).exists()]
    return main, others


def render(text, main, others):
    """The page with every marked part rewritten."""

    def part(match):
        lines = REGIONS[match.group("name")](main, others)
        return match.group(1) + "\n".join(lines) + "\n" + match.group(4)

    return REGION.sub(part, text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="change nothing; fail where a page differs")
    args = parser.parse_args()
    results = load()
    stale = []
    for page in PAGES:
        path = SOURCE / page
        text = path.read_text()
        new = render(text, *results)
        if new != text:
            if args.check:
                stale.append(page)
            else:
                path.write_text(new)
                print(f"rewrote the figures of {page}")
    if stale:
        print(f"figures.py: {', '.join(stale)} differ from bench/results/; run `python bench/figures.py`")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
