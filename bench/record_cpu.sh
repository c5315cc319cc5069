#!/usr/bin/env bash
# CPU time of recording 60 s at 48000 Hz stereo 16-bit from the ALSA file
# plug-in; prints the BENCH record-cpu lines. Argument: the benchmark build folder.
set -euo pipefail
exec "$1/bin/record_cpu"
