#!/usr/bin/env bash
# Installs what is needed, builds the client and the development hub, starts the hub on
# loopback and then the client configured for it (Config/App.xcconfig points at the hub).
# The hub's output, including the mailed sign-in codes, goes to build/run/devhub.log and to
# this terminal; the hub stops when the client exits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# ccache (when present) shares compiled objects between clones and build folders.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

build="$root/build/run"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUB_BUILD_TESTS=OFF -DHUB_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

log="$build/devhub.log"
: >"$log"
"$build/bin/veltan-devhub" --quiet > >(tee -a "$log") 2>&1 &
hub=$!
trap 'kill "$hub" 2>/dev/null || true' EXIT
# Wait for the hub to say it is ready (or to fail, for example on a port already in use).
for _ in $(seq 1 100); do
  grep -q '^ready' "$log" && break
  kill -0 "$hub" 2>/dev/null || { echo "The development hub did not start; see $log" >&2; exit 1; }
  sleep 0.1
done
echo
echo "Sign in with one of the demo addresses (e.g. worker@veltan.test); the code appears"
echo "here as 'mail to <e-mail>: <code>' and on http://127.0.0.1:8787/mailbox."
echo

"$build/bin/veltan-hub" "$@"
