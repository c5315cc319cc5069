#!/bin/sh
# Runs a program as a client of a headless Wayland compositor (weston) of
# its own: a private runtime folder, a socket of its own name, software
# OpenGL. The compositor ends with the program, and both are bounded in
# time. Usage: with-weston.sh program [arguments...]
set -u
runtime=$(mktemp -d) || exit 1
chmod 700 "$runtime"
socket=lorimel-test
weston_pid=
cleanup() {
    if [ -n "$weston_pid" ]; then
        kill "$weston_pid" 2>/dev/null
        wait "$weston_pid" 2>/dev/null
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT INT TERM

XDG_RUNTIME_DIR="$runtime" timeout 600 weston --backend=headless-backend.so --use-pixman \
    --socket="$socket" --no-config --width=1280 --height=1024 --idle-time=0 \
    >"$runtime/weston.log" 2>&1 &
weston_pid=$!

tries=0
while [ ! -S "$runtime/$socket" ] && [ "$tries" -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
if [ ! -S "$runtime/$socket" ]; then
    echo "with-weston.sh: the compositor did not start" >&2
    cat "$runtime/weston.log" >&2
    exit 1
fi

XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
    LIBGL_ALWAYS_SOFTWARE=1 timeout 500 "$@"
