#!/usr/bin/env bash
# A long sweep of the controller simulation: scripts/soak.sh [SEEDS] [STEPS] [FIRST]
#
# Runs SEEDS seeds (default 1000), from FIRST (default 1000), for STEPS steps each (default 20000),
# side by side on every core (JOBS=N asks for fewer). Each failing seed is printed with its
# violation and the line that replays it; the last line gives the count and the time. Exits 1 when
# any seed failed. The simulation is taken from the default build (BUILD=dir for another).
set -euo pipefail
cd "$(dirname "$0")/.."

seeds="${1:-1000}"
steps="${2:-20000}"
first="${3:-1000}"
jobs="${JOBS:-$(nproc)}"
binary="${BUILD:-build}/tests/tst_simulation"

for value in "$seeds" "$steps" "$first" "$jobs"; do
  if ! [[ "$value" =~ ^[0-9]+$ ]]; then
    echo "usage: scripts/soak.sh [SEEDS] [STEPS] [FIRST] (whole numbers; JOBS=N for fewer jobs)" >&2
    exit 2
  fi
done
if [ ! -x "$binary" ]; then
  echo "soak: $binary is missing; build first (cmake --build --preset default)" >&2
  exit 2
fi

results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT
start=$SECONDS

# One seed: its output is kept only when it fails. The report names the violation and the replay.
run_seed() {
  local seed="$1" out="$results/$1"
  if QT_QPA_PLATFORM=offscreen "$binary" --seed "$seed" --steps "$steps" >"$out.log" 2>&1; then
    rm -f "$out.log"
  else
    {
      grep -m1 -o "seed $seed fails after.*" "$out.log" || echo "seed $seed fails (exit without a report)"
      echo "  replay: tst_simulation --seed $seed --steps $(grep -m1 -o 'fails after [0-9]*' "$out.log" |
        grep -o '[0-9]*$' || echo "$steps") --trace"
    } >"$out.fail"
    cat "$out.fail"
  fi
}
export -f run_seed
export binary steps results

seq "$first" $((first + seeds - 1)) | xargs -P "$jobs" -I{} bash -c 'run_seed {}'

failed=$(find "$results" -name '*.fail' | wc -l)
echo "soak: $failed of $seeds seeds failed ($first..$((first + seeds - 1)), $steps steps, $jobs jobs) in $((SECONDS - start)) s"
[ "$failed" -eq 0 ]
