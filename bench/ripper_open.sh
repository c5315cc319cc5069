#!/usr/bin/env bash
# Opening the CD ripper: the time from the menu click to the ripper window
# exposed (the encoder check, libSolcaro.so and its encoder loaded, the
# window made and painted), set against Lorimel's own exec-to-main-window
# time measured in the same run on the same private Xvfb server. One warm-up
# of each, then RUNS of each, alternating; medians. Prints
#   BENCH ripper-open open <ms> ms
#   BENCH ripper-open lorimel-start <ms> ms
#   BENCH ripper-open ratio <x> x
# Argument: the benchmark build folder. Talks to no network.
set -euo pipefail

build=$(cd "$1" && pwd)
runs=${RIPPER_RUNS:-7}
timeout_ms=20000
watch="$build/bin/first_window"
lorimel="$build/bin/lorimel"
opener="$build/bin/ripper_open"
for f in "$watch" "$lorimel" "$opener" "$build/bin/libSolcaro.so"; do
  [ -e "$f" ] || { echo "ripper-open: $f is missing; build with -DLORIMEL_BENCH=ON" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "ripper-open: Xvfb is missing" >&2; exit 1; }

# shellcheck source=lib/xsession.sh
. "$(dirname "$0")/lib/xsession.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/lorimel-ripper.XXXXXX")
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  remove_scratch
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

start_xvfb ripper-open
make_clean_env

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1;
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

: >"$tmp/start.ms"
: >"$tmp/open.ms"
for i in $(seq 0 "$runs"); do
  start=$("${run_env[@]}" LORIMEL_HOME="$tmp/lorimel-home" QT_QPA_PLATFORM=xcb \
    "$watch" "$timeout_ms" "$lorimel" 2>>"$tmp/start.log") ||
    { echo "ripper-open: Lorimel did not start" >&2; tail -n 20 "$tmp/start.log" >&2; exit 1; }
  open=$("${run_env[@]}" LORIMEL_HOME="$tmp/lorimel-home" QT_QPA_PLATFORM=xcb \
    LORIMEL_MPV_OPTIONS=ao=null,vo=null "$opener" "$timeout_ms" 2>>"$tmp/open.log") ||
    { echo "ripper-open: the ripper did not open" >&2; tail -n 20 "$tmp/open.log" >&2; exit 1; }
  # Run 0 is the warm-up.
  if [ "$i" -gt 0 ]; then
    echo "$start" >>"$tmp/start.ms"
    echo "$open" >>"$tmp/open.ms"
  fi
done

started=$(median <"$tmp/start.ms")
opened=$(median <"$tmp/open.ms")
echo "BENCH ripper-open open $opened ms"
echo "BENCH ripper-open lorimel-start $started ms"
awk -v a="$opened" -v b="$started" 'BEGIN { printf "BENCH ripper-open ratio %.2f x\n", a / b }'
