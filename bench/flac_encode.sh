#!/usr/bin/env bash
# FLAC encoding: ours against the peer tool on a generated 10-minute WAV; prints the BENCH
# flac-encode lines. Argument: the benchmark build folder.
set -euo pipefail
exec "$1/bin/flac_encode"
