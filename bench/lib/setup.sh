# Sourced by bench/run.sh and bench/soak: installs what they need, builds the Release tree with
# the floor program, and prepares the private desktop they run in.
#
#   bench_setup PACKAGE...   (Debian packages needed beyond scripts/install-deps.sh)
#
# Leaves BENCH_* exported for the Python side and $python naming the interpreter; the caller
# then runs it with run_on_private_desktop (scripts/lib/private-desktop.sh). Nothing started
# outlives the caller, and everything written stays under build/bench and a temporary directory.

bench_setup() {
  "$root/scripts/install-deps.sh"

  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local SUDO=""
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
  read -r backend_port pages_port < <("$python" - <<'PY'
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in socks))
PY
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
  # ccache (when present) shares compiled objects with the other build folders.
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHUB_BUILD_TESTS=OFF -DHUB_BENCH_FLOOR=ON \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" \
    -DHUB_XCCONFIG="$build/bench.xcconfig" >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null

  # The keyring daemon and the bus live in this home; every program run gets its own below it.
  source "$root/scripts/lib/private-desktop.sh"
  make_private_home veltan-bench
  export BENCH_ROOT="$root" BENCH_BUILD="$build" BENCH_SANDBOX="$sandbox"
  export BENCH_BACKEND_PORT="$backend_port" BENCH_PAGES_PORT="$pages_port" BENCH_PYTHON="$python"
}
