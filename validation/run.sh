#!/usr/bin/env bash
# The validation study: for each condition and replicate, simulate an
# alignment on a known species tree, estimate the tree with vesk2-quartets
# (P = 1, 2, 3; quartet weights best and all), IQ-TREE (GTR+G) and FastTree
# (GTR), and score each against the truth by normalised Robinson-Foulds
# distance.
#
#   validation/run.sh [OUTDIR]           the whole study (default validation/results)
#   validation/run.sh --summarise OUTDIR  summary.tsv again from OUTDIR/results.tsv
#   validation/run.sh --list             the conditions and their replicates, one a line
#
# Environment: DESIGN (full, or quick: the cut-down study of the README),
# REPLICATES (every condition's; by default 20 in the full design, 10
# in the quick one, fewer for its costly conditions), JOBS (replicates run at once, 2), THREADS
# (threads per tool, 1), BOOTSTRAP (replicates for vesk2-quartets' support,
# 0 for none), CONDITIONS (a bash regular expression choosing conditions by
# name, e.g. 'n12-jc-s1000$'), METHODS (a grep -E pattern choosing methods), VESK2_QUARTETS (the program,
# build/vesk2-quartets), KEEP (1 keeps the simulated data).
#
# Writes OUTDIR/results.tsv (condition, replicate, method, normalised RF, RF,
# seconds, branches with support >= 95, of them in the true tree) and
# OUTDIR/summary.tsv (mean and standard error of the normalised RF per
# condition and method, in the order of results.tsv, and the share of
# well-supported branches that are true).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
JOBS=${JOBS:-2}
THREADS=${THREADS:-1}
BOOTSTRAP=${BOOTSTRAP:-0}
CONDITIONS=${CONDITIONS:-.}
DESIGN=${DESIGN:-full}
METHODS=${METHODS:-.}
VESK2_QUARTETS=${VESK2_QUARTETS:-$root/build/vesk2-quartets}
KEEP=${KEEP:-0}

# name, replicates and simulator arguments of every condition of the full
# study (about 8 days on one core)
full_design() {
  local r=${REPLICATES:-20} shape taxa model sites ils loci
  for shape in random balanced caterpillar; do
    for taxa in 12 30; do
      for model in jc gtrg; do
        for sites in 1000 10000 100000; do
          echo "tree-$shape-n$taxa-$model-s$sites $r --shape $shape --taxa $taxa --model $model --sites $sites"
        done
      done
      for ils in low high; do
        for loci in 100 1000; do
          echo "msc-$shape-n$taxa-$ils-l$loci $r --shape $shape --taxa $taxa --model gtrg --loci $loci --ils $ils"
        done
      done
    done
  done
  for taxa in 12 30; do
    echo "missing-random-n$taxa-N20 $r --shape random --taxa $taxa --model gtrg --sites 10000 --missing 0.2"
    echo "missing-random-n$taxa-gap20 $r --shape random --taxa $taxa --model gtrg --sites 10000 --gaps 0.2"
    echo "missing-msc-random-n$taxa-high-l100-N10gap10 $r --shape random --taxa $taxa --model gtrg --loci 100 --ils high --missing 0.1 --gaps 0.1"
  done
}

# The cut-down study the README reports, about 45 minutes on one shared core,
# in the order it ran. Its coalescent loci are 100 sites long, not 500:
# IQ-TREE took five minutes for one alignment of 100 loci of 500 sites.
quick_design() {
  local r=${REPLICATES:-10}
  echo "tree-caterpillar-n12-jc-s1000 $r --shape caterpillar --taxa 12 --model jc --sites 1000"
  echo "tree-random-n12-gtrg-s1000 $r --shape random --taxa 12 --model gtrg --sites 1000"
  echo "tree-balanced-n12-jc-s10000 ${REPLICATES:-6} --shape balanced --taxa 12 --model jc --sites 10000"
  echo "missing-random-n12-s1000-N20 $r --shape random --taxa 12 --model gtrg --sites 1000 --missing 0.2"
  echo "missing-random-n12-s1000-gap20 $r --shape random --taxa 12 --model gtrg --sites 1000 --gaps 0.2"
  echo "msc-random-n12-low-l100x100 $r --shape random --taxa 12 --model gtrg --loci 100 --locus-sites 100 --ils low"
  echo "msc-balanced-n12-high-l100x100 $r --shape balanced --taxa 12 --model gtrg --loci 100 --locus-sites 100 --ils high"
  echo "tree-caterpillar-n30-gtrg-s1000 ${REPLICATES:-3} --shape caterpillar --taxa 30 --model gtrg --sites 1000"
  echo "tree-random-n12-gtrg-s10000 ${REPLICATES:-5} --shape random --taxa 12 --model gtrg --sites 10000"
}

# the conditions of DESIGN whose names match CONDITIONS
chosen_conditions() {
  local name replicates arguments
  "${DESIGN}_design" | while read -r name replicates arguments; do
    if [[ $name =~ $CONDITIONS ]]; then echo "$name $replicates $arguments"; fi
  done
}

methods() {
  local p w
  for p in 1 2 3; do
    for w in best all; do echo "vesk2-p$p-$w"; done
  done
  echo iqtree
  echo fasttree
}

seconds_since() { awk -v start="$1" -v end="$EPOCHREALTIME" 'BEGIN { printf "%.2f", end - start }'; }

# Estimates the tree of ALN with METHOD into TREE.
estimate() {
  local method=$1 aln=$2 tree=$3 seed=$4 work=$5
  case $method in
    vesk2-p*)
      local p=${method#vesk2-p}
      local w=${p#*-}
      p=${p%%-*}
      local boot=()
      if [ "$BOOTSTRAP" -gt 0 ]; then boot=(-b "$BOOTSTRAP"); fi
      "$VESK2_QUARTETS" "$aln" --tree "$tree" -p "$p" --quartet-weights "$w" -s "$seed" -t "$THREADS" \
        --no-progress "${boot[@]}" -o /dev/null
      ;;
    iqtree)
      iqtree2 -s "$aln" -m GTR+G -nt "$THREADS" -seed "$seed" --prefix "$work/iqtree" -quiet -redo > /dev/null
      cp "$work/iqtree.treefile" "$tree"
      ;;
    fasttree)
      FastTree -nt -gtr -quiet -nopr "$aln" > "$tree" 2> /dev/null
      ;;
  esac
}

# One replicate of one condition: its result lines on standard output.
run_one() {
  local name=$1 replicate=$2
  shift 2
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/vesk2-validation.XXXXXX")
  # A seed of its own for each condition and replicate, whatever runs when.
  local seed=$(($(cksum <<< "$name" | cut -d' ' -f1) % 1000000 * 1000 + replicate))
  python3 "$here/simulate.py" "$@" --seed "$seed" --out "$work/data"
  local method
  for method in $(methods | grep -E -- "$METHODS"); do
    local start status=ok
    start=$EPOCHREALTIME
    if ! estimate "$method" "$work/data.fa" "$work/$method.tree" "$seed" "$work" 2> "$work/$method.err"; then
      status=failed
    fi
    local elapsed
    elapsed=$(seconds_since "$start")
    if [ $status = ok ] && [ -s "$work/$method.tree" ]; then
      local distances
      distances=$(python3 "$here/rf.py" "$work/data.tree" "$work/$method.tree")
      printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$replicate" "$method" "$(cut -f1,2 <<< "$distances")" \
        "$elapsed" "$(cut -f3,4 <<< "$distances")"
    else
      printf '%s\t%s\t%s\tNA\tNA\t%s\tNA\tNA\n' "$name" "$replicate" "$method" "$elapsed"
      echo "run.sh: $method failed on $name replicate $replicate: $(head -c 300 "$work/$method.err")" >&2
    fi
  done
  if [ "$KEEP" = 1 ]; then echo "run.sh: kept $work" >&2; else rm -rf "$work"; fi
}

summarise() {
  python3 - "$1" <<'EOF'
import collections, math, sys
rows = collections.defaultdict(list)
supported = collections.defaultdict(lambda: [0, 0])
with open(sys.argv[1]) as table:
    next(table)
    for line in table:
        condition, replicate, method, nrf, rf, seconds, high, high_true = line.rstrip("\n").split("\t")
        if nrf != "NA":
            rows[condition, method].append((float(nrf), float(seconds)))
            supported[condition, method][0] += int(high)
            supported[condition, method][1] += int(high_true)
print("condition\tmethod\treplicates\tmean_nrf\tse_nrf\tmean_seconds\tsupported95\tshare_true")
for (condition, method), values in rows.items():
    n = len(values)
    mean = sum(v for v, _ in values) / n
    se = math.sqrt(sum((v - mean) ** 2 for v, _ in values) / (n - 1) / n) if n > 1 else float("nan")
    high, high_true = supported[condition, method]
    share = f"{high_true / high:.3f}" if high else "NA"
    print(f"{condition}\t{method}\t{n}\t{mean:.4f}\t{se:.4f}\t{sum(s for _, s in values) / n:.2f}\t{high}\t{share}")
EOF
}

main() {
  if [ "${1:-}" = --list ]; then
    chosen_conditions | cut -d' ' -f1,2
    return
  fi
  if [ "${1:-}" = --summarise ]; then
    summarise "$2/results.tsv" > "$2/summary.tsv"
    return
  fi
  if [ "${1:-}" = --one ]; then
    shift
    run_one "$@"
    return
  fi
  local out=${1:-$here/results}
  mkdir -p "$out"
  [ "$DESIGN" = full ] || [ "$DESIGN" = quick ] || { echo "run.sh: DESIGN is full or quick" >&2; exit 1; }
  for tool in python3 scrm iqtree2 FastTree "$VESK2_QUARTETS"; do
    command -v "$tool" > /dev/null || { echo "run.sh: $tool is needed" >&2; exit 1; }
  done
  printf 'condition\treplicate\tmethod\tnrf\trf\tseconds\tsupported95\tsupported95_true\n' > "$out/results.tsv"
  chosen_conditions | while read -r name replicates arguments; do
    for ((r = 1; r <= replicates; r++)); do echo "$name $r $arguments"; done
  done | xargs -P "$JOBS" -L 1 "$0" --one >> "$out/results.tsv"
  summarise "$out/results.tsv" > "$out/summary.tsv"
  echo "run.sh: $(($(wc -l < "$out/results.tsv") - 1)) results in $out/results.tsv, means in $out/summary.tsv" >&2
}

main "$@"
