#!/usr/bin/env bash
# Installing Quaddle beside a music player never makes Quaddle the application that a double-click
# on an MP3 or a WAV file starts. A made-up player and Quaddle are installed into staged XDG data
# trees, each followed by update-desktop-database as Debian's trigger runs it, in both orders, with
# a player whose desktop file id sorts before Quaddle's and one whose id sorts after it. The
# default application is asked of GIO (what file managers use) and of xdg-mime; it must be the
# player every time. Quaddle must stay a visible application that takes files, which is what file
# managers list under "Open With Other Application", and launching it with files must run
# `quaddle FILE...`. Last, what some file managers leave after an "Open With" that set no default:
# an [Added Associations] line for Quaddle in the user's mimeapps.list, which makes GIO (though not
# xdg-mime) name Quaddle the default for that type, and the undo, `gio mime TYPE PLAYER.desktop`.
# Everything is written below a temporary folder; the system is only read.
#   default-application.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

quaddle_id=org.example.Quaddle.desktop
types=(audio/mpeg audio/x-wav)

# GIO ignores an entry whose program is not on PATH: stand-ins for both programs, which write the
# arguments they were given to $ARGS_FILE.
stubs=$scratch/stubs
home=$scratch/home
mkdir -p "$stubs" "$home" "$scratch/etc-xdg"
for program in quaddle tunes; do
    # shellcheck disable=SC2016
    printf '#!/bin/sh\nprintf "%%s\\0" "$@" >"$ARGS_FILE.part" && mv "$ARGS_FILE.part" "$ARGS_FILE"\n' \
        >"$stubs/$program"
    chmod +x "$stubs/$program"
done

# desktop DATA_DIRS COMMAND...: runs COMMAND as a desktop session with these data folders and the
# user's folders in $home would; an empty home is one where nobody has chosen a default application.
desktop() {
    local dirs=$1
    shift
    env -i HOME="$home" LC_ALL=C.UTF-8 GIO_USE_VFS=local ARGS_FILE="$scratch/args" \
        XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
        XDG_DATA_DIRS="$dirs" XDG_CONFIG_DIRS="$scratch/etc-xdg" PATH="$stubs:/usr/bin:/bin" "$@"
}

# install_player ROOT ID, install_quaddle ROOT PREFIX: what installing each package below ROOT
# leaves.
install_player() {
    install -D -m 644 "$here/fixture-player.desktop" "$1/usr/share/applications/$2.desktop"
    update-desktop-database "$1/usr/share/applications"
}
install_quaddle() {
    DESTDIR=$1 cmake --install "$build" --prefix "$2" >/dev/null
    update-desktop-database "$1$2/share/applications"
}

# check_defaults CASE DATA_DIRS PLAYER_ID
check_defaults() {
    local answer
    for type in "${types[@]}"; do
        answer=$(desktop "$2" gio mime "$type" 2>&1 | sed -n '1s/^Default application for .*: //p')
        [ "$answer" = "$3.desktop" ] || fail "$1: GIO's default for $type is '$answer', not the player"
        answer=$(desktop "$2" xdg-mime query default "$type" 2>&1)
        [ "$answer" = "$3.desktop" ] ||
            fail "$1: xdg-mime's default for $type is '$answer', not the player"
    done
    # Among every application, as the "Open With" dialogs list them: shown, and taking files.
    answer=$(desktop "$2" python3 -c '
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
app = next((a for a in Gio.AppInfo.get_all() if a.get_id() == sys.argv[1]), None)
print("not listed" if app is None else f"shown={app.should_show()} files={app.supports_files()}")
' "$quaddle_id" 2>&1)
    [ "$answer" = "shown=True files=True" ] || fail "$1: GIO lists Quaddle as: $answer"
}

echo "== the default application for MP3 and WAV files, with a player installed"
# net.example.Tunes sorts before org.example.Quaddle, org.example.Tunes after it.
for player in net.example.Tunes org.example.Tunes; do
    for order in player-first quaddle-first quaddle-in-usr-local; do
        tree=$scratch/$player-$order
        case $order in
            player-first)
                install_player "$tree" "$player"
                install_quaddle "$tree" /usr
                ;;
            quaddle-first)
                install_quaddle "$tree" /usr
                install_player "$tree" "$player"
                ;;
            quaddle-in-usr-local)
                # Where a plain `cmake --install` goes; /usr/local/share comes first in
                # XDG_DATA_DIRS.
                install_player "$tree" "$player"
                install_quaddle "$tree" /usr/local
                ;;
        esac
        check_defaults "$player, $order" "$tree/usr/local/share:$tree/usr/share" "$player"
    done
done

echo "== launching Quaddle's entry with files, as \"Open With\" does"
install_quaddle "$scratch/launch" /usr
prefix=$scratch/launch/usr
mkdir -p "$scratch/files"
sources=("$scratch/files/a song.wav" "$scratch/files/b.mp3")
touch "${sources[@]}"
desktop "$prefix/share" gio launch "$prefix/share/applications/$quaddle_id" "${sources[@]}" ||
    fail "gio launch failed"
# The program is started in the background: wait for what it writes.
for _ in $(seq 100); do
    [ -f "$scratch/args" ] && break
    sleep 0.1
done
if [ -f "$scratch/args" ]; then
    mapfile -d '' arguments <"$scratch/args"
    [ "$(printf '%s|' "${arguments[@]}")" = "$(printf '%s|' "${sources[@]}")" ] ||
        fail "Quaddle was started with: $(printf '[%s] ' "${arguments[@]}")"
else
    fail "launching the entry did not start quaddle"
fi

echo "== after \"Open With\" on an MP3, in a file manager that adds an association"
# What pcmanfm writes when Quaddle is chosen with "set as default" left unticked. GIO takes the
# added association as the default, ahead of the player's MimeType; xdg-mime reads only
# [Default Applications] there and still names the player. A double-click in such a file manager
# then hands the MP3 to Quaddle: the README and the man page say so, and how to undo it.
player=org.example.Tunes
tree=$scratch/open-with
install_player "$tree" "$player"
install_quaddle "$tree" /usr
home=$scratch/home-open-with
mkdir -p "$home/.config"
printf '[Added Associations]\naudio/mpeg=%s\n' "$quaddle_id" >"$home/.config/mimeapps.list"
# default_for TOOL TYPE
default_for() {
    case $1 in
        gio) desktop "$tree/usr/share" gio mime "$2" 2>&1 | sed -n '1s/^Default application for .*: //p' ;;
        xdg-mime) desktop "$tree/usr/share" xdg-mime query default "$2" 2>&1 ;;
    esac
}
# TOOL TYPE EXPECTED: the type that the line names goes to Quaddle in GIO alone.
while read -r tool type expected; do
    answer=$(default_for "$tool" "$type")
    [ "$answer" = "$expected" ] ||
        fail "after Open With, $tool's default for $type is '$answer', not '$expected'"
done <<END
gio audio/mpeg $quaddle_id
gio audio/x-wav $player.desktop
xdg-mime audio/mpeg $player.desktop
xdg-mime audio/x-wav $player.desktop
END

echo "== a double-click routed to Quaddle asks before it replaces anything"
# The real program, on a private X server, opened by GIO as a file manager's double-click does.
# The MP3's decode would take the place of the WAV beside it: the question comes first, and with
# Cancel the WAV stays as it was.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v lame >/dev/null; then
    bin=$scratch/real-bin
    mkdir -p "$bin" "$scratch/runtime" "$scratch/tunes"
    chmod 700 "$scratch/runtime"
    ln -s "$tree/usr/bin/quaddle" "$bin/quaddle"
    tune=$scratch/tunes/tune\ 1.mp3
    wav=$scratch/tunes/tune\ 1.wav
    head -c 441000 /dev/zero | lame --quiet -r -s 44.1 --bitwidth 16 - "$tune" 2>/dev/null
    printf 'the WAV that was there first\n' >"$wav"
    cp "$wav" "$scratch/wav-before"
    exec 3>"$scratch/display"
    Xvfb -displayfd 3 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    exec 3>&-
    for _ in $(seq 100); do
        [ -s "$scratch/display" ] && break
        sleep 0.1
    done
    display=:$(cat "$scratch/display")
    # The system's MIME database tells an MP3 by its name; the user's added association makes
    # Quaddle its default.
    session() {
        env -i HOME="$home" LC_ALL=C.UTF-8 GIO_USE_VFS=local DISPLAY="$display" \
            XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$home/.local/share" \
            XDG_CONFIG_HOME="$home/.config" XDG_DATA_DIRS="$tree/usr/share:/usr/share" \
            XDG_CONFIG_DIRS="$scratch/etc-xdg" PATH="$bin:/usr/bin:/bin" "$@"
    }
    session timeout 20 gio open "$tune" || fail "gio open failed"
    question=
    for _ in $(seq 600); do
        question=$(session xdotool search --name '^Quaddle - Replace Existing Files$' 2>/dev/null |
            head -n1) || true
        [ -n "$question" ] && break
        sleep 0.1
    done
    if [ -z "$question" ]; then
        fail "after the double-click, Quaddle asked nothing"
    else
        cmp -s "$wav" "$scratch/wav-before" || fail "the WAV was replaced before the answer"
        session timeout 20 xdotool windowfocus --sync "$question" key Escape
        # Cancel converts nothing: the window stays idle, the WAV as it was, nothing trashed.
        for _ in $(seq 50); do
            session xdotool search --name '^Quaddle - Replace Existing Files$' >/dev/null 2>&1 ||
                break
            sleep 0.1
        done
        cmp -s "$wav" "$scratch/wav-before" || fail "Cancel replaced the WAV"
        [ -z "$(ls -A "$home/.local/share/Trash/files" 2>/dev/null)" ] ||
            fail "Cancel moved something to the trash"
    fi
    pkill -TERM -f "$tree/usr/bin/quaddle" || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
else
    echo "SKIP: the double-click case needs Xvfb, xdotool and lame"
fi

# The undo that the README gives: the player chosen as the default.
desktop "$tree/usr/share" gio mime audio/mpeg "$player.desktop" >/dev/null ||
    fail "gio mime audio/mpeg $player.desktop failed"
answer=$(default_for gio audio/mpeg)
[ "$answer" = "$player.desktop" ] ||
    fail "after gio mime audio/mpeg $player.desktop, GIO's default for audio/mpeg is '$answer'"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "default application: all checks passed"
