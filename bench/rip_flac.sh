#!/usr/bin/env bash
# A whole FLAC run of the ripper on a generated 12-track, 49-minute CUE/BIN
# image against cd-paranoia and flac on the same image; prints the BENCH
# rip-flac lines. Argument: the benchmark build folder.
set -euo pipefail
exec "$1/bin/rip_album" flac
