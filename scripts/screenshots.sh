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
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DHUB_SANITIZE=ON -DHUB_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target e2e_screenshots

out=$(mkdir -p "${1:-$root/docs/screenshots}" && cd "${1:-$root/docs/screenshots}" && pwd)

# Nothing of the user's own home, keyring or settings is touched.
source "$root/scripts/lib/private-desktop.sh"
make_private_home veltan-screenshots
export ADW_DISABLE_PORTAL=1 GTK_A11Y=none NO_AT_BRIDGE=1
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export HUB_SCREENSHOT_DIR="$out"

run_on_private_desktop "$build/bin/e2e_screenshots"
echo "Pictures in $out:"
ls "$out"
