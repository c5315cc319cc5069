#!/usr/bin/env bash
# Idle memory: Lorimel with its main window and nothing played, against
# Audacious with its (GTK) main window, one after the other on one private
# Xvfb server with throw-away homes. Private dirty memory (what the process
# alone holds: heaps, stacks, written library data) and resident memory,
# IDLE_SETTLE_SECONDS (5) after the window appeared. Prints the BENCH
# idle-private lines. Argument: the benchmark build folder. Talks to no
# network.
set -euo pipefail

build=$(cd "$1" && pwd)
settle=${IDLE_SETTLE_SECONDS:-5}
lorimel="$build/bin/lorimel"
[ -x "$lorimel" ] || { echo "idle: $lorimel is missing; build with -DLORIMEL_BENCH=ON" >&2; exit 1; }
command -v audacious >/dev/null || { echo "idle: audacious is missing (scripts/install-deps.sh --bench)" >&2; exit 1; }
for t in Xvfb xdotool; do
  command -v "$t" >/dev/null || { echo "idle: $t is missing" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/lorimel-idle.XXXXXX")
xvfb_pid=
player_pid=
# shellcheck source=lib/xsession.sh
. "$(dirname "$0")/lib/xsession.sh"
trap end_session EXIT
trap 'exit 130' INT TERM HUP

start_xvfb idle
make_clean_env

private_kb() {
  awk '/^Private_Dirty:/ { s += $2 } END { print s + 0 }' "/proc/$1/smaps_rollup"
}
rss_kb() {
  awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"
}

# Starts one program, waits for its window, lets it settle; sets private
# and rss (kB).
measure() { # name command...
  local name=$1
  shift
  "${run_env[@]}" "$@" >"$tmp/$name.log" 2>&1 </dev/null &
  player_pid=$!
  if ! DISPLAY="$display" timeout 20 xdotool search --sync --onlyvisible --pid "$player_pid" \
    >/dev/null 2>&1; then
    echo "idle: no window of $name appeared" >&2
    tail -n 20 "$tmp/$name.log" >&2
    return 1
  fi
  sleep "$settle" &
  wait $!
  kill -0 "$player_pid" 2>/dev/null || { echo "idle: $name ended early" >&2; return 1; }
  private=$(private_kb "$player_pid")
  rss=$(rss_kb "$player_pid")
  stop_pid "$player_pid"
  player_pid=
}

measure lorimel "LORIMEL_HOME=$tmp/lorimel-home" QT_QPA_PLATFORM=xcb "$lorimel"
ours_private=$private
ours_rss=$rss
measure audacious audacious --gtk
theirs_private=$private
theirs_rss=$rss

echo "BENCH idle-private lorimel $ours_private kB (rss $ours_rss kB)"
echo "BENCH idle-private audacious $theirs_private kB (rss $theirs_rss kB)"
awk -v a="$ours_private" -v b="$theirs_private" 'BEGIN { printf "BENCH idle-private ratio %.2f x\n", a / b }'
