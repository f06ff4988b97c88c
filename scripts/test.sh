#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs every test: unit tests, then integration and end-to-end tests under Xvfb inside a
# private D-Bus session with an unlocked gnome-keyring. Extra arguments go to ctest
# (for example: -L unit, or -R Session).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# ccache (when present) shares compiled objects between clones and build folders.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

build="${HUB_BUILD_DIR:-$root/build/test}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DHUB_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# Everything the tests write goes to a private home, never the user's own.
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/veltan-tests.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox"/{home,data,config,cache,runtime}
chmod 700 "$sandbox/runtime"
export HOME="$sandbox/home" XDG_DATA_HOME="$sandbox/data" XDG_CONFIG_HOME="$sandbox/config"
export XDG_CACHE_HOME="$sandbox/cache" XDG_RUNTIME_DIR="$sandbox/runtime"
export ADW_DISABLE_PORTAL=1 GTK_A11Y=none NO_AT_BRIDGE=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export HUB_CTEST_DIR="$build"

# The bus starts outside Xvfb and the keyring is unlocked up front, so nothing can wait on
# an invisible password prompt. Xvfb runs with -noreset: by default it resets itself whenever
# its last client leaves, and a client connecting during that reset (the next test's client,
# started right after the previous one quit) is refused the display.
dbus-run-session -- sh -c '
  eval "$(printf %s veltan-test-keyring | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  exec xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" ctest --test-dir "$HUB_CTEST_DIR" --output-on-failure -j2 "$@"
' veltan-tests "$@"
