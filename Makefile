# The project's commands. `make demo` and `make test` do all the set-up on a
# fresh machine: a virtual environment with the target interpreter, the Debian
# packages the build needs, the package and its extras.
#
#   make test                      build, install into .venv, run the tests
#   make demo                      the same, then run the demo and draw it in demo.png
#   make test PYTHON=/path/python  another interpreter (3.11 to 3.13)
#   make test RAYLIB=/path/libraylib.so.600   link a real raylib instead
#   make test SANITIZE=1           the suite over an ASan and UBSan build
#   make leaks                     the reference leak hunt, debug interpreter
#   make valgrind                  the texture tests under valgrind memcheck
#   make wheel                     the sdist and a manylinux wheel built from it, in dist/
#   make wheel-test                the suite against that wheel, installed offline elsewhere
#   make stubtest                  the type stubs against the installed modules
#   make oracle                    Rect against its model, the long hypothesis run
#   make fuzz FUZZ_SECONDS=60      coverage-guided fuzzing with atheris
#   make docs                      the documentation site, in build/docs/html
#   make wheels                    the sdist and a wheel for each of 3.11, 3.12 and 3.13, in dist/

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
VENV ?= .venv
RAYLIB ?=
WERROR ?= ON
PYTEST_ARGS ?=
BENCH_ARGS ?=
EXTRAS ?= test
BUILD_DIR ?= build/{wheel_tag}

DEBIAN_PACKAGES := libstb-dev libbenchmark-dev
DEBIAN_FILES := /usr/include/stb/stb_image.h /usr/include/benchmark/benchmark.h

VPY := $(VENV)/bin/python
BUILD_SETTINGS := -Cbuild-dir=$(BUILD_DIR) -Ccmake.define.KORRIN_WERROR=$(WERROR)
ifneq ($(RAYLIB),)
BUILD_SETTINGS += -Ccmake.define.KORRIN_RAYLIB=$(abspath $(RAYLIB))
endif
BUILD_SETTINGS += -Ccmake.define.KORRIN_SANITIZE=$(if $(filter 1,$(SANITIZE)),ON,OFF)
ifeq ($(SANITIZE),1)
# Symbols kept, so that reports name the file and line.
BUILD_SETTINGS += -Cinstall.strip=false
endif
# More scikit-build-core settings, for a configuration that needs them.
EXTRA_BUILD_SETTINGS ?=
BUILD_SETTINGS += $(EXTRA_BUILD_SETTINGS)

.PHONY: test demo bench install debian-packages venv clean leaks valgrind

test: install
	cd tests && $(TEST_WRAPPER) $(abspath $(VPY)) -m pytest $(PYTEST_ARGS)

demo:
	$(MAKE) install EXTRAS=test,demo
	$(VPY) examples/demo.py $(DEMO_PNG)

# The benchmark: korrin against pygame-ce and the interpreter's floor, and
# native callers through Rect's table (Google Benchmark).
bench:
	$(MAKE) install EXTRAS=test,bench
	cd bench && $(abspath $(VPY)) bench_rect.py $(BENCH_ARGS)

install: venv debian-packages
	$(VPY) -m pip install --quiet --no-build-isolation $(BUILD_SETTINGS) ".[$(EXTRAS)]"

venv: $(VENV)/.korrin-python

# The environment remembers which interpreter made it, so that asking for
# another one rebuilds it instead of silently testing the old one.
$(VENV)/.korrin-python: FORCE
	@test -n "$(PYTHON)" || { echo "error: no Python $(PYTHON_VERSION) found on PATH or under pyenv; pass PYTHON=/path/to/python" >&2; exit 1; }
	@want="$$(cd / && "$(PYTHON)" -c 'import sys; print(sys.executable, sys.version)')"; \
	if [ ! -x $(VPY) ] || [ "$$(cat $@ 2>/dev/null)" != "$$want" ]; then \
	  echo "creating $(VENV) with $(PYTHON)"; \
	  rm -rf $(VENV) && "$(PYTHON)" -m venv $(VENV) && \
	  $(VPY) -m pip install --quiet --upgrade pip && \
	  $(VPY) -m pip install --quiet "scikit-build-core>=0.10" && \
	  echo "$$want" > $@; \
	fi

debian-packages:
	@missing=""; for f in $(DEBIAN_FILES); do [ -e $$f ] || missing=yes; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing Debian packages: $(DEBIAN_PACKAGES)"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $(DEBIAN_PACKAGES) >/dev/null; \
	  else \
	    echo "error: the build needs the Debian packages $(DEBIAN_PACKAGES); run: sudo apt-get install $(DEBIAN_PACKAGES)" >&2; exit 1; \
	  fi; \
	fi

# The reference leak hunt (tests/leaks/): Debian's debug interpreter counts
# every reference (sys.gettotalrefcount), so the package is built against
# it, in an environment of its own.
LEAKS_PYTHON ?= /usr/bin/python3.11-dbg
LEAKS_VENV ?= .venv-leaks
LEAKS_BUILD_DIR ?= build/leaks-{wheel_tag}
LEAKS_DEBIAN_PACKAGES := python3.11-dbg libpython3.11-dbg python3.11-dev python3.11-venv
LEAKS_DEBIAN_FILES := $(LEAKS_PYTHON) /usr/include/python3.11d/Python.h /usr/lib/python3.11/ensurepip

# Debian's debug headers are symbolic links to the release ones, beside a
# debug pyconfig.h. GCC resolves the links of headers found in a system
# directory (which CMake makes the interpreter's), and would then take the
# release pyconfig.h next to them: modules without the debug build's
# reference counting, whose every release the total would miss.
LEAKS_BUILD_SETTINGS := -Ccmake.define.CMAKE_CXX_FLAGS=-fno-canonical-system-headers

leaks:
	$(MAKE) debian-packages DEBIAN_PACKAGES="$(LEAKS_DEBIAN_PACKAGES)" DEBIAN_FILES="$(LEAKS_DEBIAN_FILES)"
	PYTHONWARNINGS=ignore::ResourceWarning $(MAKE) install PYTHON=$(LEAKS_PYTHON) VENV=$(LEAKS_VENV) \
	  BUILD_DIR=$(LEAKS_BUILD_DIR) EXTRA_BUILD_SETTINGS="$(LEAKS_BUILD_SETTINGS)"
	cd tests && $(abspath $(LEAKS_VENV))/bin/python -m pytest leaks $(PYTEST_ARGS)

# valgrind memcheck over the texture tests, in the ordinary environment: no
# invalid access and no definite leak, and (tests/conftest.py) no texture
# left live and none released twice when the session ends. Every object is
# a malloc block (PYTHONMALLOC=malloc), so that memcheck sees each one.
VALGRIND_TESTS ?= test_texture_attributes.py test_texture_lifecycle.py test_texture_module.py test_headless_raylib.py
VALGRIND := valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite \
	--errors-for-leak-kinds=definite --num-callers=40 \
	--suppressions=$(abspath tests/sanitizers/valgrind-python.supp)

# hypothesis's pytest plugin alone takes a minute and a half to load under
# valgrind, and no texture test uses it.
valgrind: install
	$(MAKE) debian-packages DEBIAN_PACKAGES=valgrind DEBIAN_FILES=/usr/bin/valgrind
	cd tests && PYTHONMALLOC=malloc $(VALGRIND) $(abspath $(VPY)) -m pytest -p no:hypothesispytest \
	  $(VALGRIND_TESTS) $(PYTEST_ARGS)

# -- Packaging ----------------------------------------------------------------
# The sdist, and the wheel that the build frontend makes from it (in an
# isolated environment, so the declared build requirements are all it has).
# auditwheel names the manylinux tag the shared objects' symbol versions
# allow, and its repair writes that tag: there is nothing to graft, raylib is
# bundled in korrin.libs already.
DIST ?= dist
WHEEL_SETTINGS := $(filter-out -Cbuild-dir=%,$(BUILD_SETTINGS))

.PHONY: wheel wheel-test stubtest

wheel:
	$(MAKE) install EXTRAS=test,packaging
	@set -e; raw="$$(mktemp -d)"; trap 'rm -rf "$$raw"' EXIT; \
	$(VPY) -m build --outdir "$$raw" $(WHEEL_SETTINGS) .; \
	PATH="$(abspath $(VENV))/bin:$$PATH" $(VPY) -m auditwheel repair --wheel-dir "$$raw/tagged" "$$raw"/*.whl; \
	$(VPY) -m auditwheel show "$$raw"/tagged/*.whl; \
	mkdir -p $(DIST) && mv -f "$$raw"/*.tar.gz "$$raw"/tagged/*.whl $(DIST)/ && ls -l $(DIST)

# The wheel as a user gets it: installed with no index into a fresh
# environment outside the source tree (the test tools come afterwards, from
# the index), then the whole suite against it.
wheel-test: wheel
	@set -e; home="$$(mktemp -d)"; trap 'rm -rf "$$home"' EXIT; \
	"$(PYTHON)" -m venv "$$home/venv"; \
	"$$home/venv/bin/python" -m pip install --quiet --no-index --only-binary=:all: --find-links $(DIST) korrin; \
	"$$home/venv/bin/python" -m pip install --quiet "korrin[test]"; \
	cd tests && "$$home/venv/bin/python" -m pytest $(PYTEST_ARGS)

# mypy's stubtest over the installed package, run where no source tree can
# stand in for it; then the demo, type-checked strictly against the stubs.
stubtest:
	$(MAKE) install EXTRAS=test,typing
	cd tests && $(abspath $(VPY)) -m mypy.stubtest korrin --allowlist stubtest-allowlist.txt
	cd tests && $(abspath $(VPY)) -m mypy --strict ../examples/demo.py

# The differential oracle (tests/oracle) with its long `ci` profile, over
# 100,000 examples, shared among ORACLE_JOBS processes (each takes every
# ORACLE_JOBS-th test); ends with the number of examples that passed.
ORACLE_PROFILE ?= ci
ORACLE_JOBS ?= $(shell n=$$(nproc 2>/dev/null || echo 2); [ $$n -gt 8 ] && n=8; echo $$n)

oracle: install
	@set -u; logs="$$(mktemp -d)"; trap 'rm -rf "$$logs"' EXIT; pids=""; status=0; \
	for i in $$(seq 0 $$(($(ORACLE_JOBS) - 1))); do \
	  (cd tests && ORACLE_SHARD=$$i/$(ORACLE_JOBS) HYPOTHESIS_PROFILE=$(ORACLE_PROFILE) \
	    $(TEST_WRAPPER) $(abspath $(VPY)) -m pytest -p no:cacheprovider --hypothesis-show-statistics \
	    oracle $(PYTEST_ARGS) > "$$logs/$$i.log" 2>&1) & pids="$$pids $$!"; \
	done; \
	for pid in $$pids; do wait $$pid || status=1; done; \
	cat "$$logs"/*.log; \
	echo "oracle: $$(cat "$$logs"/*.log | grep -o '[0-9]* passing' | awk '{n += $$1} END {print n + 0}') examples passed in $(ORACLE_JOBS) processes"; \
	exit $$status

# atheris over fuzz/fuzz_korrin.py for FUZZ_SECONDS, from the kept corpus
# (fuzz/corpus, read only) and a working one in FUZZ_WORK, where findings
# land too (crash-*; move one into fuzz/regressions/ to keep it). FUZZ_ENV
# is put before the command, for an environment such as a sanitizer's.
FUZZ_SECONDS ?= 60
FUZZ_WORK ?= build/fuzz
FUZZ_ARGS ?=
FUZZ_ENV ?=

fuzz:
	$(MAKE) install EXTRAS=test,fuzz
	mkdir -p $(FUZZ_WORK)/corpus
	$(FUZZ_ENV) $(TEST_WRAPPER) $(abspath $(VPY)) fuzz/fuzz_korrin.py -max_total_time=$(FUZZ_SECONDS) \
	  -print_final_stats=1 -artifact_prefix=$(abspath $(FUZZ_WORK))/ $(FUZZ_ARGS) \
	  $(abspath $(FUZZ_WORK))/corpus $(abspath fuzz/corpus)

.PHONY: oracle fuzz

clean:
	rm -rf build dist $(VENV)

.PHONY: FORCE
FORCE:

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
