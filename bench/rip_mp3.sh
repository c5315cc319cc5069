#!/usr/bin/env bash
# A whole MP3 run of the ripper on a generated 12-track, 49-minute CUE/BIN
# image against cd-paranoia and lame on the same image; prints the BENCH
# rip-mp3 lines. Argument: the benchmark build folder.
set -euo pipefail
exec "$1/bin/rip_album" mp3
