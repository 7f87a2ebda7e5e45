#!/usr/bin/env bash
# Stages the install below a scratch folder and packs it as a .deb, then checks what a user and
# Debian's tools meet: the file lists, the desktop entry, the AppStream metainfo, the icons, the man
# page, the package's control fields, the packaged program against the system's libraries, lintian.
# Everything is written below a temporary folder; the system is only read.
#   install-and-package.sh BUILD_DIR VERSION RENDER_ICON_TOOL
set -euo pipefail
build=$1
version=$2
render_icon=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The tools' caches and the program's settings stay in the scratch folder too.
export HOME=$scratch/home XDG_CACHE_HOME=$scratch/home/.cache XDG_CONFIG_HOME=$scratch/home/.config
mkdir -p "$HOME"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

sizes=(16 22 24 32 48 64 128 256)
# The files below usr/ that both an install and the package hold.
common_files() {
    echo bin/quaddle
    echo share/applications/org.example.Quaddle.desktop
    echo share/metainfo/org.example.Quaddle.metainfo.xml
    for size in "${sizes[@]}"; do echo "share/icons/hicolor/${size}x${size}/apps/quaddle.png"; done
    echo share/icons/hicolor/scalable/apps/quaddle.svg
}

# check_files DIR EXPECTED: DIR holds exactly the EXPECTED files (and links), no more.
check_files() {
    local found
    found=$(cd "$1" && find . \( -type f -o -type l \) -printf '%P\n' | sort)
    if [ "$found" != "$(sort <<<"$2")" ]; then
        fail "files in $1 differ from those expected (< expected, > found):"
        diff <(sort <<<"$2") <(echo "$found") >&2 || true
    fi
}

# check_tree ROOT: the desktop entry, the metainfo, the icons and the man page below ROOT/usr.
check_tree() {
    local usr=$1/usr out
    out=$(desktop-file-validate "$usr/share/applications/org.example.Quaddle.desktop" 2>&1) ||
        true
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    # Also checks that the metainfo's launchable names the installed desktop entry.
    out=$(appstreamcli validate-tree --no-net "$1" 2>&1) || fail "appstreamcli: $out"
    for size in "${sizes[@]}"; do
        local png=$usr/share/icons/hicolor/${size}x${size}/apps/quaddle.png
        local kind
        kind=$(file -b "$png")
        [[ $kind == "PNG image data, $size x $size,"* ]] || fail "$png is not a ${size}x${size} PNG: $kind"
    done
    "$render_icon" "$usr/share/icons/hicolor/scalable/apps/quaddle.svg" 64 "$scratch/svg.png" ||
        fail "the scalable icon does not render"
    local release
    release=$(grep -o -m1 '<release version="[^"]*"' \
        "$usr/share/metainfo/org.example.Quaddle.metainfo.xml" || true)
    [ "$release" = "<release version=\"$version\"" ] ||
        fail "the metainfo's newest release is not $version: $release"
    local page=$usr/share/man/man1/quaddle.1
    [ -f "$page" ] || page=$page.gz
    out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || fail "man $page fails"
    [ -z "$out" ] || fail "man page warnings: $out"
}

echo "== cmake --install staged below a scratch folder, as README's packager steps do"
DESTDIR=$scratch/install cmake --install "$build" --prefix /usr >/dev/null
check_files "$scratch/install/usr" "$(common_files; echo share/man/man1/quaddle.1)"
check_tree "$scratch/install"

echo "== the screenshot the metainfo names, as the build made it"
# Made only when the build was asked for it: a PNG of the size that the metainfo gives.
if grep -q '^QUADDLE_SCREENSHOT:BOOL=ON$' "$build/CMakeCache.txt"; then
    shot=$build/dist/screenshots/drop-window.png
    size=$(grep -o -m1 '<image type="source" width="[0-9]*" height="[0-9]*"' \
        "$scratch/install/usr/share/metainfo/org.example.Quaddle.metainfo.xml" |
        sed 's/.*width="\([0-9]*\)" height="\([0-9]*\)"/\1 x \2/' || true)
    [ -n "$size" ] || fail "the metainfo names no screenshot with its size"
    kind=$(file -b "$shot" 2>&1)
    [[ $kind == "PNG image data, $size,"* ]] || fail "$shot is not a PNG of $size: $kind"
fi

echo "== cpack -G DEB"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    fail "cpack failed"
    exit 1
fi
# A packager reads CPack's warnings as faults of the project's packaging.
if grep -q -E 'CMake (Warning|Error)' "$scratch/cpack.log"; then
    fail "cpack warns:"
    cat "$scratch/cpack.log" >&2
fi
deb=$scratch/package/quaddle_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { fail "no $deb; made: $(ls "$scratch/package")"; exit 1; }

root=$scratch/root
dpkg -x "$deb" "$root"
check_files "$root/usr" "$(common_files
    echo share/man/man1/quaddle.1.gz
    echo share/doc/quaddle/copyright
    echo share/doc/quaddle/changelog.gz)"
check_tree "$root"
changelog=$(gzip -dc "$root/usr/share/doc/quaddle/changelog.gz" | sed -n 1p)
[[ $changelog == "quaddle ($version) "* ]] || fail "the changelog's newest entry is not $version: $changelog"

# field NAME EXPECTED
field() {
    local value
    value=$(dpkg-deb -f "$deb" "$1")
    [ "$value" = "$2" ] || fail "control field $1 is '$value', not '$2'"
}
field Package quaddle
field Version "$version"
field Section sound
depends=$(dpkg-deb -f "$deb" Depends)
# lame and xdg-utils are started by name; the libraries come from dpkg-shlibdeps.
for package in lame xdg-utils libqt6widgets6 libglib2.0-0; do
    grep -qE "(^|, )$package( \(|,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

program=$root/usr/bin/quaddle
[[ $(file -b "$program") == *", stripped"* ]] || fail "the packaged program is not stripped"
missing=$(env -u LD_LIBRARY_PATH ldd "$program" | grep 'not found' || true)
[ -z "$missing" ] || fail "libraries not found for the packaged program: $missing"

echo "== the packaged program's --version, without a display"
status=0
answer=$(cd "$scratch" && env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    timeout 30 "$program" --version 2>"$scratch/version.err") || status=$?
if [ "$status" -eq 0 ]; then
    [ "$answer" = "Quaddle $version" ] || fail "--version answers '$answer', not 'Quaddle $version'"
else
    fail "--version ended with status $status: $(cat "$scratch/version.err")"
fi

echo "== lintian"
if ! lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1; then
    fail "lintian reports errors"
fi
grep -v 'running with root privileges' "$scratch/lintian.log" || true

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install and package: all checks passed"
