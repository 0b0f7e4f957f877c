#!/usr/bin/env bash
# Builds the compressed-file fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time from a seed corpus.
# Any crash or sanitizer report makes the script fail.
#   TOVREK_FUZZ_SECONDS  run time per target (default 60)
#   TOVREK_FUZZ_BUILD    build directory (default <repo>/build-fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${TOVREK_FUZZ_BUILD:-$root/build-fuzz}
seconds=${TOVREK_FUZZ_SECONDS:-60}
jobs=${TOVREK_FUZZ_JOBS:-3}

command -v clang++ >/dev/null || { echo "run.sh: clang++ is needed for the fuzz targets" >&2; exit 1; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTOVREK_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" --target emd_header_fuzz emd_block_fuzz emd_fuzz_seeds

bin=$build/tests/tbcompress/fuzz
corpus=$build/emd-fuzz-corpus
mkdir -p "$corpus/header" "$corpus/block"
"$bin/emd_fuzz_seeds" "$corpus/header" "$corpus/block"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in header block; do
  echo "== emd_${target}_fuzz: ${seconds}s =="
  "$bin/emd_${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=40000 \
    -print_final_stats=1 -artifact_prefix="$build/emd-${target}-" "$corpus/$target"
done
