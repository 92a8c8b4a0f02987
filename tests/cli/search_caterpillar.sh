#!/usr/bin/env bash
# A deep caterpillar (the study's tree-caterpillar-n30-gtrg-s10000, its first
# replicate): the max-cut of every quartet loses branches with paralinear
# distances and Vesk2's score, the search of the quartets around each branch
# finds every one. Needs python3.
set -euo pipefail
program=$1
validation=$(cd "$(dirname "$0")/../../validation" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=tree-caterpillar-n30-gtrg-s10000
seed=$(($(cksum <<< "$name" | cut -d' ' -f1) % 1000000 * 1000 + 1))
python3 "$validation/simulate.py" --shape caterpillar --taxa 30 --model gtrg --sites 10000 --seed "$seed" \
  --out "$work/data"
failures=0
for score in paralinear vesk2; do
  for assembly in max-cut search; do
    "$program" --quiet -t 2 --score "$score" --assembly "$assembly" --tree "$work/$assembly.nwk" -o "$work/t.tsv" \
      "$work/data.fa"
    rf=$(python3 "$validation/rf.py" "$work/data.tree" "$work/$assembly.nwk" | cut -f1)
    if [ "$assembly" = search ] && [ "$rf" != 0.000000 ]; then
      echo "FAIL $score: the search's tree is at RF $rf from the true tree"
      failures=$((failures + 1))
    fi
    if [ "$assembly" = max-cut ] && [ "$rf" = 0.000000 ]; then
      echo "FAIL $score: max-cut found the tree, so this caterpillar tells the two apart no more"
      failures=$((failures + 1))
    fi
  done
done
exit "$failures"
