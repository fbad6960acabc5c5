#!/usr/bin/env bash
# package_test.sh BUILD_FOLDER C_COMPILER [EMULATOR...]: installs the library and looks at it as a host does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 cc=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $1"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
library=$(find "$work/prefix" -name libvazurizor.so)
headers=("$work"/prefix/include/vazurizor/*.h)
export LD_LIBRARY_PATH=${library%/*} PKG_CONFIG_PATH=${library%/*}/pkgconfig
read -ra cflags < <(pkg-config --cflags vazurizor)
read -ra libs < <(pkg-config --libs vazurizor)
c99=("$cc" -std=c99 -pedantic -Wall -Wextra -Wstrict-prototypes -Werror "${cflags[@]}")

for header in "${headers[@]}"; do "${c99[@]}" -fsyntax-only -x c "$header"; done

"${c99[@]}" "$here/consumer/main.c" -o "$work/by_pkg_config" "${libs[@]}"
"$@" "$work/by_pkg_config" || fail "the program built through pkg-config"

cmake -S "$here/consumer" -B "$work/by_cmake" -G Ninja -DCMAKE_C_COMPILER="$cc" \
  -Dvazurizor_DIR="${library%/*}/cmake/vazurizor" >/dev/null
cmake --build "$work/by_cmake" >/dev/null
"$@" "$work/by_cmake/consumer" || fail "the program built through the CMake package"

# The name in a declaration is the last word before its parameters, its dimensions or its end.
declared() {
  cat "${headers[@]}" | "$cc" -E -P "${cflags[@]}" -x c - | tr '\n;' ' \n' |
    sed -nE 's/.*visibility\("default"\)\)\)[^([]*\b([a-zA-Z_][a-zA-Z_0-9]*) *([([].*)?$/\1/p' | sort -u
}
exported() { readelf -W --dyn-syms "$library" | awk '$5 ~ /GLOBAL|WEAK/ && $7 != "UND" { print $8 }' | sort -u; }
diff <(declared) <(exported) || fail "declared (<) and exported (>) names differ"

elf=$(readelf -W --dynamic --segments --syms "$library")
grep -q 'SONAME.*libvazurizor.so.1' <<<"$elf" || fail "no SONAME"
grep NEEDED <<<"$elf" | grep -vE '\[(libc|libm|libpthread|ld-linux)[.-]' && fail "needs another library"
grep -E '^ *LOAD' <<<"$elf" | grep -v '0x4000$' && fail "a segment is not aligned to 16 KB"
grep -qE 'GNU_STACK.* RW  ' <<<"$elf" || fail "executable stack"
# The one entry allowed is the toolchain's own start-up file.
grep INIT_ARRAYSZ <<<"$elf" | grep -v ' 8 (bytes)' && fail "a static constructor"
exit 0
