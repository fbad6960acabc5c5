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
  [ $status = "$wanted" ] || { echo "FAILED: vzr $* gave $status, not $wanted"; exit 1; }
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

head -c 3000 "$stream.ivf" >cut.ivf
expect 1 decode cut.ivf
expect 1 decode clip.y4m
expect 2 decode missing.ivf
expect 2 decode "$stream.ivf" -o /dev/full
expect 2 decode "$stream.ivf" --threads 2
expect 2 encode clip.y4m -o coded --codec h263
expect 2 encode cut.ivf -o coded --codec h263 --qp 5
expect 0 --help >/dev/null
