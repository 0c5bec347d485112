#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# in build-sanitize/ and runs each one over its seed corpus for a bounded time. Fails when any target
# crashes, leaks, trips a sanitizer or hangs on one input; the input that did it is kept in
# build-sanitize/fuzz/artifacts/.
#
#   scripts/fuzz.sh                      every target, FUZZ_SECONDS (20) each
#   FUZZ_SECONDS=600 scripts/fuzz.sh fuzz_catalogue
#                                        one target for longer
#   build-sanitize/fuzz/fuzz_catalogue build-sanitize/fuzz/artifacts/fuzz_catalogue-crash-…
#                                        replays one input
#
# FUZZ_JOBS targets run side by side (2 by default, never more than the cores).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-20}"
cores="$(nproc)"
jobs="${FUZZ_JOBS:-2}"
((jobs <= cores)) || jobs="$cores"
build=build-sanitize

[ -f "$build/build.ninja" ] || cmake --preset sanitize
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
fi
cmake --build "$build" --parallel "$cores" --target "${targets[@]}"

out="$build/fuzz"
mkdir -p "$out/artifacts" "$out/logs"
source scripts/sanitizer-env.sh
export QT_QPA_PLATFORM=offscreen

# One target: the repository's seeds are read, what the run learns goes to a corpus in the build
# folder (kept between runs, never written back).
fuzz_one() {
  local target="$1" name="${1#fuzz_}"
  mkdir -p "$out/corpus/$name"
  local status=0
  "$out/$target" -max_total_time="$seconds" -detect_leaks=1 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$target-" \
    "$out/corpus/$name" "fuzz/corpus/$name" >"$out/logs/$target.log" 2>&1 || status=$?
  echo "$status" >"$out/logs/$target.status"
}

echo "Fuzzing ${#targets[@]} targets, ${seconds} s each, ${jobs} at a time"
running=0
for target in "${targets[@]}"; do
  rm -f "$out/logs/$target.status"
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

failed=()
for target in "${targets[@]}"; do
  if [ "$(cat "$out/logs/$target.status" 2>/dev/null)" = 0 ]; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/logs/$target.log" | grep -o '[0-9]*$' || true)"
    echo "  $target: ok (${runs:-?} inputs)"
  else
    failed+=("$target")
    echo "  $target: FAILED (log: $out/logs/$target.log)"
    grep -E 'ERROR: |SUMMARY: |runtime error|Test unit written|uncaught exception|terminate called' \
      "$out/logs/$target.log" | head -20 | sed 's/^/    /'
  fi
done

if ((${#failed[@]})); then
  echo "Fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "Fuzzing passed"
