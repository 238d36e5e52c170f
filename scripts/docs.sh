#!/bin/sh
# Builds the documentation site from docs/ into build/docs/html with the
# Sphinx of the interpreter given (default python3), which needs the `docs`
# extra. Every warning fails the build. The build starts from nothing each
# time: Sphinx reports a page's warnings only when it reads the page, so a
# build that reused the last one's could pass over a broken page.
set -eu
python="${1:-python3}"
cd "$(dirname "$0")/.."
rm -rf build/docs
"$python" -m sphinx --fail-on-warning --quiet --builder html \
    --doctree-dir build/docs/doctrees docs build/docs/html
echo "docs: build/docs/html/index.html"
