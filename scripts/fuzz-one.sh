#!/usr/bin/env bash
# Runs one fuzz target for a bounded time: fuzz-one.sh BINARY SEED_DIR SECONDS [RANDOM_SEED]
# New inputs go to a scratch corpus; the committed seeds are only read. With
# RANDOM_SEED the mutations follow a fixed sequence, so a test run explores
# the same inputs every time (make fuzz leaves it random to find new ones).
# Succeeds only when the target ran inputs and found nothing: a target that
# ends without running any input fails.
set -euo pipefail
bin=$1 seeds=$2 secs=${3:-60} seed=${4:-}
if [ ! -x "$bin" ] || [ -d "$bin" ]; then
  echo "fuzz target not built: $bin" >&2
  exit 1
fi
# The run happens in a scratch folder: every path given relative to the
# caller's folder is made absolute first.
bin=$(realpath "$bin")
[ -d "$seeds" ] && seeds=$(realpath "$seeds")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
args=("$work/corpus")
[ -d "$seeds" ] && args+=("$seeds")
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$work"
opts=(-max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
[ -n "$seed" ] && opts+=(-seed="$seed")
status=0
"$bin" "${opts[@]}" "${args[@]}" 2>&1 | tee "$work/log" || status=$?
if [ "$status" -ne 0 ]; then
  exit "$status"
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9][0-9]*\).*/\1/p' "$work/log" | tail -n 1)
if [ -z "$runs" ] || [ "$runs" -eq 0 ]; then
  echo "fuzz target ran no input: $bin" >&2
  exit 1
fi
