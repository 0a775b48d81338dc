#!/usr/bin/env bash
# Free-running deck fuzzing by hand: builds the sanitizer build (unless
# given another build directory) and fuzzes its 500 and 5000 builds with a
# seed from the clock until stopped or until SECONDS_LIMIT seconds have
# passed.  Beside the seeds of the CI pass it takes tests/fuzz/large_seeds,
# decks too slow for that pass under the sanitizers (a matrix on the
# scratch files in kav2d-500).
#   tests/fuzz/run_fuzz.sh [BUILD_DIR] [SECONDS_LIMIT]
# Findings are kept in BUILD_DIR/fuzz-findings, each case as its deck, its
# standard error, its stored file if it had one and a note (build, thread
# count, finding); the fuzzer's summary line counts them by class.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-san}
limit=${2:-0}
jobs=$(nproc 2>/dev/null || echo 4)
if [ ! -d "$build" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKAV2D_SANITIZE=ON -DKAV2D_BENCH=OFF
fi
cmake --build "$build" -j "$jobs" --target kav2d-500 kav2d-5000 kav2d_deck_fuzz
exec "$build/kav2d_deck_fuzz" --exe "$build/kav2d-500" --exe "$build/kav2d-5000" --seed 0 \
  --runs 0 --seconds "$limit" --timeout 60 --memory 2048 --jobs "$jobs" \
  --keep "$build/fuzz-findings" examples tests/deck/reference tests/fuzz/seeds \
  tests/fuzz/large_seeds
