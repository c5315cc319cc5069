#!/usr/bin/env bash
# The cost of the AccurateRip checksums and the CRC-32 during extraction of
# a generated 10-minute image; prints the BENCH rip-verify lines.
# Argument: the benchmark build folder.
set -euo pipefail
exec "$1/bin/rip_verify"
