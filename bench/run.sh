#!/usr/bin/env bash
# Start-up and memory benchmark: the client against Chromium's app mode on the development
# hub's pages, side by side in one run. See bench/README.md for what it measures.
#
#   ./bench/run.sh [--runs N] [--variant NAME:VAR=VALUE[,VAR=VALUE...]] [--skip-chromium]
#
# It installs what it needs, builds a Release tree into build/bench, and runs bench/bench.py
# inside a private D-Bus session with an unlocked gnome-keyring and Xvfb. Nothing it starts
# outlives it, and everything it writes stays under build/bench and a temporary directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

# What only the benchmark needs: the browser it compares against, a way to type into the
# client, and Debian's Python for the harness itself.
extra=(chromium xdotool python3 mesa-utils)
missing=()
for p in "${extra[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
python=/usr/bin/python3

# The hub runs on two free loopback ports; the client finds them in the Info.plist built from
# an xcconfig that differs from the default one only in those ports.
build="${HUB_BENCH_BUILD_DIR:-$root/build/bench}"
mkdir -p "$build"
read -r backend_port pages_port < <("$python" - <<'EOF'
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in socks))
EOF
)
sed -e "s#localhost:8788#localhost:$pages_port#" -e "s#127.0.0.1:8787#127.0.0.1:$backend_port#" \
  "$root/Config/App.xcconfig" >"$build/bench.xcconfig.new"
# Rewritten only on change, so an unchanged tree is not reconfigured.
if ! cmp -s "$build/bench.xcconfig.new" "$build/bench.xcconfig"; then
  mv "$build/bench.xcconfig.new" "$build/bench.xcconfig"
else
  rm "$build/bench.xcconfig.new"
fi

echo "Building the Release tree in $build ..." >&2
# Release at -O2, as distributions build it (GCC 12 at -O3 warns falsely inside libstdc++).
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHUB_BUILD_TESTS=OFF \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DHUB_XCCONFIG="$build/bench.xcconfig" >/dev/null
cmake --build "$build" -j2 >/dev/null

# The keyring daemon and the bus live in this home; every client run gets its own below it.
source "$root/scripts/lib/private-desktop.sh"
make_private_home veltan-bench
export BENCH_ROOT="$root" BENCH_BUILD="$build" BENCH_SANDBOX="$sandbox"
export BENCH_BACKEND_PORT="$backend_port" BENCH_PAGES_PORT="$pages_port" BENCH_PYTHON="$python"

run_on_private_desktop "$python" "$root/bench/bench.py" "$@"
