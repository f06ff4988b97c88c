# Sourced by scripts that run the client on a Wayland display instead of Xvfb: weston's
# headless backend (no screen, no input devices, no seat) as the compositor.

# Starts weston headless on a socket of its own in $XDG_RUNTIME_DIR and waits for the socket,
# then points WAYLAND_DISPLAY at it, sets GDK_BACKEND=wayland and unsets DISPLAY, so that
# nothing started afterwards can fall back to an X server. Its process id is left in
# $weston_pid and its log in $weston_log; stop_headless_wayland ends it. Extra arguments go to
# weston (for example --scale=2). Returns non-zero, with the reason, when weston did not come
# up within 20 seconds.
start_headless_wayland() {
  local socket="veltan-wayland-$$"
  weston_log="$XDG_RUNTIME_DIR/$socket.log"
  # Without a configuration the desktop shell's defaults hold; --idle-time=0 keeps the output
  # from blanking (the pixman renderer gives screenshots something to read).
  weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --no-config \
    --use-pixman --width=1920 --height=1200 --log="$weston_log" "$@" >/dev/null 2>&1 &
  weston_pid=$!
  # The socket's lock file appears before the socket listens; the socket itself is the sign.
  local attempt
  for attempt in $(seq 200); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    if ! kill -0 "$weston_pid" 2>/dev/null; then
      echo "headless-wayland: weston ended during its start; its log:" >&2
      cat "$weston_log" >&2 2>/dev/null
      return 1
    fi
    sleep 0.1
  done
  if [ ! -S "$XDG_RUNTIME_DIR/$socket" ]; then
    echo "headless-wayland: weston's socket did not appear in $XDG_RUNTIME_DIR" >&2
    stop_headless_wayland
    return 1
  fi
  export WAYLAND_DISPLAY="$socket" GDK_BACKEND=wayland
  unset DISPLAY
}

# Ends the weston started by start_headless_wayland, by its process id, and waits for it.
stop_headless_wayland() {
  if [ -n "${weston_pid:-}" ]; then
    kill "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
    weston_pid=
  fi
}
