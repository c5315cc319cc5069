#!/usr/bin/env bash
# Opus encoding: ours against the peer tool on a generated 10-minute WAV; prints the BENCH
# opus-encode lines. Argument: the benchmark build folder.
set -euo pipefail
exec "$1/bin/opus_encode"
