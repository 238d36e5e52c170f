# The project's commands. `make demo` and `make test` do all the set-up on a
# fresh machine: a virtual environment with the target interpreter, the Debian
# packages the build needs, the package and its extras.
#
#   make test                      build, install into .venv, run the tests
#   make demo                      the same, then run the demo
#   make test PYTHON=/path/python  another interpreter (3.11 to 3.13)
#   make test RAYLIB=/path/libraylib.so.600   link a real raylib instead

PYTHON_VERSION ?= 3.12
PYTHON ?= $(shell scripts/find-python.sh $(PYTHON_VERSION))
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

.PHONY: test demo bench install debian-packages venv clean

test: install
	cd tests && ../$(VPY) -m pytest $(PYTEST_ARGS)

demo: install
	$(VPY) examples/demo.py

# The benchmark: korrin against pygame-ce and the interpreter's floor, and
# native callers through Rect's table (Google Benchmark).
bench:
	$(MAKE) install EXTRAS=test,bench
	cd bench && ../$(VPY) bench_rect.py $(BENCH_ARGS)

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

clean:
	rm -rf build dist $(VENV)

.PHONY: FORCE
FORCE:
