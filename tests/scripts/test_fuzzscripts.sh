#!/usr/bin/env bash
# The fuzz scripts on stand-in targets (small scripts that answer like a
# libFuzzer driver): a target named by a path relative to the caller's
# folder runs, as make fuzz names them; a target that runs no input fails.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$scratch/build/bin" "$scratch/seeds"
# Runs inputs: says so in libFuzzer's final statistics and notes where it ran.
cat >"$scratch/build/bin/fuzz_ini" <<'SH'
#!/usr/bin/env bash
echo ran >"$STANDIN_MARK"
echo "Done 7 runs in 1 second(s)"
echo "stat::number_of_executed_units: 7"
SH
# Ends at once, successfully, without running anything.
cat >"$scratch/build/bin/fuzz_idle" <<'SH'
#!/usr/bin/env bash
echo ran >"$STANDIN_MARK"
SH
chmod +x "$scratch/build/bin/fuzz_ini" "$scratch/build/bin/fuzz_idle"
export STANDIN_MARK="$scratch/mark"

# A relative build folder, as the Makefile passes it.
(cd "$scratch" && "$here/scripts/run-fuzzers.sh" build 1 fuzz_ini) >"$scratch/out" 2>&1
status=$?
[ $status -eq 0 ] || fail "run-fuzzers.sh with a relative build folder ended with $status: $(cat "$scratch/out")"
[ -f "$scratch/mark" ] || fail "the target named by a relative path never ran"
rm -f "$scratch/mark"

# fuzz-one.sh named relative to the caller's folder.
(cd "$scratch" && "$here/scripts/fuzz-one.sh" build/bin/fuzz_ini seeds 1 1) >"$scratch/out" 2>&1
status=$?
[ $status -eq 0 ] || fail "fuzz-one.sh with a relative target ended with $status: $(cat "$scratch/out")"
[ -f "$scratch/mark" ] || fail "fuzz-one.sh did not run the relative target"
rm -f "$scratch/mark"

# A target that runs no input is no successful smoke run.
"$here/scripts/fuzz-one.sh" "$scratch/build/bin/fuzz_idle" "$scratch/seeds" 1 1 >"$scratch/out" 2>&1
status=$?
[ $status -ne 0 ] || fail "a target that ran no input passed"
grep -q "ran no input" "$scratch/out" || fail "no reason given for the idle target: $(cat "$scratch/out")"

# A target that is not there fails with its name.
(cd "$scratch" && "$here/scripts/run-fuzzers.sh" build 1 fuzz_missing) >"$scratch/out" 2>&1
status=$?
[ $status -ne 0 ] || fail "a missing target passed"
grep -q "fuzz_missing" "$scratch/out" || fail "the missing target is not named"

[ $failures -eq 0 ] && echo "all fuzz script checks passed"
exit $((failures > 0))
