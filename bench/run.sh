#!/usr/bin/env bash
# Start-up, memory and switching benchmark: the client against the floor (a bare WebKitGTK
# program, bench/floor) and Chromium's app mode on the development hub's pages, side by side in
# one run. See bench/README.md for what it measures.
#
#   ./bench/run.sh [--quick] [--runs N] [--switches N] [--first-start]
#                  [--variant NAME:VAR=VALUE[,VAR=VALUE...]] [--skip-chromium] [--skip-floor] [--start-only]
#
# It installs what it needs, builds a Release tree into build/bench, and runs bench/bench.py
# inside a private D-Bus session with an unlocked gnome-keyring and Xvfb. Nothing it starts
# outlives it, and everything it writes stays under build/bench and a temporary directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/lib/setup.sh"

# What only the benchmark needs: the browser it compares against, a way to type into the
# programs, glxinfo to tell the display's OpenGL, and Debian's Python for the harness.
bench_setup chromium xdotool python3 mesa-utils

run_on_private_desktop "$python" "$root/bench/bench.py" "$@"
