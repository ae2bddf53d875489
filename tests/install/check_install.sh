#!/usr/bin/env bash
# Installs the build tree into a scratch prefix, then builds and runs a consumer project
# against it with find_package(Orvane), and imports the Python module from the prefix.
set -euo pipefail
build="$1"; source_dir="$2"; work="$3"
rm -rf "$work"; mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$source_dir" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer"
# The Python module, when built (the fourth argument names its interpreter), must import
# from the prefix alone: it finds our libraries through its own run path.
python="${4:-}"
if [[ -n "$python" ]]; then
  module=$(find "$work/prefix" -name 'orvane_background_py_brep*.so' -print -quit)
  if [[ -z "$module" ]]; then
    echo "the Python module was not installed" >&2
    exit 1
  fi
  env -u LD_LIBRARY_PATH PYTHONPATH="$(dirname "$module")" "$python" -c \
    "import orvane_background_py_brep as m; m.OrvaneBackgroundBRepLibrary.initialize()"
fi
