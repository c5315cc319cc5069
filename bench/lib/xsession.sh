# Shared by the benchmarks that start windowed programs: a private Xvfb
# server and a clean environment for every program measured. Source it after
# setting $tmp (a scratch folder) and $build (the bench build folder).

# Starts Xvfb on a free display (it writes the number to fd 3); sets
# $xvfb_pid and $display, or exits when the server does not come up.
start_xvfb() { # caller name for messages
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$tmp/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$tmp/display" ] || { echo "$1: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
  display=":$(tr -d '[:space:]' <"$tmp/display")"
}

# The same clean environment for every program: throw-away home and XDG
# folders, a Lorimel program folder with the shipped data, and no session
# bus (no program may hand its start to an instance found there). The
# runtime folder is on a memory file system where there is one, as a
# desktop session's is (/run/user is one). Sets $home, $runtime_dir and the
# command prefix array $run_env.
make_clean_env() {
  home="$tmp/home"
  mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$tmp/lorimel-home"
  runtime_dir=
  if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && [ -w /dev/shm ]; then
    runtime_dir=$(mktemp -d /dev/shm/lorimel-bench.XXXXXX) || runtime_dir=
  fi
  if [ -z "$runtime_dir" ]; then
    runtime_dir="$home/runtime"
    mkdir -p "$runtime_dir"
  fi
  chmod 700 "$runtime_dir"
  for d in Langs Colors CurrentColor.clr; do
    [ -e "$build/bin/$d" ] && cp -r "$build/bin/$d" "$tmp/lorimel-home/"
  done
  run_env=(env -i PATH="$PATH" HOME="$home" DISPLAY="$display" LANG=C.UTF-8
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$runtime_dir"
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent)
}

# Ends a process: TERM, up to 3 s to go, then KILL. Nothing for an empty pid
# or one already gone.
stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 30); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# Removes the scratch folder and the runtime folder made for it.
remove_scratch() {
  rm -rf "$tmp"
  [ -n "${runtime_dir:-}" ] && rm -rf "$runtime_dir"
  return 0
}

# The exit trap of a benchmark that runs one player at a time in its own
# Xvfb: the player ($player_pid), the server and the scratch folder go.
end_session() {
  stop_pid "${player_pid:-}"
  stop_pid "${xvfb_pid:-}"
  remove_scratch
}
