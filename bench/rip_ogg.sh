#!/usr/bin/env bash
# A whole OGG run of the ripper on a generated 12-track, 49-minute CUE/BIN
# image against cd-paranoia and oggenc on the same image; prints the BENCH
# rip-ogg lines. Argument: the benchmark build folder.
set -euo pipefail
exec "$1/bin/rip_album" ogg
