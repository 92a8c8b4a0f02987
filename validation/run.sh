#!/usr/bin/env bash
# The validation study: for each condition and replicate, simulate an
# alignment on a known species tree, estimate the tree with vesk2-quartets
# (P = 1, 2, 3; quartet weights best and all), IQ-TREE (GTR+G) and FastTree
# (GTR), and score each against the truth by normalised Robinson-Foulds
# distance.
#
# Methods vesk2-pP-W (P 1, 2 or 3; W best or all) run vesk2-quartets as it
# reads DNA by default; a suffix changes the reading or adds support:
# -skip and -distribute (--ambiguous), -bytes (--states bytes), -siteboot
# (-b, sites resampled) and -locusboot (-b by the loci of the simulator's
# partition file; coalescent conditions only).
#
# A condition NAME-clean is NAME without its missing data: it takes NAME's
# seeds, so each of its replicates is NAME's alignment before the missing
# data went in.
#
#   validation/run.sh [OUTDIR]           the whole study (default validation/results)
#   validation/run.sh --summarise OUTDIR  summary.tsv again from OUTDIR/results.tsv
#   validation/run.sh --join OUTDIR PART...  the tables of parts of a study in OUTDIR, and their summary
#   validation/run.sh --list             the conditions and their replicates, one a line
#
# Environment: DESIGN (full; quick: the cut-down study of validation/README.md;
# missing: missing data and ambiguity codes against the same alignments
# without them), REPLICATES (every condition's; by default 20 in the full
# and missing designs, 10 in the quick one, fewer for its costly conditions),
# FROM (the first replicate, 1: FROM=11 REPLICATES=20 runs replicates 11 to
# 20, the second half of a study run in parts),
# JOBS (replicates run at once, 2), THREADS (threads per tool, 1), BOOTSTRAP
# (replicates for vesk2-quartets' support, 0 for none; -siteboot and
# -locusboot take 100 unless it is set), CONDITIONS (a bash regular
# expression choosing conditions by name, e.g. 'n12-jc-s1000$'), METHODS (a
# grep -E pattern choosing methods; by default the plain vesk2 methods in the
# full and quick designs, the -skip, -distribute and -bytes ones in the
# missing design, and IQ-TREE and FastTree), VESK2_QUARTETS (the program,
# build/vesk2-quartets), KEEP (1 keeps the simulated data).
#
# Writes OUTDIR/results.tsv (condition, replicate, method, normalised RF, RF,
# seconds, branches with support >= 95, of them in the true tree) and
# OUTDIR/summary.tsv (mean and standard error of the normalised RF per
# condition and method, in the order of results.tsv, and the share of
# well-supported branches that are true), and OUTDIR/sites.tsv (for each
# vesk2 run the fewest, mean and most sites a quartet was scored on).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
JOBS=${JOBS:-2}
THREADS=${THREADS:-1}
BOOTSTRAP=${BOOTSTRAP:-0}
CONDITIONS=${CONDITIONS:-.}
DESIGN=${DESIGN:-full}
case $DESIGN in
  missing) default_methods='^(vesk2-p[123]-(best|all)-(skip|distribute|bytes)|iqtree|fasttree)$' ;;
  *) default_methods='^(vesk2-p[123]|svd-r(4|10)|paralinear)-(best|all)$|^(iqtree|fasttree)$' ;;
esac
METHODS=${METHODS:-$default_methods}
VESK2_QUARTETS=${VESK2_QUARTETS:-$root/build/vesk2-quartets}
KEEP=${KEEP:-0}
FROM=${FROM:-1}

# Replicates of a full-design condition of TAXA taxa: REPLICATES, or 20 up to
# 30 taxa, 10 at 50 and 5 at 100 (IQ-TREE takes most of the time there).
replicates_for() {
  if [ -n "${REPLICATES:-}" ]; then echo "$REPLICATES"; elif [ "$1" -le 30 ]; then echo 20; elif [ "$1" -le 50 ]; then echo 10; else echo 5; fi
}

# name, replicates and simulator arguments of every condition of the full
# study (weeks on one core; run in parts with CONDITIONS and FROM). The
# random shape joins lineages two at a time at random: Yule's shape.
full_design() {
  local shape taxa model sites ils loci r
  for taxa in 12 30 50 100; do
    r=$(replicates_for $taxa)
    for shape in random balanced caterpillar; do
      for model in jc gtrg; do
        for sites in 1000 10000 100000; do
          echo "tree-$shape-n$taxa-$model-s$sites $r --shape $shape --taxa $taxa --model $model --sites $sites"
        done
      done
    done
  done
  for taxa in 12 30 50; do
    r=$(replicates_for $taxa)
    for sites in 1000 10000; do
      echo "hetero-nonstationary-n$taxa-s$sites $r --shape random --taxa $taxa --model gtrg --sites $sites --nonstationary"
      echo "hetero-heterotachy-n$taxa-s$sites $r --shape random --taxa $taxa --model gtrg --sites $sites --heterotachy"
      echo "hetero-mixture30-n$taxa-s$sites $r --shape random --taxa $taxa --model gtrg --sites $sites --mixture 0.3"
    done
  done
  for taxa in 12 30 50; do
    r=$(replicates_for $taxa)
    for shape in random balanced caterpillar; do
      [ $taxa -gt 12 ] && [ $shape != random ] && continue
      for ils in low high; do
        for loci in 100 1000; do
          echo "msc-$shape-n$taxa-$ils-l$loci $r --shape $shape --taxa $taxa --model gtrg --loci $loci --ils $ils"
        done
      done
    done
  done
  for loci in 100 1000; do
    echo "msc-caterpillar-n12-anomaly-l$loci $(replicates_for 12) --shape caterpillar --taxa 12 --model gtrg --loci $loci --internode ${ANOMALY_INTERNODE:-0.1}"
  done
  for taxa in 12 30; do
    r=$(replicates_for $taxa)
    echo "missing-random-n$taxa-N20 $r --shape random --taxa $taxa --model gtrg --sites 10000 --missing 0.2"
    echo "missing-random-n$taxa-gap20 $r --shape random --taxa $taxa --model gtrg --sites 10000 --gaps 0.2"
    echo "missing-msc-random-n$taxa-high-l100-N10gap10 $r --shape random --taxa $taxa --model gtrg --loci 100 --ils high --missing 0.1 --gaps 0.1"
    echo "missing-random-n$taxa-het5 $r --shape random --taxa $taxa --model gtrg --sites 10000 --heterozygous 0.05"
    echo "missing-msc-random-n$taxa-high-l100-absent30 $r --shape random --taxa $taxa --model gtrg --loci 100 --ils high --absent-taxa 0.3"
  done
}

# NAME REPLICATES ARGUMENTS MISSING: the condition without its missing data,
# then with it
twins() {
  echo "$1-clean $2 $3"
  echo "$1 $2 $3 $4"
}

# missing data and ambiguity codes, each against the same alignments without
# them (about 40 minutes on three shared cores)
missing_design() {
  local r=${REPLICATES:-20} one_tree='--shape random --taxa 12 --model gtrg --sites 1000'
  twins missing-random-n12-s1000-N20 "$r" "$one_tree" "--missing 0.2"
  twins missing-random-n12-s1000-gap20 "$r" "$one_tree" "--gaps 0.2"
  twins missing-random-n12-s1000-het5 "$r" "$one_tree" "--heterozygous 0.05"
  twins missing-msc-random-n12-high-l100x100-absent30 "$r" \
    "--shape random --taxa 12 --model gtrg --loci 100 --locus-sites 100 --ils high" "--absent-taxa 0.3"
}

# The cut-down study validation/README.md reports, about 45 minutes on one shared core,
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
  local w score variant
  for w in best all support; do
    for score in vesk2-p1 vesk2-p2 vesk2-p3 svd-r4 svd-r10 paralinear; do
      echo "$score-$w"
      for variant in skip distribute bytes siteboot locusboot; do echo "$score-$w-$variant"; done
    done
  done
  echo iqtree
  echo fasttree
}

# vesk2-quartets' options for a method's score: vesk2-pP, svd-rR or paralinear
score_options() {
  case $1 in
    vesk2-p*) echo "-p ${1#vesk2-p}" ;;
    svd-r*) echo "--score svd --rank ${1#svd-r}" ;;
    paralinear) echo "--score paralinear" ;;
  esac
}

# vesk2-quartets' options for a method's suffix (see the top)
reading_options() {
  local variant=$1 partitions=$2 replicates=$BOOTSTRAP
  if [ "$replicates" -eq 0 ]; then replicates=100; fi
  case $variant in
    skip | distribute) echo "--ambiguous $variant" ;;
    bytes) echo "--states bytes" ;;
    siteboot) echo "-b $replicates" ;;
    locusboot)
      [ -s "$partitions" ] || { echo "run.sh: -locusboot needs the loci of a coalescent condition" >&2; return 1; }
      echo "-b $replicates --bootstrap-by locus --loci $partitions"
      ;;
  esac
}

# the quartets of TABLE, and the fewest, mean and most sites one was scored on
site_counts() {
  awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "sites") c = i; next }
    c { s = $c + 0; n++; t += s; if (n == 1 || s < lo) lo = s; if (s > hi) hi = s }
    END { if (n) printf "%d\t%d\t%.1f\t%d", n, lo, t / n, hi }' "$1"
}

seconds_since() { awk -v start="$1" -v end="$EPOCHREALTIME" 'BEGIN { printf "%.2f", end - start }'; }

# Estimates the tree of ALN with METHOD into TREE.
estimate() {
  local method=$1 aln=$2 tree=$3 seed=$4 work=$5
  case $method in
    vesk2-p* | svd-r* | paralinear*)
      local score w variant options=() more=() words
      [[ $method =~ ^(vesk2-p[0-9]+|svd-r[0-9]+|paralinear)-([a-z]+)-?(.*)$ ]]
      score=${BASH_REMATCH[1]} w=${BASH_REMATCH[2]} variant=${BASH_REMATCH[3]}
      read -r -a options <<< "$(score_options "$score")"
      if [ -n "$variant" ]; then
        words=$(reading_options "$variant" "${aln%.fa}.partitions") || return 1
        read -r -a more <<< "$words"
        options+=("${more[@]}")
      fi
      if [ "$BOOTSTRAP" -gt 0 ] && [[ $variant != *boot ]]; then options+=(-b "$BOOTSTRAP"); fi
      "$VESK2_QUARTETS" "$aln" --tree "$tree" --quartet-weights "$w" -s "$seed" -t "$THREADS" \
        --no-progress --quiet "${options[@]}" -o "$work/$method.table"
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
  local seed=$(($(cksum <<< "${name%-clean}" | cut -d' ' -f1) % 1000000 * 1000 + replicate))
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
      if [ -s "$work/$method.table" ] && [ -n "${SITES_TABLE:-}" ]; then
        printf '%s\t%s\t%s\t%s\n' "$name" "$replicate" "$method" "$(site_counts "$work/$method.table")" >> "$SITES_TABLE"
      fi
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

# OUTDIR PART...: the tables of the parts of a study in one, a row kept
# once where parts repeat it (the same condition, replicate and method), and
# the summary of them.
join_parts() {
  local out=$1 table
  shift
  mkdir -p "$out"
  for table in results sites; do
    local parts=()
    for part in "$@"; do [ -s "$part/$table.tsv" ] && parts+=("$part/$table.tsv"); done
    awk -F'\t' 'FNR == 1 { if (NR == 1) print; next } !seen[$1 FS $2 FS $3]++' "${parts[@]}" > "$out/$table.tsv"
  done
  summarise "$out/results.tsv" > "$out/summary.tsv"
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
  if [ "${1:-}" = --join ]; then
    join_parts "${@:2}"
    return
  fi
  if [ "${1:-}" = --one ]; then
    shift
    run_one "$@"
    return
  fi
  local out=${1:-$here/results}
  mkdir -p "$out"
  [[ $DESIGN =~ ^(full|quick|missing)$ ]] || { echo "run.sh: DESIGN is full, quick or missing" >&2; exit 1; }
  for tool in python3 scrm iqtree2 FastTree "$VESK2_QUARTETS"; do
    command -v "$tool" > /dev/null || { echo "run.sh: $tool is needed" >&2; exit 1; }
  done
  printf 'condition\treplicate\tmethod\tnrf\trf\tseconds\tsupported95\tsupported95_true\n' > "$out/results.tsv"
  printf 'condition\treplicate\tmethod\tquartets\tfewest_sites\tmean_sites\tmost_sites\n' > "$out/sites.tsv"
  export SITES_TABLE=$out/sites.tsv
  chosen_conditions | while read -r name replicates arguments; do
    for ((r = FROM; r <= replicates; r++)); do echo "$name $r $arguments"; done
  done | xargs -P "$JOBS" -L 1 "$0" --one >> "$out/results.tsv"
  summarise "$out/results.tsv" > "$out/summary.tsv"
  echo "run.sh: $(($(wc -l < "$out/results.tsv") - 1)) results in $out/results.tsv, means in $out/summary.tsv" >&2
}

main "$@"
