#!/usr/bin/env bash
# Runs the fuzz targets of a LORIMEL_FUZZ build: run-fuzzers.sh BUILD SECONDS [TARGET...]
# Without targets every fuzz/fuzz_*.cpp is run. BUILD may be relative to the
# current folder.
set -uo pipefail
build=$1 secs=${2:-60}
shift 2 || shift $#
here=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -d "$build" ]; then
  echo "no fuzz build at $build" >&2
  exit 1
fi
build=$(cd "$build" && pwd)
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in "$here"/fuzz/fuzz_*.cpp; do
    names+=("$(basename "$src" .cpp)")
  done
fi
status=0
for name in "${names[@]}"; do
  echo "== $name ($secs s)"
  if ! "$here/scripts/fuzz-one.sh" "$build/bin/$name" "$here/fuzz/corpus/$name" "$secs"; then
    echo "FAILED: $name"
    status=1
  fi
done
exit $status
