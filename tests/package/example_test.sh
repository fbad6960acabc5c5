#!/usr/bin/env bash
# example_test.sh [EMULATOR...] DECODE_H264: the README's example gives each picture of a stream, in output order.
set -euo pipefail
data=$(cd "$(dirname "$0")/../data/h264" && pwd)
for stream in 04_p_references_slices_crop 05_cabac_p; do
  "$@" "$data/$stream.264" 2>/dev/null | cmp - <(cut -d' ' -f1 "$data/$stream.md5")
done

# The README shows the example as it is.
root=$(cd "$(dirname "$0")/../.." && pwd)
sed -n '/^## A whole host in C/,/^## More/p' "$root/README.md" | sed -n '/^```c$/,/^```$/p' | sed '1d;$d' |
  cmp - "$root/examples/decode_h264.c"
