#!/usr/bin/env bash
# Ogg Vorbis encoding at 128 kbit/s: ours against the peer tool on a generated 10-minute WAV; prints
# the BENCH ogg-encode lines. Argument: the benchmark build folder.
set -euo pipefail
exec "$1/bin/ogg_encode"
