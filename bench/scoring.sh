#!/usr/bin/env bash
# Scoring benchmarks: large flattenings scored both ways (every singular value
# against the top singular subspace), and the cost per quartet of DNA scoring.
# Run from the repository root after building. The dense side of the largest
# case takes minutes with the reference BLAS.
set -euo pipefail
TOOLS=build/bench
for columns in ${SCORING_COLUMNS:-"20000 40000"}; do
    echo "== 64 characters, $columns columns, one partition"
    "$TOOLS/large_scoring" 64 "$columns" 0.3 1 1
done
echo "== DNA, per quartet"
"$TOOLS/quartet_scoring" 100000 2000
