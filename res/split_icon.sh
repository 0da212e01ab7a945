#!/usr/bin/env bash
# Splits an icon file into what the resource script stores: each image on
# its own (OUT/icon_image_N.bin, the file's Nth image, for an RT_ICON
# entry) and the icon's directory with image N named by the number N
# (OUT/icon_group.bin, for each RT_GROUP_ICON entry). So every group that
# names those numbers shares the same images, each stored once, where an
# ICON statement would store a copy of every image for each group.
#
# A directory entry of the file is 16 bytes: width, height, colours,
# reserved, planes (2), bits per pixel (2), the image's size (4) and its
# offset in the file (4). A group's entry is the same 12 bytes and then the
# image's number (2) in place of the offset.
#
#   split_icon.sh ICON COUNT OUT      (COUNT: the images the script names)
set -euo pipefail
usage="usage: res/split_icon.sh ICON COUNT OUT
Splits ICON, which must hold COUNT images, into OUT/icon_image_N.bin and OUT/icon_group.bin."
source "$(dirname "$0")/../scripts/lib/common.sh"
options "" "$@"
set -- "${arguments[@]}"
[ $# -eq 3 ] || misuse "an icon, a count and a folder, please"
icon=$1 count=$2 out=$3
[[ $count =~ ^[1-9][0-9]*$ ]] || misuse "the count '$count' is not a whole number"
bad_icon() { die "$icon: $*"; }

# number OFFSET BYTES: the little-endian unsigned number there.
number() { od -A n -v -t "u$2" --endian=little -j "$1" -N "$2" -- "$icon" | tr -d ' '; }
# bytes OFFSET LENGTH: the bytes there, on standard output.
bytes() { dd if="$icon" bs=4096 iflag=skip_bytes,count_bytes skip="$1" count="$2" status=none; }
# word VALUE: VALUE as two little-endian bytes.
# shellcheck disable=SC2059 # the formats are octal escapes, for the bytes they name
word() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $(($1 >> 8)))"; }

size=$(stat -L -c %s -- "$icon")
[ "$size" -ge 6 ] || bad_icon "too short for an icon file"
[ "$(number 0 2)" -eq 0 ] && [ "$(number 2 2)" -eq 1 ] || bad_icon "not an icon file"
images=$(number 4 2)
[ "$images" -eq "$count" ] || bad_icon "holds $images images, where the resource script names $count"
[ "$size" -ge $((6 + 16 * images)) ] || bad_icon "its directory of $images images is cut short"

mkdir -p -- "$out"
group=$out/icon_group.bin
bytes 0 6 >"$group"
for ((i = 0; i < images; i++)); do
    entry=$((6 + 16 * i))
    length=$(number $((entry + 8)) 4) offset=$(number $((entry + 12)) 4)
    [ "$length" -gt 0 ] && [ $((offset + length)) -le "$size" ] ||
        bad_icon "image $((i + 1)) ($length bytes at $offset) is not inside the file's $size bytes"
    bytes "$offset" "$length" >"$out/icon_image_$((i + 1)).bin"
    bytes "$entry" 12 >>"$group"
    word $((i + 1)) >>"$group"
done
