#!/usr/bin/env bash
# Load figures of the batch companion: time and peak memory of the index build,
# one split with 2000 generations, and the tree report, on generated GEDCOM files
# of growing size, to show that memory stays flat as the file grows.
#
#   bench/load_batch.sh [-b STIRPEX_BATCH] [-g STIRPEX_GEN] [-s "SIZES"] [-r "REPORT_SIZES"] [-k]
#
#   -b  the program (default: build/stirpex-batch beside this script's repository)
#   -g  the generator of the files (default: stirpex-gen beside the program)
#   -s  individuals of the files for index build and split (default "25000 50000 100000 200000")
#   -r  individuals of the one-tree files for the tree report (default "10000 20000 30000")
#   -k  keep the generated files (they go to a fresh folder under /tmp)
#
# The index build is timed as "show FILE I1" (build the index, render one record).
# The report's files hold one tree each (bench/scale_compare.sh has the larger sizes).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
batch=${STIRPEX_BATCH:-$here/build/stirpex-batch}
gen=${STIRPEX_GEN:-}
sizes="25000 50000 100000 200000"
report_sizes="10000 20000 30000"
keep=0
while getopts "b:g:s:r:k" opt; do
  case $opt in
    b) batch=$OPTARG ;;
    g) gen=$OPTARG ;;
    s) sizes=$OPTARG ;;
    r) report_sizes=$OPTARG ;;
    k) keep=1 ;;
    *) sed -n '2,16p' "$0"; exit 2 ;;
  esac
done
batch=$(cd "$(dirname "$batch")" && pwd)/$(basename "$batch")
gen=${gen:-$(dirname "$batch")/stirpex-gen}
grammar=$here/data/RECORD.GRM
[ -x "$batch" ] || { echo "no program at $batch" >&2; exit 2; }
[ -x "$gen" ] || { echo "no generator at $gen" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }

work=$(mktemp -d /tmp/stirpex-load.XXXXXX)
[ "$keep" = 1 ] || trap 'rm -rf "$work"' EXIT

# Runs the program in the work folder; prints seconds, peak KB and exit status.
measure() {
  local log=$work/time.log
  set +e
  (cd "$work" && /usr/bin/time -f "%e %M" -o "$log" "$batch" "$@" >"$work/out.log" 2>&1)
  local rc=$?
  set -e
  read -r secs kb <"$log"
  echo "$secs $kb $rc"
}

printf '%-8s %12s %9s %9s %11s %5s  %s\n' job individuals "file MB" seconds "peak KB" exit result
row() {  # job individuals file seconds kb rc result
  printf '%-8s %12s %9.1f %9s %11s %5s  %s\n' "$1" "$2" "$(echo "scale=1; $(stat -c %s "$3") / 1048576" | bc)" \
    "$4" "$5" "$6" "$7"
}

for n in $sizes; do
  ged=$work/load$n.ged
  "$gen" --individuals "$n" --seed 7 -o "$ged"
  read -r s kb rc < <(measure show "$ged" I1 --grammar "$grammar")
  row index "$n" "$ged" "$s" "$kb" "$rc" "$(grep -c . "$work/out.log" || true) lines shown"
  read -r s kb rc < <(measure split "$ged" I1 --direction all --spouses all --generations 2000 \
    --output "$work/split$n.ged")
  got=$( [ -f "$work/split$n.ged" ] && grep -c ' INDI' "$work/split$n.ged" || echo 0)
  row split "$n" "$ged" "$s" "$kb" "$rc" "$got individuals written"
  [ "$keep" = 1 ] || rm -f "$ged" "$work/split$n.ged"
done

for n in $report_sizes; do
  ged=$work/tree$n.ged
  "$gen" --individuals "$n" --trees 1 --seed 7 -o "$ged"
  read -r s kb rc < <(measure trees "$ged" report$n.out)
  got=$( [ -f "$work/report$n.out" ] && wc -l <"$work/report$n.out" || echo 0)
  row report "$n" "$ged" "$s" "$kb" "$rc" "$got report lines"
  [ "$keep" = 1 ] || rm -f "$ged" "$work/report$n.out"
done
[ "$keep" = 1 ] && echo "files kept in $work"
exit 0
