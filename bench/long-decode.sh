#!/usr/bin/env bash
# A real decode past 2 GiB, by hand: lame encodes HOURS of silence (a 16-bit stereo 44.1 kHz WAV
# whose samples are a hole in a sparse file) at 64 kbit/s, decodes the MP3 to a WAV, and
# bench_verify shows the sizes lame left in the WAV's header and what the check says of the
# result, with and without its source. Everything it makes is deleted at the end.
#   bash bench/long-decode.sh BUILD_DIR [HOURS] [DIR]
# HOURS: 3.5 by default (a 2.2 GB WAV); more than 3.39 passes 2 GiB, and a WAV source cannot pass
# 4 GiB (6.76 h). DIR (default: /tmp) needs room for the decoded WAV and the MP3.
set -euo pipefail
build=$1
hours=${2:-3.5}
dir=$(mktemp -d "${3:-/tmp}/quaddle-long-decode.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# "%.0f": awk's "%d" stops at 2^31 - 1.
size=$(awk -v h="$hours" 'BEGIN { printf "%.0f", int(h * 3600 * 44100) * 4 }')
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) \
    $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
{
    printf 'RIFF'; printf "$(le32 $((size + 36)))"; printf 'WAVEfmt '
    printf '\x10\x00\x00\x00\x01\x00\x02\x00\x44\xac\x00\x00\x10\xb1\x02\x00\x04\x00\x10\x00'
    printf 'data'; printf "$(le32 "$size")"
} >"$dir/silence.wav"
truncate -s $((size + 44)) "$dir/silence.wav"

start=$(date +%s)
lame --quiet -b 64 --resample 44.1 -q 9 "$dir/silence.wav" "$dir/long.mp3"
encoded=$(date +%s)
rm "$dir/silence.wav"
lame --quiet --decode "$dir/long.mp3" "$dir/long.wav"
decoded=$(date +%s)
echo "$hours h of silence: encoded in $((encoded - start)) s, decoded in $((decoded - encoded)) s"
echo "MP3 length       $(stat -c %s "$dir/long.mp3")"
"$build/bench/bench_verify" --decode "$dir/long.wav" "$dir/long.mp3"
