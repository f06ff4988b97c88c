#!/usr/bin/env bash
# Takes the README's pictures of the client (docs/screenshots/*.png, or the folder given as
# the first argument): the sign-in screen and its code step, the main window in the light and
# the dark appearance, and the profile and new-item menus open. It builds what is needed (the
# same build as scripts/test.sh), then starts the development hub and the real client under
# Xvfb inside a private D-Bus session with an unlocked gnome-keyring; the client signs in as
# the demo worker with the mailed code, typed as a person would type it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build="${HUB_BUILD_DIR:-$root/build/test}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DHUB_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target e2e_screenshots

out=$(mkdir -p "${1:-$root/docs/screenshots}" && cd "${1:-$root/docs/screenshots}" && pwd)

# Nothing of the user's own home, keyring or settings is touched.
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/veltan-screenshots.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox"/{home,data,config,cache,runtime}
chmod 700 "$sandbox/runtime"
export HOME="$sandbox/home" XDG_DATA_HOME="$sandbox/data" XDG_CONFIG_HOME="$sandbox/config"
export XDG_CACHE_HOME="$sandbox/cache" XDG_RUNTIME_DIR="$sandbox/runtime"
export ADW_DISABLE_PORTAL=1 GTK_A11Y=none NO_AT_BRIDGE=1
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export HUB_SCREENSHOT_DIR="$out" HUB_SCREENSHOTS="$build/bin/e2e_screenshots"

dbus-run-session -- sh -c '
  eval "$(printf %s veltan-screenshots | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  exec xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" "$HUB_SCREENSHOTS"
'
echo "Pictures in $out:"
ls "$out"
