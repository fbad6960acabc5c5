# Shared by the scripts of this folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ -n "${VAZURIZOR_CORPUS:-}" ]; then
  VAZURIZOR_CORPUS=$(realpath -e "$VAZURIZOR_CORPUS")
fi

# need PACKAGE...: installs those of these Debian packages that are missing.
need() {
  command -v dpkg-query >/dev/null || return 0
  local package missing=() sudo=()
  for package; do
    [ "$(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null)" = installed ] || missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing ${missing[*]}" >&2
  [ "$(id -u)" = 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# configure PRESET: installs what the preset needs and makes its build folder.
configure() {
  local preset=$1
  case $preset in
    release) need cmake ninja-build g++ libgtest-dev pkg-config ;;
    arm64) need cmake ninja-build g++-aarch64-linux-gnu qemu-user googletest pkg-config ;;
    asan | tsan | fuzz) need cmake ninja-build g++ clang libclang-rt-dev llvm libgtest-dev ;;
    coverage) need cmake ninja-build g++ clang libclang-rt-dev llvm libgtest-dev jq ;;
    *) echo "No preset '$preset': there are release, arm64, asan, tsan, fuzz and coverage." >&2; exit 2 ;;
  esac
  if [ ! -f "$root/build/$preset/build.ninja" ] || [ -n "${CI:-}" ]; then
    cmake -S "$root" --preset "$preset" --log-level=WARNING ${CI:+-DVAZURIZOR_WERROR=ON} >/dev/null
  fi
}

# build PRESET [TARGET...]: talks on standard error only.
build() {
  local preset=$1
  shift
  configure "$preset"
  cmake --build "$root/build/$preset" ${1:+--target "$@"} >&2
}
