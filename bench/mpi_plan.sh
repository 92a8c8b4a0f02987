#!/usr/bin/env bash
# The figures behind the plan for clusters in doc/long-runs.md: the cost of scoring one
# quartet of a 200-taxon alignment (1000 and 10000 sites, one thread), the
# cost rank 0 pays per row it gathers and writes (an alignment of one site,
# where scoring is next to free: an upper bound), and two ranks of one
# thread against one process of two threads on the same quartets. Needs a
# build with VESK2_BUILD_BENCH and MPI. Run from the repository root.
set -euo pipefail
export LC_ALL=C

BENCH_DIR=${BENCH_DIR:-/tmp/vesk2-mpi-plan}
QUARTETS=${QUARTETS:-build/vesk2-quartets}
MPIRUN=${MPIRUN:-"mpirun --allow-run-as-root --oversubscribe"}
TOOLS=build/bench
mkdir -p "$BENCH_DIR"

seconds() {
  local start=$(date +%s%N)
  "$@" > /dev/null
  awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

# Seconds per quartet: the difference of two sample sizes, so start-up and
# reading cancel out.
per_quartet() {
  local file=$1 small=$2 large=$3 a b
  a=$(seconds "$QUARTETS" --no-progress -t 1 -q "random:$small" "$file")
  b=$(seconds "$QUARTETS" --no-progress -t 1 -q "random:$large" "$file")
  awk -v a="$a" -v b="$b" -v n=$((large - small)) 'BEGIN { printf "%.3g", (b - a) / n }'
}

for sites in 1000 10000; do
  file=$BENCH_DIR/n200_m$sites.fa
  [[ -s $file ]] || "$TOOLS/quartets_gen_alignment" 200 "$sites" 1 > "$file"
  echo "scoring, n=200, $sites sites: $(per_quartet "$file" 200 2200) s a quartet"
done
one_site=$BENCH_DIR/n200_m1.fa
[[ -s $one_site ]] || "$TOOLS/quartets_gen_alignment" 200 1 1 > "$one_site"
echo "rank 0, per row written (upper bound): $(per_quartet "$one_site" 20000 220000) s a quartet"

file=$BENCH_DIR/n200_m1000.fa
alone=$(seconds "$QUARTETS" --no-progress -t 2 -q random:6000 "$file")
ranks=$(seconds $MPIRUN -np 2 "$QUARTETS" --no-progress -t 1 -q random:6000 "$file")
echo "6000 quartets: one process of 2 threads $alone s, 2 ranks of 1 thread $ranks s," \
  "ratio $(awk -v a="$ranks" -v b="$alone" 'BEGIN { printf "%.2f", a / b }')"
