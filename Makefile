# The project's commands. `make demo` and `make test` do all the set-up on a
# fresh machine: a virtual environment with the target interpreter, the Debian
# packages the build needs, the package and its extras.
#
#   make test                      build, install into .venv, run the tests
#   make demo                      the same, then run the demo and draw it in demo.png
#   make test PYTHON_VERSION=3.14t another supported interpreter (scripts/pythons.txt)
#   make test PYTHON=/path/python  an interpreter of your own
#   make test RAYLIB=memory        against raylib 6.0's memory platform, built from the shared source
#   make test RAYLIB=desktop       against its desktop platform, under an Xvfb of its own
#   make test RAYLIB=/path/libraylib.so.600   link another real raylib (or its build folder)
#   make test LIBC=musl            built for musl with zig, run under a musl CPython 3.12
#   make test LIBC=musl RAYLIB=memory   the same against raylib 6.0's memory platform for musl
#   make test SANITIZE=1           the suite over an ASan and UBSan build
#   make test PORTABLE=1           the suite over the hot loops' portable C++ path
#   make leaks                     the reference leak hunt, debug interpreter
#   make valgrind                  the texture and collide tests under valgrind memcheck
#   make wheel                     the sdist and a manylinux wheel built from it, in dist/ (it
#                                  bundles raylib 6.0's desktop platform, and the stand-in too)
#   make wheel-test                the suite against that wheel, installed offline elsewhere
#   make stubtest                  the type stubs against the installed modules
#   make lint                      the C and C++ layout and ruff's check of the Python (lint-fix rewrites)
#   make oracle                    Rect against its model, the long hypothesis run
#   make fuzz FUZZ_SECONDS=60      coverage-guided fuzzing with atheris
#   make bench                     the benchmark (PYTHON=... for another interpreter)
#   make profile                   instructions per operation, counted by callgrind, against the budget
#   make profile-budget            the instruction budget rewritten from a fresh count
#   make docs                      the documentation site, in build/docs/html
#   make docs-check                the same, then every page checked in Chromium at 1280 and 390 px
#   make wheels                    the sdist, a wheel for each supported interpreter and the
#                                  musllinux wheel for 3.12, in dist/
#   make stress PYTHON_VERSION=3.14t   the thread stress test, long, without the GIL
#
# The recipes only name the steps; the programs behind them are in scripts/.

PYTHON_VERSION ?= 3.12
# The C library the modules are built for: gnu, the host's, or musl. musl
# builds use zig's clang (scripts/musl/cc) and run under the musl CPython
# 3.12 of the third-party folder (scripts/third-party.sh), in environments
# of their own; zig runs from the glibc environment ZIG_VENV, which also
# fetches the wheels the musl pip installs from (scripts/musl/setup), and
# scripts/musl/env runs the build's commands with the compilers and that
# pip (and names the C library, so that scripts/raylib.sh builds raylib for
# it in a folder of its own).
LIBC ?= gnu
LIBC_ENV :=
LIBC_PREFIX :=
ifeq ($(LIBC),musl)
ifeq ($(SANITIZE),1)
$(error LIBC=musl has no sanitizer build)
endif
ifeq ($(RAYLIB),desktop)
$(error LIBC=musl has no desktop raylib: its X11 and GL libraries are glibc's here)
endif
MUSL_PYTHON ?= 3.12.14-musl
PYTHON ?= $(shell scripts/third-party.sh python $(MUSL_PYTHON))
ZIG_VENV ?= .venv
ZIG_PYTHON ?= $(shell scripts/find-python.sh $(PYTHON_VERSION))
LIBC_ENV := KORRIN_ZIG_PYTHON=$(abspath $(ZIG_VENV))/bin/python $(abspath scripts/musl/env)
LIBC_PREFIX := musl-
else ifneq ($(LIBC),gnu)
$(error LIBC is gnu or musl, not $(LIBC))
endif
PYTHON ?= $(shell scripts/find-python.sh $(PYTHON_VERSION))
# Another version than the default gets an environment of its own, so that
# one never stands in for another; each build tree is named after the
# wheel tag, which differs for every interpreter (cp314 and cp314t too).
ifneq ($(PYTHON_VERSION),3.12)
VERSION_SUFFIX := -$(PYTHON_VERSION)
endif
# A sanitizer build gets an environment and a build tree of its own, so
# that it never stands in for the ordinary one.
SANITIZE ?=
ifeq ($(SANITIZE),1)
VENV ?= .venv-sanitize$(VERSION_SUFFIX)
BUILD_DIR ?= build/sanitize-{wheel_tag}
TEST_WRAPPER := $(abspath tests/sanitizers/run)
endif
# The portable build (no SSE2 in the hot loops, as on ARM) too: the tests
# read KORRIN_PORTABLE to know which path the modules should have taken.
PORTABLE ?=
ifeq ($(PORTABLE),1)
VENV ?= .venv-portable$(VERSION_SUFFIX)
BUILD_DIR ?= build/portable-{wheel_tag}
export KORRIN_PORTABLE := 1
endif
# RAYLIB=memory or desktop: raylib 6.0 for that platform, which
# scripts/raylib.sh builds from the shared source once; any other value is
# a real libraylib.so.600 (the file, its symbolic link or a raylib build
# folder). Each gets an environment and a build tree of its own, so that
# none stands in for the headless build.
RAYLIB ?=
RAYLIB_PLATFORM := $(filter memory desktop,$(RAYLIB))
ifneq ($(RAYLIB_PLATFORM),)
RAYLIB_LIBRARY := build/raylib/$(LIBC_PREFIX)$(RAYLIB_PLATFORM)
VENV ?= .venv-$(LIBC_PREFIX)raylib-$(RAYLIB_PLATFORM)$(VERSION_SUFFIX)
BUILD_DIR ?= build/$(LIBC_PREFIX)raylib-$(RAYLIB_PLATFORM)-{wheel_tag}
else ifneq ($(RAYLIB),)
RAYLIB_LIBRARY := $(RAYLIB)
VENV ?= .venv-$(LIBC_PREFIX)raylib$(VERSION_SUFFIX)
BUILD_DIR ?= build/$(LIBC_PREFIX)raylib-given-{wheel_tag}
endif
ifeq ($(LIBC),musl)
VENV ?= .venv-musl
BUILD_DIR ?= build/musl-{wheel_tag}
endif
# The desktop platform draws on a display: the suite gets an Xvfb of its own.
ifeq ($(RAYLIB_PLATFORM),desktop)
DISPLAY_WRAPPER := $(abspath scripts/xvfb.sh)
endif
# The suite checks that it runs on the raylib asked for.
EXPECTED_RAYLIB := $(if $(RAYLIB),$(RAYLIB_PLATFORM),headless)
VENV ?= .venv$(VERSION_SUFFIX)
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
# what the benchmark's native part and its instruction counts need.
DEBIAN_PACKAGES := libstb-dev=/usr/include/stb/stb_image.h
ifeq ($(LIBC),musl)
# The loader that runs musl programs here.
DEBIAN_PACKAGES += musl=/lib/ld-musl-x86_64.so.1
endif
BENCH_DEBIAN_PACKAGES := libbenchmark-dev=/usr/include/benchmark/benchmark.h valgrind=/usr/include/valgrind/callgrind.h

VPY := $(VENV)/bin/python
BUILD_SETTINGS := -Cbuild-dir=$(BUILD_DIR) -Ccmake.define.KORRIN_WERROR=$(WERROR)
# Always set, empty for the headless backend, so that a build tree never
# keeps a raylib given to it before.
BUILD_SETTINGS += -Ccmake.define.KORRIN_RAYLIB=$(if $(RAYLIB_LIBRARY),$(abspath $(RAYLIB_LIBRARY)))
BUILD_SETTINGS += -Ccmake.define.KORRIN_SANITIZE=$(if $(filter 1,$(SANITIZE)),ON,OFF)
BUILD_SETTINGS += -Ccmake.define.KORRIN_PORTABLE=$(if $(filter 1,$(PORTABLE)),ON,OFF)
ifeq ($(SANITIZE),1)
# Symbols kept, so that reports name the file and line.
BUILD_SETTINGS += -Cinstall.strip=false
endif
# More scikit-build-core settings, for a configuration that needs them.
EXTRA_BUILD_SETTINGS ?=
BUILD_SETTINGS += $(EXTRA_BUILD_SETTINGS)

.PHONY: test demo bench profile profile-budget install debian-packages venv clean leaks valgrind raylib musl-setup

test: install
	cd tests && KORRIN_EXPECTED_RAYLIB=$(EXPECTED_RAYLIB) $(LIBC_ENV) $(DISPLAY_WRAPPER) $(TEST_WRAPPER) \
	  $(abspath $(VPY)) -m pytest -n $(PYTEST_JOBS) $(PYTEST_ARGS)

demo:
	$(MAKE) install EXTRAS=test,demo
	$(VPY) examples/demo.py $(DEMO_PNG)

# The benchmark: korrin against pygame-ce given the same int, float and
# mixed arguments, the interpreter's floor, a game's frame loop, and native
# callers through Rect's table (Google Benchmark); then korrin.collide's
# batch calls against pygame-ce's list methods, and the plot of
# collide_pairs's scale in build/bench/.
bench:
	scripts/debian-packages.sh $(BENCH_DEBIAN_PACKAGES)
	$(MAKE) install EXTRAS=test,bench
	cd bench && $(abspath $(VPY)) bench_rect.py $(BENCH_ARGS)
	cd bench && $(abspath $(VPY)) bench_collide.py $(BENCH_ARGS)

# The instruction budget, a CI gate: every operation's instructions in the
# module, counted with valgrind's callgrind, against bench/budgets/ for this
# interpreter and compiler (none there: it says so and passes). A change
# meant to cost more or less rewrites the budget with `make profile-budget`,
# in the same commit. BENCH_ARGS=--frect counts pygame-ce's FRect beside.
PROFILE_DEBIAN_PACKAGES := valgrind=/usr/include/valgrind/callgrind.h

profile:
	scripts/debian-packages.sh $(PROFILE_DEBIAN_PACKAGES)
	$(if $(NO_INSTALL),,$(MAKE) install EXTRAS=test,bench)
	cd bench && $(abspath $(VPY)) callgrind_rect.py --check $(BENCH_ARGS)

profile-budget:
	scripts/debian-packages.sh $(PROFILE_DEBIAN_PACKAGES)
	$(MAKE) install EXTRAS=test,bench
	cd bench && $(abspath $(VPY)) callgrind_rect.py --write-budget $(BENCH_ARGS)

install: venv debian-packages raylib
	$(LIBC_ENV) $(VPY) -m pip install --quiet --no-build-isolation $(BUILD_SETTINGS) ".[$(EXTRAS)]"

venv:
	$(LIBC_ENV) scripts/venv.sh "$(PYTHON)" $(VENV) $(PYTHON_VERSION)

ifeq ($(LIBC),musl)
# The musl interpreter runs only once its loader is installed, and its
# raylib is built with zig.
venv: debian-packages musl-setup
raylib: musl-setup
endif

# zig in the glibc environment, and the musl pip's wheels of the EXTRAS.
musl-setup:
	scripts/venv.sh "$(ZIG_PYTHON)" $(ZIG_VENV) $(PYTHON_VERSION)
	scripts/musl/setup $(ZIG_VENV) $(EXTRAS)

debian-packages:
	scripts/debian-packages.sh $(DEBIAN_PACKAGES)

# raylib 6.0 for RAYLIB=memory or desktop, built once from the shared source.
raylib:
ifneq ($(RAYLIB_PLATFORM),)
	$(LIBC_ENV) scripts/raylib.sh $(RAYLIB_PLATFORM) >/dev/null
endif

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
# environment. Under valgrind threads take turns, which makes the thread
# test of the batch calls a minute long and tells nothing the sanitizer
# build and the free-threaded runs do not: it is left out.
VALGRIND_TESTS ?= test_texture_attributes.py test_texture_lifecycle.py test_texture_module.py test_headless_raylib.py \
	test_collide.py test_collide_native.py --deselect tests/test_collide.py::test_threads_changing_a_list_under_calls

valgrind: $(if $(NO_INSTALL),,install)
	scripts/debian-packages.sh valgrind=/usr/bin/valgrind
	scripts/valgrind.sh $(abspath $(VPY)) $(VALGRIND_TESTS) $(PYTEST_ARGS)

# -- Packaging ----------------------------------------------------------------
DIST ?= dist
# scripts/wheel.sh chooses the raylib a wheel bundles (desktop unless
# RAYLIB names another).
WHEEL_SETTINGS := $(filter-out -Cbuild-dir=% -Ccmake.define.KORRIN_RAYLIB=%,$(BUILD_SETTINGS))

.PHONY: wheel wheel-env wheel-test stubtest lint lint-fix lint-tools

# The layout of the C and C++ sources (.clang-format) and ruff's check of the
# Python ones, with the `lint` extra's pinned tools; nothing is built.
lint-tools: venv
	$(VPY) scripts/extra-requirements.py lint > $(VENV)/lint.txt
	$(VPY) -m pip install --quiet -r $(VENV)/lint.txt
lint: lint-tools
	scripts/lint.sh $(abspath $(VPY))
lint-fix: lint-tools
	scripts/lint.sh $(abspath $(VPY)) --fix

# The environment needs only the build frontend and the checker: the wheel
# is built in isolation from the sdist, so korrin is built once, there. (A
# musl environment's pip finds them in the folder musl-setup fills.)
wheel-env: EXTRAS := packaging
wheel-env: venv debian-packages
	$(VPY) scripts/extra-requirements.py packaging > $(VENV)/packaging.txt
	$(LIBC_ENV) $(VPY) -m pip install --quiet -r $(VENV)/packaging.txt
wheel: EXTRAS := packaging
wheel: wheel-env
	WHEEL_RAYLIB=$(if $(RAYLIB_PLATFORM),$(RAYLIB_PLATFORM),$(if $(RAYLIB),$(abspath $(RAYLIB)))) \
	  $(LIBC_ENV) scripts/wheel.sh $(VENV) $(DIST) $(WHEEL_SETTINGS)

wheel-test: wheel
	WHEEL_RAYLIB=$(if $(RAYLIB_PLATFORM),$(RAYLIB_PLATFORM),$(if $(RAYLIB),$(abspath $(RAYLIB)))) \
	  $(LIBC_ENV) scripts/wheel-test.sh "$(PYTHON)" $(DIST) $(PYTEST_ARGS)

# mypy's stubtest over the installed package, run where no source tree can
# stand in for it; then the demo, type-checked strictly against the stubs;
# then the calls mypy and basedpyright must accept and the mistakes they
# must catch (tests/typecheck/).
stubtest:
	$(if $(NO_INSTALL),,$(MAKE) install EXTRAS=test,typing)
	cd tests && $(abspath $(VPY)) -m mypy.stubtest korrin --allowlist stubtest-allowlist.txt
	cd tests && $(abspath $(VPY)) -m mypy --strict ../examples/demo.py
	cd tests && $(abspath $(VPY)) -m pytest test_typecheck.py $(PYTEST_ARGS)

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

# NO_INSTALL=1 runs fuzz, valgrind, profile or stubtest in the environment
# as it stands, installing nothing into it: CI installs once, then runs them
# two at a time, and an install must not replace the modules a running step
# has loaded.
NO_INSTALL ?=

fuzz:
	$(if $(NO_INSTALL),,$(MAKE) install EXTRAS=test,fuzz)
	$(FUZZ_ENV) TEST_WRAPPER=$(TEST_WRAPPER) scripts/fuzz.sh $(abspath $(VPY)) $(FUZZ_SECONDS) $(FUZZ_WORK) $(FUZZ_ARGS)

.PHONY: oracle fuzz

clean:
	rm -rf build dist $(VENV)

# -- For users -----------------------------------------------------------------
# The picture of the demo's run; the README shows the copy in docs/, which
# `make demo DEMO_PNG=docs/demo.png` refreshes.
DEMO_PNG ?= demo.png

.PHONY: docs docs-check wheels stress

docs:
	$(MAKE) install EXTRAS=test,docs
	scripts/docs.sh $(abspath $(VPY))

# The built site in a real browser (tests/browser/): Debian's Chromium,
# driven by Selenium, at a desktop's and a phone's width; a picture of every
# page at each lands in build/docs/screens/.
BROWSER_DEBIAN_PACKAGES := chromium=/usr/bin/chromium chromium-driver=/usr/bin/chromedriver

docs-check:
	scripts/debian-packages.sh $(BROWSER_DEBIAN_PACKAGES)
	$(MAKE) install EXTRAS=test,docs,browser
	scripts/docs.sh $(abspath $(VPY))
	cd tests && KORRIN_SITE=$(abspath build/docs/html) $(abspath $(VPY)) -m pytest browser $(PYTEST_ARGS)

# WHEEL_VERSIONS: some of scripts/pythons.txt instead of all of them.
WHEEL_VERSIONS ?=

wheels:
	scripts/wheels.sh $(WHEEL_VERSIONS)

# The thread stress test (tests/test_threads.py) with many more rounds than
# the suite gives it; its point is a free-threaded interpreter:
#   make stress PYTHON_VERSION=3.14t
STRESS_ROUNDS ?= 20000

stress: install
	cd tests && KORRIN_STRESS_ROUNDS=$(STRESS_ROUNDS) $(abspath $(VPY)) -m pytest -p no:cacheprovider test_threads.py $(PYTEST_ARGS)
