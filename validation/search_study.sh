#!/usr/bin/env bash
# Mean normalised RF of --assembly max-cut against --assembly search on one
# condition of the study, each replicate simulated with run.sh's seed, for
# the scores and the --branch-quartets given:
#   validation/search_study.sh NAME REPLICATES 'SIMULATOR ARGS' 'SCORES' 'K...' [OUTDIR]
# e.g. search_study.sh tree-caterpillar-n30-gtrg-s10000 3 \
#   '--shape caterpillar --taxa 30 --model gtrg --sites 10000' 'vesk2 paralinear' '16 64 256'
# Writes one line a replicate, score and method: name, replicate, score,
# method, RF, seconds, quartets scored.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=${VESK2_QUARTETS:-$here/../build/vesk2-quartets}
name=$1 replicates=$2 simulator=$3 scores=$4 branch_quartets=$5
out=${6:-$(mktemp -d "${TMPDIR:-/tmp}/vesk2-search.XXXXXX")}
mkdir -p "$out"
printf 'condition\treplicate\tscore\tmethod\trf\tseconds\tquartets\n'
for replicate in $(seq 1 "$replicates"); do
  seed=$(($(cksum <<< "$name" | cut -d' ' -f1) % 1000000 * 1000 + replicate))
  data=$out/$name-$replicate
  # shellcheck disable=SC2086
  python3 "$here/simulate.py" $simulator --seed "$seed" --out "$data"
  for score in $scores; do
    runs=("max-cut:--assembly max-cut")
    for k in $branch_quartets; do runs+=("search-k$k:--assembly search --branch-quartets $k"); done
    for run in "${runs[@]}"; do
      method=${run%%:*}
      start=$EPOCHREALTIME
      # shellcheck disable=SC2086
      "$program" --quiet -t "${THREADS:-2}" --score "$score" ${run#*:} --tree "$data.$score.$method.nwk" \
        -o "$data.$score.$method.tsv" "$data.fa"
      seconds=$(python3 -c "print(f'{$EPOCHREALTIME - $start:.2f}')")
      rf=$(python3 "$here/rf.py" "$data.tree" "$data.$score.$method.nwk" | cut -f1)
      quartets=$(($(wc -l < "$data.$score.$method.tsv") - 1))
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$replicate" "$score" "$method" "$rf" "$seconds" "$quartets"
    done
  done
done
