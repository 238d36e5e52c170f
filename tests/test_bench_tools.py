"""The tools that guard and report performance, from the source tree: the
instruction budget's check (bench/callgrind_rect.py) and the pages'
figures (bench/figures.py). Neither counts nor times anything here."""

import json
import sys

import pytest

from conftest import MUSL, SOURCE_TREE

BENCH = SOURCE_TREE / "bench"
sys.path.insert(0, str(BENCH))
import callgrind_rect  # noqa: E402
import figures  # noqa: E402

OP = ("collide_rect Rect", "float")


class TestBudgetCheck:
    @pytest.mark.parametrize(
        "count, failure, note",
        [
            pytest.param(100, None, None, id="at-budget"),
            pytest.param(103, None, None, id="3-percent-over"),
            pytest.param(104, "collide_rect Rect/float: 104 instructions in the module, budget 100 (+4.0%, more than 3% over)", None, id="over"),
            pytest.param(95, None, None, id="5-percent-under"),
            pytest.param(94, None, "collide_rect Rect/float: 94 instructions in the module, budget 100 (-6.0%): lower the budget (make profile-budget)", id="under"),
            pytest.param(100.5, None, None, id="fraction"),
        ],
    )
    def test_thresholds(self, count, failure, note):
        failures, notes = callgrind_rect.check({OP: (600.0, float(count))}, {"collide_rect Rect/float": 100})
        assert failures == ([failure] if failure else [])
        assert notes == ([note] if note else [])

    def test_an_operation_without_a_budget_is_noted(self):
        failures, notes = callgrind_rect.check({OP: (600.0, 36.0)}, {"gone/float": 5})
        assert failures == []
        assert notes == ["collide_rect Rect/float: no budget yet; 36 instructions in the module (make profile-budget)",
                         "gone/float: in the budget but no longer measured (make profile-budget)"]

    @pytest.mark.parametrize("stored", ["none", "other-compiler"])
    def test_skips_without_a_matching_budget(self, monkeypatch, tmp_path, capsys, stored):
        monkeypatch.setattr(callgrind_rect, "BUDGETS", tmp_path)
        monkeypatch.setattr(callgrind_rect, "HERE", tmp_path / "bench")
        if stored == "other-compiler":
            path = callgrind_rect.budget_file(callgrind_rect.interpreter(), callgrind_rect.compiler())
            path.write_text(json.dumps({"interpreter": callgrind_rect.interpreter(), "compiler": "GCC: (other) 1.0",
                                        "instructions": {}}))

        def no_counting(*args, **kwargs):
            raise AssertionError("counted with no budget to check")

        monkeypatch.setattr(callgrind_rect, "count", no_counting)
        assert callgrind_rect.main(["--check"]) == 0
        out = capsys.readouterr().out
        assert out.startswith(f"callgrind_rect: no instruction budget for {callgrind_rect.interpreter()} with ")
        assert "the check is skipped. `make profile-budget` writes one." in out

    @pytest.mark.skipif(MUSL, reason="zig's clang, which builds for musl, writes no .comment section: the gate has no budget there")
    def test_the_installed_module_names_its_compiler(self):
        # Without it every budget would be skipped, and the check would
        # guard nothing.
        comments = callgrind_rect.elf_comments(callgrind_rect.rect_module())
        assert any(c.startswith("GCC: ") or "clang version" in c for c in comments), comments

    @pytest.mark.parametrize(
        "comment, slug",
        [
            pytest.param("GCC: (Debian 12.2.0-14+deb12u1) 12.2.0", "gcc-12.2.0-14+deb12u1", id="debian-gcc"),
            pytest.param("GCC: (GNU) 13.2.0", "gcc-13.2.0", id="plain-gcc"),
            pytest.param("Linker: LLD 19.1.0; clang version 19.1.0", "clang-19.1.0", id="clang"),
        ],
    )
    def test_budget_file_names(self, comment, slug):
        assert callgrind_rect.slug(comment) == slug


@pytest.mark.parametrize("path", sorted((BENCH / "budgets").glob("*.json")), ids=lambda p: p.stem)
def test_checked_in_budgets_are_whole(path):
    # What `make profile-budget` writes: found again under its own name,
    # with a count for each operation and kind it measures.
    stored = json.loads(path.read_text())
    assert path == callgrind_rect.budget_file(stored["interpreter"], stored["compiler"])
    for op, count in stored["instructions"].items():
        name, _, kind = op.rpartition("/")
        assert name and kind in ("float", "int"), op
        assert isinstance(count, (int, float)) and count >= 0, op


class TestFigures:
    PAGES = [SOURCE_TREE / page for page in figures.PAGES]

    @pytest.mark.parametrize("page", PAGES, ids=lambda p: p.name)
    def test_pages_hold_what_the_results_give(self, page):
        text = page.read_text()
        assert figures.render(text, *figures.load()) == text, "run `python bench/figures.py`"

    def test_every_part_is_marked_once(self):
        names = [m.group("name") for page in self.PAGES for m in figures.REGION.finditer(page.read_text())]
        assert sorted(names) == sorted(figures.REGIONS)

    def test_a_figure_changed_by_hand_is_rewritten(self):
        main, others = figures.load()
        page = (SOURCE_TREE / "README.md").read_text()
        first = figures.REGION.search(page)
        edited = page[:first.start("body")] + "| 1.0 | hand-made |\n" + page[first.end("body"):]
        assert figures.render(edited, main, others) == page
