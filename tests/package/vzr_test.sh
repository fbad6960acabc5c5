#!/usr/bin/env bash
# vzr_test.sh [EMULATOR...] VZR: the command line, its files and its exit statuses.
set -euo pipefail
vzr=("$@")
data=$(cd "$(dirname "$0")/../data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# expect STATUS ARGUMENT...
expect() {
  local wanted=$1 status=0
  shift
  "${vzr[@]}" "$@" || status=$?
  [ $status = "$wanted" ] || { echo "FAILED: vzr $* gave $status, not $wanted" >&2; exit 1; }
}

# expect_error STATUS MESSAGE ARGUMENT...: says MESSAGE on standard error, and leaves no file "coded".
expect_error() {
  local wanted=$1 message=$2
  shift 2
  expect "$wanted" "$@" </dev/null >/dev/null 2>error.txt
  grep -qF -- "$message" error.txt || { echo "FAILED: vzr $* says: $(cat error.txt)" >&2; exit 1; }
  [ ! -e coded ] || { echo "FAILED: vzr $* leaves a file" >&2; exit 1; }
}

stream=$data/h263/02_inter
expect 0 decode "$stream.ivf" -o clip.y4m
expect 0 decode "$stream.ivf" --md5 sums.txt --repeat 2
cat "$stream.md5" "$stream.md5" | cmp - sums.txt

for codec in h264 h263 mpeg4; do
  for rate in "--qp 12" "--bitrate 200 --period 4"; do
    # shellcheck disable=SC2086
    expect 0 encode clip.y4m -o coded --codec $codec $rate --recon recon.y4m
    expect 0 decode coded -o decoded.y4m --threads 3
    cmp recon.y4m decoded.y4m
  done
done
expect 0 encode - -o - --codec h263 --qp 12 --recon recon.y4m <clip.y4m | expect 0 decode - -o decoded.y4m
cmp recon.y4m decoded.y4m

head -c 3000 "$stream.ivf" >cut.ivf
expect 1 decode cut.ivf
expect 1 decode clip.y4m
expect 2 decode missing.ivf
expect 2 decode "$stream.ivf" -o /dev/full
expect 2 decode "$stream.ivf" --threads 2
expect 2 encode clip.y4m -o coded --codec h263
expect 2 encode cut.ivf -o coded --codec h263 --qp 5
expect 0 --help >/dev/null

rm coded
cp "$stream.ivf" clip.ivf
head -n 1 clip.y4m >empty.y4m
while IFS='|' read -r status message words; do
  # shellcheck disable=SC2086
  expect_error "$status" "$message" $words
done <<EOF
2|unknown option --bogus|decode --bogus x
2|unknown option --bogus|decode clip.ivf --bogus
2|-o needs a value|decode clip.ivf -o
2|-o needs a value|decode clip.ivf -o --md5 sums.txt
2|-o is given twice|decode clip.ivf -o a.y4m -o b.y4m
2|no input file|decode --md5 sums.txt
2|more than one input file|decode clip.ivf clip.y4m
2|unknown command dekode|dekode clip.ivf
1|standard input: neither H.264 Annex B nor IVF|decode -
2|cannot both write to standard output|decode clip.ivf -o - --md5 /dev/stdout
2|cannot both write to standard output|encode clip.y4m -o - --recon - --codec h263 --qp 5
2|empty.y4m: no picture to encode|encode empty.y4m -o coded --codec h263 --qp 5
EOF
for rate in 0:1 30:0 -30:1 2147483648:1 1:2147483648 1000001:1; do
  { printf 'YUV4MPEG2 W16 H16 F%s\nFRAME\n' $rate && head -c 384 /dev/zero; } >rate.y4m
  expect_error 2 "rate.y4m: bad frame rate" encode rate.y4m -o coded --codec h264 --qp 5
done

# Standard output carries what vzr writes there and nothing else, though the library prints on it: a pipe and a
# regular file hold what a named file holds. Standard input reads as a file does.
damaged_from=$data/h264/04_p_references_slices_crop.264
{ head -c 400 "$damaged_from" && tail -c +601 "$damaged_from"; } >damaged.264
while read -r input status library_says; do
  expect "$status" decode "$input" -o pictures.y4m --md5 sums.txt
  expect "$status" decode "$input" -o - 2>error.txt | cmp - pictures.y4m
  grep -qF "$library_says" error.txt
  expect "$status" decode "$input" -o /dev/stdout >piped.y4m 2>/dev/null
  cmp piped.y4m pictures.y4m
  expect "$status" decode - --md5 - <"$input" 2>/dev/null | cmp - sums.txt
done <<EOF
$data/vp8/14_all_tools.ivf 0 core
damaged.264 1 unexpected reference picture
EOF

# Each run of pictures of one size has a file of its own; standard output takes the first run alone.
expect 0 decode "$data/h264/09_size_change.264" -o size.y4m 2>error.txt
grep -qF "change size to 98x58 after 4 pictures: writing them to size-2.y4m" error.txt
while read -r name width height pictures; do
  header="YUV4MPEG2 W$width H$height F30:1 Ip C420"
  chroma_width=$(((width + 1) / 2)) chroma_height=$(((height + 1) / 2))
  size=$((${#header} + 1 + pictures * (6 + width * height + 2 * chroma_width * chroma_height)))
  if [ "$(head -n 1 "$name")" != "$header" ] || [ "$(wc -c <"$name")" != $size ]; then
    echo "FAILED: $name is not $pictures pictures of ${width}x$height" >&2
    exit 1
  fi
done <<EOF
size.y4m 64 48 4
size-2.y4m 98 58 4
size-3.y4m 64 48 3
EOF
[ ! -e size-4.y4m ]
expect 1 decode "$data/h264/09_size_change.264" -o - 2>error.txt | cmp - size.y4m
grep -qF "standard output takes one size" error.txt
