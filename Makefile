# The project's commands. `make demo` and `make test` do all the set-up on a
# fresh machine: a virtual environment with the target interpreter, the Debian
# packages the build needs, the package and its extras.
#
#   make test                      build, install into .venv, run the tests
#   make demo                      the same, then run the demo and draw it in demo.png
#   make test PYTHON=/path/python  another interpreter (3.11 to 3.13)
#   make test RAYLIB=/path/libraylib.so.600   link a real raylib instead
#   make test SANITIZE=1           the suite over an ASan and UBSan build
#   make test PORTABLE=1           the suite over the hot loops' portable C++ path
#   make leaks                     the reference leak hunt, debug interpreter
#   make valgrind                  the texture and collide tests under valgrind memcheck
#   make wheel                     the sdist and a manylinux wheel built from it, in dist/
#   make wheel-test                the suite against that wheel, installed offline elsewhere
#   make stubtest                  the type stubs against the installed modules
#   make oracle                    Rect against its model, the long hypothesis run
#   make fuzz FUZZ_SECONDS=60      coverage-guided fuzzing with atheris
#   make bench                     the benchmark (PYTHON=... for another interpreter)
#   make profile                   instructions per operation, counted by callgrind
#   make docs                      the documentation site, in build/docs/html
#   make wheels                    the sdist and a wheel for each of 3.11, 3.12 and 3.13, in dist/
#
# The recipes only name the steps; the programs behind them are in scripts/.

PYTHON_VERSION ?= 3.12
PYTHON ?= $(shell scripts/find-python.sh $(PYTHON_VERSION))
# A sanitizer build gets an environment and a build tree of its own, so
# that it never stands in for the ordinary one.
SANITIZE ?=
ifeq ($(SANITIZE),1)
VENV ?= .venv-sanitize
BUILD_DIR ?= build/sanitize-{wheel_tag}
TEST_WRAPPER := $(abspath tests/sanitizers/run)
endif
# The portable build (no SSE2 in the hot loops, as on ARM) too: the tests
# read KORRIN_PORTABLE to know which path the modules should have taken.
PORTABLE ?=
ifeq ($(PORTABLE),1)
VENV ?= .venv-portable
BUILD_DIR ?= build/portable-{wheel_tag}
export KORRIN_PORTABLE := 1
endif
VENV ?= .venv
RAYLIB ?=
WERROR ?= ON
PYTEST_ARGS ?=
# The suite runs in parallel, one worker per core this process may use
# (pytest-xdist counts the affinity mask, so `taskset` is honoured);
# PYTEST_JOBS=0 runs it in one process.
PYTEST_JOBS ?= auto
BENCH_ARGS ?=
EXTRAS ?= test
BUILD_DIR ?= build/{wheel_tag}

# Debian packages, each with a file it installs (scripts/debian-packages.sh
# installs a package whose file is missing): what the build needs, then
# what the benchmark's native part needs.
DEBIAN_PACKAGES := libstb-dev=/usr/include/stb/stb_image.h
BENCH_DEBIAN_PACKAGES := libbenchmark-dev=/usr/include/benchmark/benchmark.h

VPY := $(VENV)/bin/python
BUILD_SETTINGS := -Cbuild-dir=$(BUILD_DIR) -Ccmake.define.KORRIN_WERROR=$(WERROR)
ifneq ($(RAYLIB),)
BUILD_SETTINGS += -Ccmake.define.KORRIN_RAYLIB=$(abspath $(RAYLIB))
endif
BUILD_SETTINGS += -Ccmake.define.KORRIN_SANITIZE=$(if $(filter 1,$(SANITIZE)),ON,OFF)
BUILD_SETTINGS += -Ccmake.define.KORRIN_PORTABLE=$(if $(filter 1,$(PORTABLE)),ON,OFF)
ifeq ($(SANITIZE),1)
# Symbols kept, so that reports name the file and line.
BUILD_SETTINGS += -Cinstall.strip=false
endif
# More scikit-build-core settings, for a configuration that needs them.
EXTRA_BUILD_SETTINGS ?=
BUILD_SETTINGS += $(EXTRA_BUILD_SETTINGS)

.PHONY: test demo bench profile install debian-packages venv clean leaks valgrind

test: install
	cd tests && $(TEST_WRAPPER) $(abspath $(VPY)) -m pytest -n $(PYTEST_JOBS) $(PYTEST_ARGS)

demo:
	$(MAKE) install EXTRAS=test,demo
	$(VPY) examples/demo.py $(DEMO_PNG)

# The benchmark: korrin against pygame-ce given the same int, float and
# mixed arguments, the interpreter's floor, a game's frame loop, and native
# callers through Rect's table (Google Benchmark); then korrin.collide's
# batch calls against pygame-ce's list methods, and the plot of
# collide_pairs's scale in build/bench/. `make profile` counts the
# instructions of each operation instead, with valgrind's callgrind.
bench:
	scripts/debian-packages.sh $(BENCH_DEBIAN_PACKAGES)
	$(MAKE) install EXTRAS=test,bench
	cd bench && $(abspath $(VPY)) bench_rect.py $(BENCH_ARGS)
	cd bench && $(abspath $(VPY)) bench_collide.py $(BENCH_ARGS)

profile:
	scripts/debian-packages.sh valgrind=/usr/bin/valgrind
	$(MAKE) install EXTRAS=test,bench
	cd bench && $(abspath $(VPY)) callgrind_rect.py $(BENCH_ARGS)

install: venv debian-packages
	$(VPY) -m pip install --quiet --no-build-isolation $(BUILD_SETTINGS) ".[$(EXTRAS)]"

venv:
	scripts/venv.sh "$(PYTHON)" $(VENV) $(PYTHON_VERSION)

debian-packages:
	scripts/debian-packages.sh $(DEBIAN_PACKAGES)

# The reference leak hunt (tests/leaks/): Debian's debug interpreter counts
# every reference (sys.gettotalrefcount), so the package is built against
# it, in an environment of its own.
LEAKS_PYTHON ?= /usr/bin/python3.11-dbg
LEAKS_VENV ?= .venv-leaks
LEAKS_BUILD_DIR ?= build/leaks-{wheel_tag}
LEAKS_DEBIAN_PACKAGES := python3.11-dbg=$(LEAKS_PYTHON) libpython3.11-dbg=/usr/include/python3.11d/Python.h \
	python3.11-dev=/usr/bin/python3.11-config python3.11-venv=/usr/lib/python3.11/ensurepip

# Debian's debug headers are symbolic links to the release ones, beside a
# debug pyconfig.h. GCC resolves the links of headers found in a system
# directory (which CMake makes the interpreter's), and would then take the
# release pyconfig.h next to them: modules without the debug build's
# reference counting, whose every release the total would miss.
LEAKS_BUILD_SETTINGS := -Ccmake.define.CMAKE_CXX_FLAGS=-fno-canonical-system-headers

leaks:
	scripts/debian-packages.sh $(LEAKS_DEBIAN_PACKAGES)
	PYTHONWARNINGS=ignore::ResourceWarning $(MAKE) install PYTHON=$(LEAKS_PYTHON) VENV=$(LEAKS_VENV) \
	  BUILD_DIR=$(LEAKS_BUILD_DIR) EXTRA_BUILD_SETTINGS="$(LEAKS_BUILD_SETTINGS)"
	cd tests && $(abspath $(LEAKS_VENV))/bin/python -m pytest leaks $(PYTEST_ARGS)

# valgrind memcheck over the texture and collide tests, in the ordinary
# environment.
VALGRIND_TESTS ?= test_texture_attributes.py test_texture_lifecycle.py test_texture_module.py test_headless_raylib.py \
	test_collide.py test_collide_native.py

valgrind: install
	scripts/debian-packages.sh valgrind=/usr/bin/valgrind
	scripts/valgrind.sh $(abspath $(VPY)) $(VALGRIND_TESTS) $(PYTEST_ARGS)

# -- Packaging ----------------------------------------------------------------
DIST ?= dist
WHEEL_SETTINGS := $(filter-out -Cbuild-dir=%,$(BUILD_SETTINGS))

.PHONY: wheel wheel-test stubtest

wheel:
	$(MAKE) install EXTRAS=test,packaging
	scripts/wheel.sh $(VENV) $(DIST) $(WHEEL_SETTINGS)

wheel-test: wheel
	scripts/wheel-test.sh "$(PYTHON)" $(DIST) $(PYTEST_ARGS)

# mypy's stubtest over the installed package, run where no source tree can
# stand in for it; then the demo, type-checked strictly against the stubs.
stubtest:
	$(MAKE) install EXTRAS=test,typing
	cd tests && $(abspath $(VPY)) -m mypy.stubtest korrin --allowlist stubtest-allowlist.txt
	cd tests && $(abspath $(VPY)) -m mypy --strict ../examples/demo.py

# The differential oracle (tests/oracle) with its long `ci` profile, over
# 100,000 examples, shared among ORACLE_JOBS processes (default: the cores,
# at most 8).
ORACLE_PROFILE ?= ci
ORACLE_JOBS ?=

oracle: install
	TEST_WRAPPER=$(TEST_WRAPPER) scripts/oracle.sh $(abspath $(VPY)) $(ORACLE_PROFILE) "$(ORACLE_JOBS)" $(PYTEST_ARGS)

# atheris over fuzz/fuzz_korrin.py for FUZZ_SECONDS; findings land in
# FUZZ_WORK. FUZZ_ENV is put before the command, for an environment such as
# a sanitizer's.
FUZZ_SECONDS ?= 60
FUZZ_WORK ?= build/fuzz
FUZZ_ARGS ?=
FUZZ_ENV ?=

fuzz:
	$(MAKE) install EXTRAS=test,fuzz
	$(FUZZ_ENV) TEST_WRAPPER=$(TEST_WRAPPER) scripts/fuzz.sh $(abspath $(VPY)) $(FUZZ_SECONDS) $(FUZZ_WORK) $(FUZZ_ARGS)

.PHONY: oracle fuzz

clean:
	rm -rf build dist $(VENV)

# -- For users -----------------------------------------------------------------
# The picture of the demo's run; the README shows the copy in docs/, which
# `make demo DEMO_PNG=docs/demo.png` refreshes.
DEMO_PNG ?= demo.png

.PHONY: docs wheels

docs:
	$(MAKE) install EXTRAS=test,docs
	scripts/docs.sh $(abspath $(VPY))

wheels:
	scripts/wheels.sh
