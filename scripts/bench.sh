#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (Release) and runs them.
#   bash scripts/bench.sh            every benchmark
#   bash scripts/bench.sh events     those whose executable name contains "events"
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRALVO_BENCH=ON -DTRALVO_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)"
filter=${1:-}
for exe in build/bench/bench/bench_*; do
  [ -x "$exe" ] || continue
  case "$(basename "$exe")" in *"$filter"*) ;; *) continue ;; esac
  echo "== $(basename "$exe")"
  "$exe" --benchmark_min_time=0.2
done
