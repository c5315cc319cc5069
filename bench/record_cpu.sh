#!/usr/bin/env bash
# Recording costs. First the capture thread alone: 60 s at 48000 Hz stereo
# 16-bit from the ALSA file plug-in as fast as it reads (BENCH record-cpu).
# Then the whole player process recording RECORD_SECONDS (60) of 44100 Hz
# stereo 16-bit through the recorder window on a private Xvfb server,
# against arecord recording the same from the same device with the same
# buffer and period: ALSA's file plug-in reading a FIFO that is fed at the
# real rate, a period at a time. Prints the CPU seconds of each and
#     BENCH record-process-cpu ratio <player / arecord> x
# Argument: the benchmark build folder.
set -euo pipefail

build=$(cd "$1" && pwd)
seconds=${RECORD_SECONDS:-60}
for t in Xvfb arecord; do
  command -v "$t" >/dev/null || { echo "record_cpu: $t is missing (scripts/install-deps.sh --bench)" >&2; exit 1; }
done

"$build/bin/record_cpu"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/lorimel-record.XXXXXX")
xvfb_pid=
player_pid=
feed_pid=
# shellcheck source=lib/xsession.sh
. "$(dirname "$0")/lib/xsession.sh"
end_all() {
  stop_pid "$feed_pid"
  end_session
}
trap end_all EXIT
trap 'exit 130' INT TERM HUP

start_xvfb record_cpu
make_clean_env

fifo="$tmp/capture.fifo"
mkfifo "$fifo"
cat >"$tmp/asound.conf" <<EOF
pcm.!default { type file slave.pcm "silence" file "/dev/null" infile "$fifo" format "raw" }
pcm.silence { type null }
EOF
run_env+=(ALSA_CONFIG_PATH="$tmp/asound.conf")

# Starts the feed, a little longer than the recording so that the recorder
# is the one that stops.
start_feed() {
  "$build/bin/paced_feed" "$fifo" $((seconds + 10)) 44100 100 &
  feed_pid=$!
}

start_feed
read -r lorimel_during lorimel_whole lorimel_window < <("${run_env[@]}" LORIMEL_HOME="$tmp/lorimel-home" \
  QT_QPA_PLATFORM=xcb "$build/bin/record_window" "$seconds" "$tmp/lorimel.wav" 2>"$tmp/lorimel.log" \
  || { tail -n 20 "$tmp/lorimel.log" >&2; echo fail fail fail; })
stop_pid "$feed_pid"
[ "$lorimel_during" != fail ] || { echo "record_cpu: the recorder window did not record" >&2; exit 1; }

# arecord's CPU time from the shell's account of its children, to the
# millisecond.
start_feed
children=$( (
  "${run_env[@]}" arecord -q -D default -t wav -f S16_LE -c 2 -r 44100 -B 2000000 -F 100000 \
    -d "$seconds" "$tmp/arecord.wav" 2>"$tmp/arecord.log" || exit 1
  times
) | tail -n 1) || { tail -n 20 "$tmp/arecord.log" >&2; exit 1; }
stop_pid "$feed_pid"
feed_pid=
arecord_cpu=$(echo "$children" | awk '{
  t = 0
  for (i = 1; i <= 2; i++) { split($i, p, "m"); t += p[1] * 60 + p[2] }
  printf "%.3f", t }')

echo "BENCH record-process-cpu lorimel $lorimel_during s (window thread $lorimel_window s, whole run $lorimel_whole s)"
echo "BENCH record-process-cpu arecord $arecord_cpu s"
awk -v a="$lorimel_during" -v b="$arecord_cpu" \
  'BEGIN { printf "BENCH record-process-cpu ratio %.2f x\n", (b > 0 ? a / b : 0) }'
