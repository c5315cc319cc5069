#!/usr/bin/env bash
# Track extraction from a generated 10-minute CUE/BIN image against
# cd-paranoia on the same image; prints the BENCH rip-image lines.
# Argument: the benchmark build folder.
set -euo pipefail
exec "$1/bin/rip_image"
