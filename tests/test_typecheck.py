"""The stubs as type checkers read them. mypy and basedpyright must accept
every call of typecheck/right_calls.py and report each planted mistake of
typecheck/wrong_calls.py on its line and nothing else; the runtime must run
the first file and refuse every one of those mistakes, so that the stubs
neither refuse what works nor pass what fails."""

import ast
import io
import json
import pathlib
import re
import runpy
import subprocess
import sys
import tokenize

import pytest

import imagefiles

HERE = pathlib.Path(__file__).resolve().parent
RIGHT = HERE / "typecheck" / "right_calls.py"
WRONG = HERE / "typecheck" / "wrong_calls.py"


def marked_lines(path):
    """The lines that carry a `# wrong` comment."""
    tokens = tokenize.generate_tokens(io.StringIO(path.read_text()).readline)
    return {t.start[0] for t in tokens if t.type == tokenize.COMMENT and re.match(r"#\s*wrong\b", t.string)}


def mistakes():
    """(line, source) of each marked statement of `mistakes`."""
    tree = ast.parse(WRONG.read_text())
    body = next(n for n in tree.body if isinstance(n, ast.FunctionDef) and n.name == "mistakes").body
    marked = marked_lines(WRONG)
    found = [(node.lineno, ast.unparse(node)) for node in body if node.lineno in marked]
    assert {line for line, _ in found} == marked, "a `# wrong` mark outside the statements of mistakes()"
    return found


MISTAKES = mistakes()


# -- The checkers -------------------------------------------------------------


def mypy(files, scratch):
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-error-summary", "--no-color-output",
         "--cache-dir", str(scratch / "mypy-cache"), *map(str, files)],
        capture_output=True, text=True, cwd=HERE,
    )
    errors = re.findall(r"^(.+?):(\d+): error: (.*)$", result.stdout, re.M)
    assert errors or result.returncode == 0, result.stdout + result.stderr
    return [(pathlib.Path(HERE / f).resolve(), int(line), message) for f, line, message in errors]


def basedpyright(files, scratch):
    # A project of its own: under the source tree's, pyright would add its
    # src/ to the import paths and read those stubs, not the installed ones.
    # The level CI holds the demo to: errors only.
    (scratch / "pyrightconfig.json").write_text("{}")
    result = subprocess.run(
        [sys.executable, "-m", "basedpyright", "--project", str(scratch), "--level", "error", "--outputjson",
         "--pythonpath", sys.executable, *map(str, files)],
        capture_output=True, text=True, cwd=HERE,
    )
    report = json.loads(result.stdout)
    return [
        (pathlib.Path(d["file"]).resolve(), d["range"]["start"]["line"] + 1, d["message"])
        for d in report["generalDiagnostics"]
        if d["severity"] == "error"
    ]


CHECKERS = {"mypy": mypy, "basedpyright": basedpyright}


@pytest.mark.parametrize("checker", CHECKERS)
def test_the_checker_accepts_the_right_calls_and_catches_every_mistake(checker, tmp_path):
    pytest.importorskip(checker, reason=f"needs {checker}, of the typing extra: run make stubtest")
    errors = CHECKERS[checker]([RIGHT, WRONG], tmp_path)
    refused = [(line, message) for path, line, message in errors if path == RIGHT]
    assert refused == [], f"{checker} refuses right calls"
    caught = {line for path, line, _ in errors if path == WRONG}
    missed = sorted(marked_lines(WRONG) - caught)
    unmarked = sorted((line, m) for path, line, m in errors if path == WRONG and line not in marked_lines(WRONG))
    assert (missed, unmarked) == ([], []), f"{checker}: mistakes it misses, and errors on unmarked lines"


# -- The runtime --------------------------------------------------------------


def test_the_runtime_runs_the_right_calls(tmp_path, release_guard):
    if release_guard is None:
        pytest.skip("the calls load textures, which a real raylib does only with a window open")
    imagefiles.write_png(tmp_path / "sprite.png", 16, 16, 4)
    runpy.run_path(str(RIGHT))["run"](tmp_path)


@pytest.mark.parametrize("line, statement", MISTAKES, ids=[f"line{line}" for line, _ in MISTAKES])
def test_the_runtime_refuses_each_mistake(line, statement):
    namespace = runpy.run_path(str(WRONG))
    with pytest.raises((TypeError, ValueError, AttributeError)):
        exec(compile(statement, f"{WRONG.name}:{line}", "exec"), namespace)
