#!/usr/bin/env bash
# Builds the Debian package of the client, build/package/veltan-hub_<version>_<arch>.deb, and
# prints its path. It installs what the build needs, configures a Release build of the client
# alone (no tests, no development hub), builds it and runs CPack.
#
# A firm builds its own package, pointing at its own hub, from its own copy of
# Config/App.xcconfig:   ./scripts/package.sh --config path/to/firm.xcconfig
# Any other argument goes to cmake's configure step (CI adds -DHUB_WARNINGS_AS_ERRORS=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

config="$root/Config/App.xcconfig"
cmake_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --config) config="${2:?--config needs a file}"; shift 2 ;;
    --config=*) config="${1#--config=}"; shift ;;
    *) cmake_args+=("$1"); shift ;;
  esac
done
[ -f "$config" ] || { echo "No such xcconfig file: $config" >&2; exit 1; }
config=$(realpath "$config")

"$root/scripts/install-deps.sh"
# ccache (when present) shares compiled objects between clones and build folders.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

build="$root/build/package"
# The xcconfig and the warnings choice are given every time, so that an earlier run's choice
# left in the cache never slips into this package. The install step is told not to build
# everything first: only the client and its data go into the package.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHUB_BUILD_TESTS=OFF \
  -DHUB_XCCONFIG="$config" -DHUB_WARNINGS_AS_ERRORS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  "${cmake_args[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target veltan-hub hub_data hub_icons
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/*.deb
