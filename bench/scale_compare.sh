#!/usr/bin/env bash
# Real sizes side by side, run by hand (never in CI): stirpex-batch against the
# Python yardstick on the same files, made by our generator and, when ../shared
# is there, by its gen_gedcom.py too, with --trees 20 / 40 / 40.
#
#   bench/scale_compare.sh [-b BUILD_DIR] [-s "SIZES"] [-i "INDEX_RECORDS"] [-a MOST] [-U] [-k]
#
#   -b  the build folder holding stirpex-batch and stirpex-gen (default: build)
#   -s  individuals of the files (default "30000 200000 1000000"); --trees 20 up to 30,000,
#       80 from 10,000,000, else 40. The growth to 10M and its peak memory:
#       bench/scale_compare.sh -s "1000000 10000000" -i "" -U   (2.7 GB a file, made and removed)
#   -i  records of the index-only files for the index build (default "100000 1000000 10000000")
#   -a  split-all on files of at most MOST individuals (default 200000)
#   -U  leave out the program in tmux
#   -k  keep the generated files (they go to a fresh folder under /tmp)
#   RUNS=N in the environment: runs of each job (default 3; the least time counts)
#   MAP_BYTES=N in the environment: trees once more with an xref map of N bytes (the test seam
#       STIRPEX_INDEX_MEMORY; 4000000000 holds every xref of 10M people), the walk past the map
#       beside the graph over a whole map
#
# Jobs, each with wall seconds and peak resident memory (/usr/bin/time):
#   trees      stirpex-batch trees FILE, and yardstick_trees.py --brief FILE
#   split      one split of the file's largest tree, --generations 2000
#   split-all  stirpex-batch split-all FILE (the tree report, then every tree)
#   show       stirpex-batch show FILE I1: the index build and one record
#   find       stirpex-batch find FILE son: the people whose names hold a common name part
#   index      stirpex-batch show FILE I1: the index build of a file of N records and one lookup
#   ui-list    the program in tmux (bench/ui_timing.py): Enter in the Action dialog to the list of
#              trees drawn, on the files of our generator
#   ui-view    the same to the record window of View, on the largest file of our generator
# Then the ratios the targets name: yardstick / trees, split / yardstick, split-all / trees,
# the growth of every job and of the index build from the smaller sizes to the larger, and the
# peak memory of every job on the largest files.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
sizes="30000 200000 1000000"
index_sizes="100000 1000000 10000000"
keep=0
split_all_most=200000
no_ui=0
while getopts "b:s:i:a:Uk" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    s) sizes=$OPTARG ;;
    i) index_sizes=$OPTARG ;;
    a) split_all_most=$OPTARG ;;
    U) no_ui=1 ;;
    k) keep=1 ;;
    *) sed -n '2,28p' "$0"; exit 2 ;;
  esac
done
batch=$build/stirpex-batch
gen=$build/stirpex-gen
shared=${STIRPEX_SHARED:-$here/../shared}
yardstick=$shared/tools/yardstick_trees.py
pygen=$shared/tools/gen_gedcom.py
grammar=$here/data/RECORD.GRM
[ -x "$batch" ] && [ -x "$gen" ] || { echo "build stirpex-batch and stirpex-gen first ($build)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }
have_shared=0
if [ -f "$yardstick" ] && [ -f "$pygen" ]; then have_shared=1; else echo "SKIP: yardstick and gen_gedcom.py: no ../shared beside the repository"; fi

work=$(mktemp -d /tmp/stirpex-scale.XXXXXX)
[ "$keep" = 1 ] || trap 'rm -rf "$work"' EXIT
results=$work/results.txt
: >"$results"

# measure KEY COMMAND...: runs the command in a fresh folder, RUNS times; records
# "KEY seconds kb rc": the least wall time (the machine's other work only adds to it) and the
# most peak memory of the runs.
RUNS=${RUNS:-3}
measure() {
  local key=$1
  shift
  local dir=$work/run best="" most=0 rc=0 r
  for ((r = 0; r < RUNS; r++)); do
    rm -rf "$dir"
    mkdir -p "$dir"
    set +e
    local t0 t1
    t0=$(date +%s%N)
    (cd "$dir" && /usr/bin/time -f "%M" -o "$work/time.log" "$@" >"$work/out.log" 2>&1)
    rc=$?
    t1=$(date +%s%N)
    set -e
    local kb secs
    read -r kb <"$work/time.log"
    secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    best=$(awk -v a="$secs" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
    [ "$kb" -gt "$most" ] && most=$kb
  done
  echo "$key $best $most $rc" >>"$results"
  printf '%-34s %9s s %9s KB  exit %s\n' "$key" "$best" "$most" "$rc"
}

# ui KEY --list|--view FILE: the program's time in tmux, the least of RUNS runs, and its peak memory.
have_ui=0
if [ "$no_ui" = 1 ]; then echo "SKIP: the program in tmux (-U)"; elif [ -x "$build/stirpex" ] && command -v tmux >/dev/null; then have_ui=1; else echo "SKIP: the program in tmux: no tmux or no $build/stirpex"; fi
ui() {
  local key=$1 secs kb
  read -r secs kb < <(python3 "$here/bench/ui_timing.py" -b "$build" --runs "$RUNS" "$2" "$3" | awk '{ print $3, $4 }')
  echo "$key $secs $kb 0" >>"$results"
  printf '%-34s %9s s %9s KB\n' "$key" "$secs" "$kb"
}

trees_of() {  # gen n: the --trees of a size
  if [ "$1" -le 30000 ]; then echo 20; elif [ "$1" -ge 10000000 ]; then echo 80; else echo 40; fi
}

# The first individual of the file's largest tree, from the report and tree list left in run/.
largest_start() {
  local tree
  tree=$(awk 'NR > 1 { n[$1]++ } END { for (t in n) if (n[t] > best) { best = n[t]; pick = t }; print pick }' \
    "$work/run/tree.out")
  awk -v t="$tree" 'found { sub(/\r$/, ""); sub(/^@/, ""); sub(/@.*/, ""); print; exit } $0 + 0 == t && /^[0-9]+\r?$/ { found = 1 }' \
    "$work/run/splitall.in"
}

for maker in stirpex-gen gen_gedcom.py; do
  [ "$maker" = gen_gedcom.py ] && [ "$have_shared" = 0 ] && continue
  for n in $sizes; do
    ged=$work/$maker-$n.ged
    if [ "$maker" = stirpex-gen ]; then
      "$gen" --individuals "$n" --trees "$(trees_of "$n")" -o "$ged"
    else
      python3 "$pygen" -n "$n" --trees "$(trees_of "$n")" -o "$ged"
    fi
    sync
    echo "== $maker, $n individuals, $(( $(stat -c %s "$ged") / 1048576 )) MB"
    measure "$maker/$n/trees" "$batch" trees "$ged"
    [ -n "${MAP_BYTES:-}" ] && measure "$maker/$n/trees-map" env STIRPEX_INDEX_MEMORY="$MAP_BYTES" "$batch" trees "$ged"
    start=$(largest_start)
    [ "$have_shared" = 1 ] && measure "$maker/$n/yardstick" python3 "$yardstick" --brief "$ged"
    measure "$maker/$n/split" "$batch" split "$ged" "$start" --generations 2000 --output largest.ged
    [ "$n" -le "$split_all_most" ] && measure "$maker/$n/split-all" "$batch" split-all "$ged"
    measure "$maker/$n/show" "$batch" show "$ged" I1 --grammar "$grammar"
    measure "$maker/$n/find" "$batch" find "$ged" son
    if [ "$maker" = stirpex-gen ] && [ "$have_ui" = 1 ]; then
      ui "$maker/$n/ui-list" --list "$ged"
      [ "$n" = "${sizes##* }" ] && ui "$maker/$n/ui-view" --view "$ged"
    fi
    [ "$keep" = 1 ] || rm -f "$ged"
  done
done

echo "== index build alone: files of N records"
for n in $index_sizes; do
  ged=$work/index-$n.ged
  awk -v n="$n" 'BEGIN { printf "0 HEAD\r\n"; for (i = 1; i <= n; i++) printf "0 @I%d@ INDI\r\n1 NAME Person %d\r\n", i, i; printf "0 TRLR\r\n" }' >"$ged"
  sync
  measure "index/$n" "$batch" show "$ged" I1 --grammar "$grammar"
  [ "$keep" = 1 ] || rm -f "$ged"
done

echo
echo "== ratios"
secs() { awk -v k="$1" '$1 == k { print $2 }' "$results"; }
ratio() {  # label a b: a / b
  local a b
  a=$(secs "$2")
  b=$(secs "$3")
  [ -n "$a" ] && [ -n "$b" ] && awk -v l="$1" -v a="$a" -v b="$b" 'BEGIN { if (b > 0) printf "%-48s %8.2f\n", l, a / b }'
  return 0
}
for maker in stirpex-gen gen_gedcom.py; do
  for n in $sizes; do
    ratio "$maker $n: yardstick / trees (target >= 10)" "$maker/$n/yardstick" "$maker/$n/trees"
    ratio "$maker $n: split of the largest tree / yardstick (<= 0.2)" "$maker/$n/split" "$maker/$n/yardstick"
    ratio "$maker $n: split-all / trees (<= 2)" "$maker/$n/split-all" "$maker/$n/trees"
    ratio "$maker $n: find / trees (<= 1)" "$maker/$n/find" "$maker/$n/trees"
    ratio "$maker $n: trees / trees with a map of MAP_BYTES" "$maker/$n/trees" "$maker/$n/trees-map"
    ratio "$maker $n: the program's list / trees (<= 2)" "$maker/$n/ui-list" "$maker/$n/trees"
  done
  set -- $sizes
  while [ $# -ge 2 ]; do
    grow=$(awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3g", b / a }')
    for job in trees split split-all show find; do
      ratio "$maker: $job $2 / $job $1 (people x$grow; <= 12 for 10x)" "$maker/$2/$job" "$maker/$1/$job"
    done
    shift
  done
done
set -- $index_sizes
while [ $# -ge 2 ]; do
  ratio "index build $2 / $1 records (<= 12 for 10x)" "index/$2" "index/$1"
  shift
done
echo
echo "peak memory of every job on the largest files (target <= 65536 KB):"
awk '{ print $1, $3 " KB" }' "$results" | grep -E "/${sizes##* }/${index_sizes:+|index/${index_sizes##* }}" || true
[ "$keep" = 1 ] && echo "files kept in $work"
exit 0
