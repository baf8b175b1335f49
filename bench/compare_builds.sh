#!/usr/bin/env bash
# Two builds of stirpex-batch side by side on the same generated files, run by hand
# (never in CI): each job of build A and build B in turn, RUNS times, the least wall
# time and the most peak memory of each, their ratio, and whether the two wrote the
# same bytes. Shows what a change did to speed, memory and output at once.
#
#   bench/compare_builds.sh -a BUILD_A -b BUILD_B [-s "SIZES"] [-m MOST] [-k]
#
#   -a, -b  build folders holding stirpex-batch (B's stirpex-gen makes the files)
#   -s      individuals of the files (default "30000 200000 1000000"; --trees 20 up to 30,000,
#           80 from 10,000,000, else 40)
#   -m      split-all on files of at most MOST individuals (default 200000)
#   -k      keep the generated files (they go to a fresh folder under /tmp)
#   RUNS=N  runs of each job and build (default 5)
#
# Jobs: trees, split of the largest tree, split-all (up to 200,000 people), show I1,
# find of a common name part.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
a="" b="" sizes="30000 200000 1000000" keep=0 split_all_most=200000
while getopts "a:b:s:m:k" opt; do
  case $opt in
    a) a=$(cd "$OPTARG" && pwd) ;;
    b) b=$(cd "$OPTARG" && pwd) ;;
    s) sizes=$OPTARG ;;
    m) split_all_most=$OPTARG ;;
    k) keep=1 ;;
    *) sed -n '2,19p' "$0"; exit 2 ;;
  esac
done
[ -n "$a" ] && [ -n "$b" ] || { sed -n '2,19p' "$0"; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }
RUNS=${RUNS:-5}
grammar=$here/data/RECORD.GRM
work=$(mktemp -d /tmp/stirpex-pair.XXXXXX)
[ "$keep" = 1 ] || trap 'rm -rf "$work"' EXIT

# once BUILD DIR ARGS...: one run of BUILD's stirpex-batch in a fresh DIR; prints "seconds kb".
once() {
  local build=$1 dir=$2
  shift 2
  rm -rf "$dir"
  mkdir -p "$dir"
  local t0 t1 kb
  t0=$(date +%s%N)
  (cd "$dir" && /usr/bin/time -f "%M" -o "$work/time.log" "$build/stirpex-batch" "$@" >"$dir.stdout" 2>"$dir.stderr") || true
  t1=$(date +%s%N)
  read -r kb <"$work/time.log"
  awk -v a="$t0" -v b="$t1" -v kb="$kb" 'BEGIN { printf "%.3f %d\n", (b - a) / 1e9, kb }'
}

# pair KEY ARGS...: A and B in turn, RUNS times each; one row of the table.
pair() {
  local key=$1
  shift
  local ta="" tb="" ma=0 mb=0 r s k
  for ((r = 0; r < RUNS; r++)); do
    read -r s k < <(once "$a" "$work/a" "$@")
    ta=$(awk -v x="$s" -v y="$ta" 'BEGIN { print (y == "" || x < y) ? x : y }'); [ "$k" -gt "$ma" ] && ma=$k
    read -r s k < <(once "$b" "$work/b" "$@")
    tb=$(awk -v x="$s" -v y="$tb" 'BEGIN { print (y == "" || x < y) ? x : y }'); [ "$k" -gt "$mb" ] && mb=$k
  done
  local same=yes
  diff -r "$work/a" "$work/b" >/dev/null && cmp -s "$work/a.stdout" "$work/b.stdout" || same=NO
  printf '%-26s %8s s %8s s %6s   %7d KB %7d KB   %s\n' "$key" "$ta" "$tb" \
    "$(awk -v x="$ta" -v y="$tb" 'BEGIN { printf "%.2f", (x > 0) ? y / x : 0 }')" "$ma" "$mb" "$same"
}

printf '%-26s %10s %10s %6s   %10s %10s   %s\n' job A B "B/A" "A peak" "B peak" "same bytes"
for n in $sizes; do
  ged=$work/gen-$n.ged
  trees=40
  [ "$n" -le 30000 ] && trees=20
  [ "$n" -ge 10000000 ] && trees=80
  "$b/stirpex-gen" --individuals "$n" --trees "$trees" -o "$ged"
  once "$b" "$work/probe" trees "$ged" >/dev/null
  tree=$(awk 'NR > 1 { c[$1]++ } END { for (t in c) if (c[t] > m) { m = c[t]; p = t }; print p }' "$work/probe/tree.out")
  start=$(awk -v t="$tree" 'found { sub(/\r$/, ""); split($0, f, " "); gsub(/@/, "", f[1]); print f[1]; exit } $0 + 0 == t && /^[0-9]+\r?$/ { found = 1 }' \
    "$work/probe/splitall.in")
  pair "$n/trees" trees "$ged"
  pair "$n/split" split "$ged" "$start" --generations 2000 --output largest.ged
  [ "$n" -le "$split_all_most" ] && pair "$n/split-all" split-all "$ged"
  pair "$n/show" show "$ged" I1 --grammar "$grammar"
  pair "$n/find" find "$ged" son
  [ "$keep" = 1 ] || rm -f "$ged"
done
