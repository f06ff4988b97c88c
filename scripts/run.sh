#!/usr/bin/env bash
# Installs what is needed, builds the client and starts it against the local development hub.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build="$root/build/run"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHUB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

exec "$build/bin/veltan-hub" "$@"
