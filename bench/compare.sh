#!/usr/bin/env bash
# Compares the search speed of two builds of the engine on one machine.
#
#   bench/compare.sh OLD_PROGRAM NEW_PROGRAM [ROUNDS] [DEPTH]
#
# Runs search_bench on both programs alternately, ROUNDS times each (default 6,
# the order swapped every round so that neither build always runs first on a
# warming or cooling machine), at DEPTH (default 9). Prints each program's
# total nodes per second, the ratio new / old, and whether both searched the
# same tree (the fingerprint: total nodes and every best move). On a loaded
# machine single runs scatter by several per cent, so it also prints the ratio
# of each round's pair of runs and their median, which one slow run moves less
# than the ratio of the totals.
# SEARCH_BENCH names the search_bench binary (default build-ci/bench/search/search_bench,
# then build/bench/search/search_bench). COMPARE_CPU=N runs every search on
# processor N (taskset), which takes out most of the scatter that moving
# between processors brings on a shared machine.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 OLD_PROGRAM NEW_PROGRAM [ROUNDS] [DEPTH]" >&2
  exit 2
fi
old=$1 new=$2 rounds=${3:-6} depth=${4:-9}
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${SEARCH_BENCH:-}
if [ -z "$bench" ]; then
  for candidate in "$root/build-ci/bench/search/search_bench" "$root/build/bench/search/search_bench"; do
    [ -x "$candidate" ] && { bench=$candidate; break; }
  done
fi
[ -n "$bench" ] && [ -x "$bench" ] || { echo "$0: search_bench not found (build the benchmarks or set SEARCH_BENCH)" >&2; exit 2; }
for p in "$old" "$new"; do [ -x "$p" ] || { echo "$0: $p is not a program" >&2; exit 2; }; done

# One run of one program: "NODES MS SIGNATURE".
pin=()
if [ -n "${COMPARE_CPU:-}" ]; then
  command -v taskset >/dev/null || { echo "$0: COMPARE_CPU needs taskset" >&2; exit 2; }
  pin=(taskset -c "$COMPARE_CPU")
fi
run() {
  "${pin[@]}" "$bench" "$depth" "$1" | awk '
    / nodes in / { for (i = 1; i <= NF; ++i) { if ($i == "nodes" && $(i+1) == "in") n = $(i-1); if ($i == "ms,") ms = $(i-1) } }
    /^signature/ { sub(/^signature depth [0-9]+: /, ""); sig = $0 }
    END { print n, ms, sig }'
}

declare -A nodes=([old]=0 [new]=0) ms=([old]=0 [new]=0) sig=() speed=()
ratios=()
for ((r = 1; r <= rounds; ++r)); do
  if ((r % 2)); then order=(old new); else order=(new old); fi
  for which in "${order[@]}"; do
    program=$old; [ "$which" = new ] && program=$new
    read -r n t s <<<"$(run "$program")"
    nodes[$which]=$((nodes[$which] + n))
    ms[$which]=$((ms[$which] + t))
    if [ -z "${sig[$which]:-}" ]; then sig[$which]=$s
    elif [ "${sig[$which]}" != "$s" ]; then echo "$which: the fingerprint changed between rounds" >&2; exit 1; fi
    speed[$which]=$((t ? n * 1000 / t : 0))
    printf 'round %d %-3s %9d nodes/s\n' "$r" "$which" "${speed[$which]}"
  done
  ratios+=("$(awk -v a="${speed[old]}" -v b="${speed[new]}" 'BEGIN { printf "%.4f", a ? b / a : 0 }')")
done

nps_old=$((nodes[old] * 1000 / ms[old]))
nps_new=$((nodes[new] * 1000 / ms[new]))
echo "old $old: $nps_old nodes/s"
echo "new $new: $nps_new nodes/s"
awk -v a="${ms[old]}" -v b="${ms[new]}" -v na="${nodes[old]}" -v nb="${nodes[new]}" \
  'BEGIN { printf "ratio new / old: %.3f\n", (nb / b) / (na / a) }'
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "median of the rounds'"'"' ratios: %.3f (lowest %.3f, highest %.3f)\n", m, v[1], v[NR] }'
echo "fingerprint old: ${sig[old]}"
echo "fingerprint new: ${sig[new]}"
if [ "${sig[old]}" = "${sig[new]}" ]; then echo "same tree"; else echo "DIFFERENT TREES"; fi
