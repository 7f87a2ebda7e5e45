#!/usr/bin/env bash
# The package on a minimal Debian system: the essential packages and apt, as mmdebstrap's minbase
# makes it (the same system as debootstrap's minbase, made in a fraction of the time). The .deb is
# installed the way a user would, `apt-get install --no-install-recommends ./quaddle_*.deb`, and
# the installed program, started by an ordinary user, must open its window on an X display: the
# package's Depends, with what its libraries bring along, must be all that the program needs.
# Needs root (to make the system and enter it) and the Debian mirror that the host's apt uses, for
# the host's own release. The system lives in memory, in a mount namespace of its own; the install
# shares the host's apt cache, so a package that the host has downloaded is not fetched again.
#   minimal-install.sh BUILD_DIR VERSION
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: making a minimal Debian system and installing into it needs root"
    exit 77
fi

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
stop_here() {
    echo "FAIL: $*" >&2
    exit 1
}
# The processes that in_namespace starts, ended when it ends.
pids=()
end_children() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

# in_namespace SCRATCH DEB: runs in the mount namespace, with the package in SCRATCH/package. Its
# mounts, the system's own folder among them, vanish with the namespace, whatever way it ends.
in_namespace() {
    local scratch=$1 deb=$2
    local root=$scratch/root codename mirror start
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    # shellcheck disable=SC2016  # apt's own $(FIELD) placeholder
    mirror=$(apt-get indextargets --format '$(REPO_URI)' "Codename: $codename" 'Label: Debian' \
        'Identifier: Packages' | head -n1)
    if [ -z "$codename" ] || [ -z "$mirror" ]; then
        stop_here "the host's apt names no Debian mirror for its release '$codename'"
    fi
    trap end_children EXIT

    echo "== a minimal $codename system from $mirror"
    start=$SECONDS
    mkdir "$root"
    mount -t tmpfs -o size=4G,mode=755 quaddle-minimal "$root"
    # The package lists stay for the install, which so needs no second download of them.
    if ! mmdebstrap --mode=root --variant=minbase --skip=cleanup/apt/lists \
        "$codename" "$root" "$mirror" >"$scratch/mmdebstrap.log" 2>&1; then
        cat "$scratch/mmdebstrap.log" >&2
        stop_here "mmdebstrap failed"
    fi
    echo "made in $((SECONDS - start)) s"

    echo "== apt-get install --no-install-recommends ./$deb"
    start=$SECONDS
    cp "$scratch/package/$deb" "$root/tmp/"
    # No service of an installed package is started in the chroot.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    mount --bind /var/cache/apt/archives "$root/var/cache/apt/archives"
    # Unsafe I/O: dpkg skips its syncs, since the system is thrown away.
    if ! chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y \
        --no-install-recommends -o DPkg::Options::=--force-unsafe-io "/tmp/$deb" \
        >"$scratch/apt.log" 2>&1; then
        cat "$scratch/apt.log" >&2
        stop_here "the package does not install"
    fi
    umount "$root/var/cache/apt/archives"
    grep -E '^[0-9]+ upgraded|^Need to get' "$scratch/apt.log" || true
    echo "installed in $((SECONDS - start)) s"

    # The programs that Quaddle starts by name, and a fixed-pitch font for the console's columns.
    for program in lame xdg-open; do
        chroot "$root" sh -c "command -v $program" >/dev/null ||
            fail "no $program after the install"
    done
    [ -n "$(chroot "$root" fc-list :spacing=mono family 2>&1)" ] ||
        fail "no fixed-pitch font after the install"

    echo "== the installed program opens its window"
    local fifo=$scratch/display display=
    mkfifo "$fifo"
    # -displayfd: Xvfb writes its display number there once it accepts connections.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" \
        2>"$scratch/xvfb.log" &
    pids+=($!)
    read -r -t 60 display <"$fifo" || true
    [ -n "$display" ] || stop_here "Xvfb did not start: $(cat "$scratch/xvfb.log")"
    mkdir -p "$root/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

    # An ordinary user (nobody) with a home and a runtime folder of its own.
    local user=65534 program search window owner
    install -d -o "$user" -g "$user" -m 755 "$root/tmp/home"
    install -d -o "$user" -g "$user" -m 700 "$root/tmp/runtime"
    start=$SECONDS
    chroot --userspec="$user:$user" "$root" env -i HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/runtime \
        DISPLAY=":$display" LANG=C.UTF-8 PATH=/usr/bin:/bin quaddle 2>"$scratch/quaddle.err" &
    program=$!
    pids+=("$program")
    DISPLAY=":$display" timeout 120 xdotool search --sync --onlyvisible --name '^Quaddle$' \
        >"$scratch/window" 2>&1 &
    search=$!
    pids+=("$search")
    # Whichever comes first: the window, or the end of the program.
    wait -n "$program" "$search" || true
    if ! kill -0 "$program" 2>/dev/null; then
        fail "the program ended without a window: $(cat "$scratch/quaddle.err")"
    else
        window=$(head -n1 "$scratch/window")
        owner=$(DISPLAY=":$display" xdotool getwindowpid "$window" 2>&1) || owner=
        if [ "$owner" = "$program" ]; then
            echo "window $window after $((SECONDS - start)) s"
        else
            fail "no window of the program ($(cat "$scratch/window")):" \
                "$(cat "$scratch/quaddle.err")"
        fi
    fi

    if [ "$failures" -gt 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "minimal install: all checks passed"
}

if [ "${1:-}" = --in-namespace ]; then
    shift
    in_namespace "$@"
    exit 0
fi

build=$1
version=$2
for tool in mmdebstrap Xvfb xdotool unshare; do
    command -v "$tool" >/dev/null ||
        stop_here "$tool is missing (scripts/install-deps.sh installs it)"
done

# Removed from outside the namespace, where none of its mounts can be seen (the host's apt cache
# is one of them).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
start=$SECONDS
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" \
    >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    stop_here "cpack failed"
fi
status=0
unshare --mount --propagation private bash "$0" --in-namespace "$scratch" \
    "quaddle_${version}_$(dpkg --print-architecture).deb" || status=$?
echo "took $((SECONDS - start)) s in all"
exit "$status"
