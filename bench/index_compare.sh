#!/bin/sh
# Index build beside wc -l and, when ../shared is there, the Python yardstick, on the
# same files of stirpex-gen: wall time and peak resident memory of each.
# Usage: bench/index_compare.sh BUILD_DIR [individuals...]   (default 10000 200000)
set -eu
build=$(cd "${1:?build directory}" && pwd)
shift
[ $# -gt 0 ] || set -- 10000 200000
here=$(cd "$(dirname "$0")" && pwd)
shared=${STIRPEX_SHARED:-$here/../../shared}
yardstick=$shared/tools/yardstick_trees.py
[ -f "$yardstick" ] || echo "SKIP: yardstick: no ../shared beside the repository"
work=$(mktemp -d /tmp/stirpex_compareXXXXXX)
trap 'rm -rf "$work"' EXIT

measure() {  # label, command...
  label=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>&1 || true
  read -r secs kb <"$work/time"
  printf '  %-12s %8.2f s %9d KB   %s\n' "$label" "$secs" "$kb" "$(tail -n 1 "$work/out")"
}

for n in "$@"; do
  file=$work/gen$n.ged
  "$build/stirpex-gen" --individuals "$n" -o "$file"
  echo "$n individuals, $(wc -c <"$file") bytes:"
  (cd "$work" && measure index "$build/index_build_bench" --build-once "$file")
  [ -f "$yardstick" ] && measure yardstick python3 "$yardstick" --brief "$file"
  measure "wc -l" wc -l "$file"
done
