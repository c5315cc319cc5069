#!/bin/sh
# Runs a program as a client of an X server (Xvfb) of its own. The server
# picks a free display number itself (-displayfd), so that servers started
# side by side, by this build's tests or by anything else on the machine,
# never end up sharing one display: a search for a free number followed by
# a start leaves room for another search to find the same number. Access
# needs the server's cookie. The server ends with the program and is
# bounded in time. Usage: with-xvfb.sh program [arguments...]
set -u
dir=$(mktemp -d) || exit 1
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' INT TERM

# The server takes every cookie in its file, whatever display it names; the
# program's entry names the display once it is known.
: >"$dir/auth"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -q -f "$dir/auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" || exit 1
timeout 900 Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth "$dir/auth" \
    3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!

# The number is written, with a line end, once the server accepts clients.
tries=0
while ! grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null && [ "$tries" -lt 300 ]; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
    tries=$((tries + 1))
done
display=$(grep '^[0-9][0-9]*$' "$dir/display" 2>/dev/null)
if [ -z "$display" ]; then
    echo "with-xvfb.sh: the X server did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi
xauth -q -f "$dir/auth" add ":$display" MIT-MAGIC-COOKIE-1 "$cookie" || exit 1

DISPLAY=":$display" XAUTHORITY="$dir/auth" "$@"
