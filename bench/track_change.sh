#!/usr/bin/env bash
# Plays 1,000 short WAV files one after the other with the real engine (no
# sound device, no picture) and prints the growth of private memory per
# 1,000 track changes (BENCH track-change-growth). Argument: the benchmark
# build folder.
set -euo pipefail
export QT_QPA_PLATFORM=offscreen
export LORIMEL_MPV_OPTIONS=ao=null,vo=null
exec "$1/bin/track_change"
