#!/usr/bin/env bash
# bench/search_growth.sh [TAXA...]: how the quartets --assembly search scores,
# and its time, grow with the taxa (default 50 100 200), on alignments of
# random (Yule) trees under GTR+G with 10^4 sites from validation/simulate.py
# (seed 1), on THREADS threads (2), with SCORE (vesk2). Max-cut of every
# quartet runs too up to MAXCUT_UP_TO taxa (50), for the ratio in one run.
# Prints one row a run and the growth exponents, the least-squares slopes
# of log quartets and log seconds against log taxa.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=${VESK2_QUARTETS:-$here/../build/vesk2-quartets}
validation=$here/../validation
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=("${@:-50}")
[ $# -gt 0 ] || sizes=(50 100 200)
printf 'taxa\tassembly\tquartets\tseconds\trf\n'
: > "$work/points"
for n in "${sizes[@]}"; do
  python3 "$validation/simulate.py" --shape random --taxa "$n" --model gtrg --sites 10000 --seed 1 --out "$work/d$n"
  for assembly in search max-cut; do
    [ "$assembly" = max-cut ] && [ "$n" -gt "${MAXCUT_UP_TO:-50}" ] && continue
    start=$EPOCHREALTIME
    "$program" --quiet -t "${THREADS:-2}" --score "${SCORE:-vesk2}" --assembly "$assembly" --tree "$work/t.nwk" \
      -o "$work/t.tsv" "$work/d$n.fa" 2> /dev/null
    seconds=$(python3 -c "print(f'{$EPOCHREALTIME - $start:.2f}')")
    quartets=$(($(wc -l < "$work/t.tsv") - 1))
    rf=$(python3 "$validation/rf.py" "$work/d$n.tree" "$work/t.nwk" | cut -f1)
    printf '%s\t%s\t%s\t%s\t%s\n' "$n" "$assembly" "$quartets" "$seconds" "$rf"
    [ "$assembly" = search ] && printf '%s %s %s\n' "$n" "$quartets" "$seconds" >> "$work/points"
  done
done
python3 - "$work/points" << 'PY'
import math, sys
points = [tuple(map(float, line.split())) for line in open(sys.argv[1])]
def slope(column):
    xs = [math.log(p[0]) for p in points]
    ys = [math.log(p[column]) for p in points]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
if len(points) > 1:
    print(f"growth exponent in the taxa: quartets {slope(1):.2f}, seconds {slope(2):.2f}")
PY
