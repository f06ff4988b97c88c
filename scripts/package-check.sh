#!/usr/bin/env bash
# Checks the Debian package as a user gets it: builds it with scripts/package.sh (warnings as
# errors, as in every CI build), looks into it with dpkg-deb, validates its AppStream metainfo
# and desktop file, unpacks it into a temporary root, asks the unpacked client for its version
# and help, and signs in with the unpacked client against the development hub.
#
# The sign-in is the end-to-end test SignIn.TheMailedCodeSignsTheWorkerIn of the test build
# given as the first argument (default: build/test, as scripts/test.sh builds it), pointed at
# the unpacked tree through HUB_E2E_CLIENT_PREFIX, which only the test harness reads; with it
# runs DesktopEntry.*, which holds the packaged desktop file against the client's window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
test_build=$(realpath "${1:-${HUB_BUILD_DIR:-$root/build/test}}")
[ -f "$test_build/CMakeCache.txt" ] || {
  echo "No test build in $test_build; scripts/test.sh makes it" >&2
  exit 1
}

fail() {
  echo "package check: $*" >&2
  exit 1
}

deb=$("$root/scripts/package.sh" -DHUB_WARNINGS_AS_ERRORS=ON | tail -n 1)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/package/CMakeCache.txt")
app=cz.veltan.Hub
echo "package check: $deb"

# The control data: name, version and the libraries dpkg-shlibdeps found in the executable.
info=$(dpkg-deb --info "$deb")
field() { sed -n "s/^ $1: //p" <<<"$info"; }
[ "$(field Package)" = veltan-hub ] || fail "the package is not called veltan-hub"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), project version $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "wrong architecture $(field Architecture)"
for library in libgtk-4-1 libadwaita-1-0 libwebkitgtk-6.0-4 libsecret-1-0 libsoup-3.0-0 libc6; do
  grep -q "\b$library\b" <<<"$(field Depends)" || fail "Depends lacks $library: $(field Depends)"
done

# The files, each where the client or the desktop looks for it, and nothing outside /usr.
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
expected=(
  ./usr/bin/veltan-hub
  ./usr/share/$app/Info.plist
  ./usr/share/$app/schemas/$app.gschema.xml
  ./usr/share/$app/schemas/gschemas.compiled
  ./usr/share/glib-2.0/schemas/$app.gschema.xml
  ./usr/share/applications/$app.desktop
  ./usr/share/dbus-1/services/$app.service
  ./usr/share/metainfo/$app.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/$app.svg
  ./usr/share/icons/hicolor/symbolic/apps/$app-symbolic.svg
)
sizes=(16 24 32 48 64 128 256 512)
for size in "${sizes[@]}"; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$contents" || fail "$path is missing"
done
outside=$(grep -v '^\./usr/' <<<"$contents" | grep -vx '\./' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

# The unpacked tree: metadata that validates, icons of the sizes their folders name, and the
# version of the project in the Info.plist the client reads.
unpacked=$(mktemp -d "${TMPDIR:-/tmp}/veltan-package.XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
usr="$unpacked/usr"
appstreamcli validate --no-net "$usr/share/metainfo/$app.metainfo.xml"
desktop-file-validate "$usr/share/applications/$app.desktop"
grep -qx "Exec=/usr/bin/veltan-hub --gapplication-service" "$usr/share/dbus-1/services/$app.service" ||
  fail "the D-Bus service file does not start /usr/bin/veltan-hub as a service"
for size in "${sizes[@]}"; do
  file "$usr/share/icons/hicolor/${size}x${size}/apps/$app.png" | grep -q "PNG image data, $size x $size," ||
    fail "the ${size}x${size} icon is not a $size×$size PNG"
done
grep -q "<string>$version</string>" "$usr/share/$app/Info.plist" || fail "Info.plist does not carry version $version"

# The unpacked client answers --version and --help by itself, without a display.
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/veltan-hub" --version)
[ "$answer" = "VELTAN Hub $version" ] || fail "--version printed \"$answer\""
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/veltan-hub" --help)
grep -q -- "--version *Vypíše verzi aplikace a skončí" <<<"$help" || fail "--help does not describe --version in Czech: $help"
echo "package check: veltan-hub --version: $answer"

# One sign-in from the unpacked tree, and its window against its desktop file, in a private home
# and desktop as scripts/test.sh runs tests.
cmake --build "$test_build" -j"$(nproc)" --target e2e_tests
source "$root/scripts/lib/private-desktop.sh"
make_private_home veltan-package-check
trap 'rm -rf "$unpacked" "$sandbox"' EXIT
export ADW_DISABLE_PORTAL=1 GTK_A11Y=none NO_AT_BRIDGE=1
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export HUB_E2E_CLIENT_PREFIX="$usr"
run_on_private_desktop "$test_build/bin/e2e_tests" \
  --gtest_filter='SignIn.TheMailedCodeSignsTheWorkerIn:DesktopEntry.*'
echo "package check: passed"
