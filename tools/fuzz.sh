#!/bin/bash
# Builds the libFuzzer targets with clang-14 in build-fuzz, replays every
# committed corpus (a failing replay is a regression), then fuzzes each target
# for SECONDS (default 60). Inputs that crash land in build-fuzz/artifacts/.
# Saved findings in tests/fuzz/findings/<target>/ are replayed (with
# STIRPEX_FUZZ_ALL=1, so that targets do not skip known faults) and reported,
# without failing the run, until their fault is fixed and they move to corpus/.
set -uo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
fuzzdir=$root/tests/fuzz
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DSTIRPEX_FUZZ=ON -DSTIRPEX_ENGINE_ONLY=ON \
  -DSTIRPEX_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" --target fuzz_all -j"$jobs" >/dev/null || {
  cmake --build "$build" --target fuzz_all 2>&1 | tail -30
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/stirpex-fuzzsh-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"
asan_base=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Small GEDCOM files to start from: the test fixtures, and the shared real files when
# they stand beside the repository (a clone has none).
shared=$root/../shared/testdata
if [ -d "$shared" ]; then
  seed_dirs=("$shared" "$root/tests/fixtures")
else
  echo "SKIP: no ../shared/testdata beside the repository: seeds from tests/fixtures only"
  seed_dirs=("$root/tests/fixtures")
fi
geds=$(find "${seed_dirs[@]}" -type f -iname '*.ged' -size -64k 2>/dev/null)

status=0
for exe in "$build"/fuzz_*; do
  [ -x "$exe" ] && [ -f "$exe" ] || continue
  name=$(basename "$exe")
  # Leaks count only where no path ends the program: a fatal error in the walk or
  # the actions, and records a grammar expands without shrinking, are released
  # by the end of the process in the program itself.
  case $name in
    fuzz_grammar | fuzz_trees) leaks=0 max_len=8000 ;;
    *) leaks=1 max_len=32768 ;;
  esac
  export ASAN_OPTIONS="$asan_base:detect_leaks=$leaks"
  seeds=$fuzzdir/corpus/${name#fuzz_}
  corpus=$work/$name
  mkdir -p "$corpus"
  [ -d "$seeds" ] && cp "$seeds"/* "$corpus"/ 2>/dev/null
  # Targets that read GEDCOM files start from each of them.
  if [ -f "$seeds/.shared-testdata" ]; then
    for ged in $geds; do cp "$ged" "$corpus/seed_$(basename "$(dirname "$ged")")_$(basename "$ged")"; done
  fi
  # The grammar target starts from the shipped grammar and the fixture grammars over each of them.
  if [ -f "$seeds/.record-grm" ]; then
    for grm in "$root/data/RECORD.GRM" $(find "$root/tests/fixtures" -type f -iname '*.grm' 2>/dev/null); do
      for ged in $geds; do
        { cat "$grm"; printf '\xff\xfe\xfd'; cat "$ged"; } >"$corpus/$(basename "$grm")_$(basename "$(dirname "$ged")")_$(basename "$ged")"
      done
    done
  fi

  echo "== $name: replaying $(ls "$corpus" | wc -l) corpus inputs"
  if ! "$exe" -runs=0 -detect_leaks=$leaks "$corpus" >"$work/$name.replay.log" 2>&1; then
    echo "REGRESSION in $name:"; tail -40 "$work/$name.replay.log"; status=1
  fi

  findings=$fuzzdir/findings/${name#fuzz_}
  if [ -d "$findings" ]; then
    for input in "$findings"/*; do
      [ -f "$input" ] || continue
      if ! { STIRPEX_FUZZ_ALL=1 "$exe" -detect_leaks=$leaks "$input" >/dev/null 2>&1; } 2>/dev/null; then echo "   known finding still fails: ${input#$root/}"; fi
    done
  fi

  echo "== $name: fuzzing for ${seconds}s"
  "$exe" -max_total_time="$seconds" -max_len=$max_len -timeout=10 -detect_leaks=$leaks -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$corpus" >"$work/$name.fuzz.log" 2>&1
  rc=$?
  grep -E '^stat::number_of_executed_units|^Done' "$work/$name.fuzz.log" | sed 's/^/   /'
  if [ $rc -ne 0 ]; then
    echo "FINDING in $name (artifact in build/artifacts):"; grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$work/$name.fuzz.log" | head -10
    status=1
  fi
done
exit $status
