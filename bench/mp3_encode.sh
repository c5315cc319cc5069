#!/usr/bin/env bash
# MP3 encoding at 128 kbit/s: ours against the peer tool on a generated 10-minute WAV; prints
# the BENCH mp3-encode lines. Argument: the benchmark build folder.
set -euo pipefail
exec "$1/bin/mp3_encode"
