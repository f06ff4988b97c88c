#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs every test: unit tests, then integration and end-to-end tests under Xvfb inside a
# private D-Bus session with an unlocked gnome-keyring, then the Wayland subset of the
# end-to-end tests under a headless weston. Extra arguments go to ctest
# (for example: -L unit, or -R Session).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# ccache (when present) shares compiled objects between clones and build folders.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

build="${HUB_BUILD_DIR:-$root/build/test}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DHUB_SANITIZE=ON -DHUB_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# The release package, on a full run (no ctest arguments; CI's run): built as the README
# builds it, looked into, validated, and signed in with from its unpacked tree. It runs before
# the private home below, so that its Release build still finds the user's ccache.
if [ $# -eq 0 ]; then
  "$root/scripts/package-check.sh" "$build"
fi

# Everything the tests write goes to a private home, never the user's own.
source "$root/scripts/lib/private-desktop.sh"
make_private_home veltan-tests
export ADW_DISABLE_PORTAL=1 GTK_A11Y=none NO_AT_BRIDGE=1
# Here the desktop is always there: a test that finds no display, session bus or keyring fails
# instead of skipping, so that a green run has run everything it lists.
export HUB_REQUIRE_DESKTOP=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The end-to-end tests labelled "wayland" run on weston's headless backend instead of Xvfb, in a
# session of their own (scripts/lib/headless-wayland.sh); every other test runs under Xvfb.
# HUB_DISPLAY picks one of the two runs: x11 (Xvfb only) or wayland (weston only, for example
# `HUB_DISPLAY=wayland ./scripts/test.sh -L wayland`). Without it, a full run (no arguments) does
# both and a run with arguments only the Xvfb one.
display="${HUB_DISPLAY:-}"
if [ -z "$display" ]; then
  display=$([ $# -eq 0 ] && echo both || echo x11)
fi
if [ "$display" != wayland ]; then
  run_on_private_desktop ctest --test-dir "$build" --output-on-failure -j2 -LE wayland "$@"
fi
if [ "$display" != x11 ]; then
  run_on_private_wayland ctest --test-dir "$build" --output-on-failure -L wayland "$@"
fi

# --- Fuzz targets -----------------------------------------------------------------------
# A full run (no arguments) also runs every parser's fuzz target for HUB_FUZZ_SECONDS seconds
# (default 10; 0 skips them), which keeps them building and passing. Long runs are
# scripts/fuzz.sh with more seconds.
fuzz_seconds="${HUB_FUZZ_SECONDS:-10}"
if [ $# -eq 0 ] && [ "$fuzz_seconds" != 0 ]; then
  "$root/scripts/fuzz.sh" "$fuzz_seconds"
fi
