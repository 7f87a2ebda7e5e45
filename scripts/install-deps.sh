#!/usr/bin/env bash
# Installs the Debian packages that Quaddle needs and are missing:
#   install-deps.sh run    what building and running need
#   install-deps.sh test   that and what the tests need (also without an argument)
# As root it uses apt-get; otherwise sudo, when sudo can run without asking or has a terminal to
# ask on. Without either it stops and names the command to run.
set -euo pipefail

# qt6-tools-dev, qt6-l10n-tools: lupdate and lrelease, which make the translations at build time.
build=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libgl-dev
       libemf2svg-dev libwmf-dev libglib2.0-dev libxcb1-dev libtag1-dev
       qt6-tools-dev qt6-l10n-tools)
# qt6-image-formats-plugins: Qt readers for more picture formats. fonts-dejavu-core: a fixed-pitch
# font for the encoder's columns, where the desktop names none.
run_time=(lame xdg-utils qt6-qpa-plugins libqt6svg6 qt6-image-formats-plugins fonts-dejavu-core)
# python3-gi: the packaging tests ask GIO which applications it lists. mmdebstrap: the minimal
# Debian system that the package is installed into. strace: the idle benchmark counts the
# program's wake-ups with it. at-spi2-core, python3-pyatspi: the desktop's accessibility bus and a
# screen reader's view of the program through it.
tests=(clang clang-format clang-tidy libgtest-dev libgmock-dev libclang-rt-14-dev sox
       xvfb xauth openbox xdotool x11-utils x11-apps libglib2.0-bin dbus gvfs
       desktop-file-utils appstream lintian dpkg-dev file python3-gi mmdebstrap strace
       at-spi2-core python3-pyatspi)

case ${1:-test} in
    run) packages=("${build[@]}" "${run_time[@]}") ;;
    test) packages=("${build[@]}" "${run_time[@]}" "${tests[@]}") ;;
    *)
        echo "usage: $0 [run|test]" >&2
        exit 2
        ;;
esac

missing=()
for p in "${packages[@]}"; do
    [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) == *"install ok installed"* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    # sudo asks for a password on the terminal; with none to ask on, it could only fail.
    if command -v sudo >/dev/null && { sudo -n true 2>/dev/null || (: </dev/tty) 2>/dev/null; }; then
        as_root=(sudo)
    else
        echo "Quaddle needs packages that are missing; as root, run:" \
            "apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
fi

echo "Installing: ${missing[*]}"
# Waits for another apt or dpkg that holds the lock instead of failing at once.
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
"${apt[@]}" update
"${apt[@]}" install -y --no-install-recommends "${missing[@]}"
