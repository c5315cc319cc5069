#!/usr/bin/env bash
# The cost of the AccurateRip checksums and the CRC-32 during extraction of
# a generated 10-minute image; prints the BENCH rip-verify lines.
# Arguments: the benchmark build folder, and optionally the vector level of
# the rips (plain, wide or widest; the processor's own by default).
set -euo pipefail
exec "$1/bin/rip_verify" "${@:2}"
