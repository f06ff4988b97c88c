# Sourced by the scripts that run the client away from the user's own desktop (tests,
# screenshots, benchmark): a throw-away home, and a private D-Bus session with an unlocked
# gnome-keyring around Xvfb or a headless Wayland compositor.

# Makes a private home below $TMPDIR, removed when the script exits, and points HOME, the XDG
# folders and TMPDIR into it (so files left by a process that dies, such as a death test's
# child, go with it too). Its path is left in $sandbox.
make_private_home() {
  sandbox=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap 'rm -rf "$sandbox"' EXIT
  mkdir -p "$sandbox"/{home,data,config,cache,runtime,tmp}
  chmod 700 "$sandbox/runtime"
  export HOME="$sandbox/home" XDG_DATA_HOME="$sandbox/data" XDG_CONFIG_HOME="$sandbox/config"
  export XDG_CACHE_HOME="$sandbox/cache" XDG_RUNTIME_DIR="$sandbox/runtime" TMPDIR="$sandbox/tmp"
}

# The start of every private session: the keyring unlocked and on the bus, or the reason why not.
# Run by `sh -c` inside dbus-run-session.
_private_keyring_script='
    eval "$(printf %s veltan-private-keyring | gnome-keyring-daemon --unlock --components=secrets)"
    export GNOME_KEYRING_CONTROL
    # The daemon may take its name on the bus a moment after it answered; a loaded machine is
    # given up to 20 seconds.
    for attempt in $(seq 200); do
      owned=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>&1)
      [ "$owned" = "(true,)" ] && break
      sleep 0.1
    done
    if [ "$owned" != "(true,)" ]; then
      echo "private-desktop: gnome-keyring did not come up: no Secret Service on the private session bus ($owned)" >&2
      exit 1
    fi
    locked=$(gdbus call --session --dest org.freedesktop.secrets \
      --object-path /org/freedesktop/secrets/aliases/default --method org.freedesktop.DBus.Properties.Get \
      org.freedesktop.Secret.Collection Locked 2>&1)
    if [ "$locked" != "(<false>,)" ]; then
      echo "private-desktop: the keyring did not come up unlocked ($locked)" >&2
      exit 1
    fi
'

# Runs a command in a private D-Bus session with an unlocked gnome-keyring, under Xvfb. The bus
# starts outside Xvfb and the keyring is unlocked up front, so nothing can wait on an invisible
# password prompt. Xvfb runs with -noreset: by default it resets itself whenever its last
# client leaves, and a client connecting during that reset (the next test's client, started
# right after the previous one quit) is refused the display.
#
# The run fails, with the reason, when the keyring did not come up: the Secret Service must be
# on the bus and its default collection unlocked. Without that, every test that keeps a session
# would fail one by one with an error far from its cause (or, run elsewhere, skip).
run_on_private_desktop() {
  dbus-run-session -- sh -c "$_private_keyring_script"'
    exec xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" "$@"
  ' private-desktop "$@"
}

# The same private session with weston's headless backend in place of Xvfb
# (scripts/lib/headless-wayland.sh): no X display at all, GDK_BACKEND=wayland. Extra weston
# arguments go in $HUB_WESTON_ARGS (for example --scale=2).
run_on_private_wayland() {
  dbus-run-session -- bash -c "$_private_keyring_script"'
    source "$0"
    start_headless_wayland ${HUB_WESTON_ARGS:-} || exit 1
    "$@"
    status=$?
    stop_headless_wayland
    exit $status
  ' "$(dirname "${BASH_SOURCE[0]}")/headless-wayland.sh" "$@"
}
