#!/usr/bin/env bash
# A quick check of the simulator and the Robinson-Foulds tool on tiny cases
# (seconds; needs python3 and scrm).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

check() {
  local label=$1 expected=$2 actual=$3
  if [ "$expected" != "$actual" ]; then
    echo "FAIL $label: expected '$expected', got '$actual'"
    failures=$((failures + 1))
  fi
}

rf() {
  printf '%s\n' "$1" > "$work/a.tree"
  printf '%s\n' "$2" > "$work/b.tree"
  python3 "$here/rf.py" "$work/a.tree" "$work/b.tree" 2>&1 || true
}

tab=$'\t'
check "same tree, other root, lengths and labels" "0.000000${tab}0${tab}0${tab}0" \
  "$(rf '((a,b),(c,d));' '(a:0.1,b:0.2,(c,d)80:0.3)root;')"
check "four taxa, other split" "1.000000${tab}2${tab}0${tab}0" "$(rf '((a,b),(c,d));' '((a,c),(b,d));')"
check "five taxa, one of two splits shared" "0.500000${tab}2${tab}0${tab}0" \
  "$(rf '((a,b),c,(d,e));' '((a,c),b,(d,e));')"
check "support at least 95: one true, one false" "0.500000${tab}2${tab}2${tab}1" \
  "$(rf '((a,b),c,(d,e));' '((a,c)97,b,(d,e)95);')"
check "quoted names, comments, underscores" "0.000000${tab}0${tab}0${tab}0" \
  "$(rf "(('x y',b),(c,'it''s'));" "[a comment](x_y,b,(c[another],'it''s'));")"
check "a polytomy misses a split" "0.166667${tab}1${tab}0${tab}0" \
  "$(rf '(((a,b),c),(d,(e,f)));' '((a,b,c),(d,(e,f)));')"
check "different taxa" "rf.py: $work/a.tree and $work/b.tree hold different taxa" \
  "$(rf '((a,b),(c,d));' '((a,b),(c,e));')"
check "not Newick" "rf.py: $work/b.tree is not a Newick tree: a '(' is not closed" \
  "$(rf '((a,b),(c,d));' '((a,b),(c,d);')"

simulate() { python3 "$here/simulate.py" "$@"; }

for shape in random balanced caterpillar; do
  simulate --shape "$shape" --taxa 7 --model jc --sites 300 --seed 4 --out "$work/$shape"
  check "$shape: a tree of 7 taxa" 7 "$(grep -o 't[0-9]*' "$work/$shape.tree" | sort -u | wc -l)"
  check "$shape: the true tree against itself" "0.000000${tab}0${tab}0${tab}0" \
    "$(python3 "$here/rf.py" "$work/$shape.tree" "$work/$shape.tree")"
done
check "balanced shape" "(((t1,t2),(t3,(t4,t5))),((t6,t7),(t8,(t9,t10))));" \
  "$(simulate --shape balanced --taxa 10 --sites 10 --out "$work/b10" && cat "$work/b10.tree")"
check "caterpillar shape" "((((t1,t2),t3),t4),t5);" \
  "$(simulate --shape caterpillar --taxa 5 --sites 10 --out "$work/c5" && cat "$work/c5.tree")"

simulate --taxa 6 --model gtrg --sites 2000 --seed 9 --out "$work/one"
simulate --taxa 6 --model gtrg --sites 2000 --seed 9 --out "$work/two"
simulate --taxa 6 --model gtrg --sites 2000 --seed 10 --out "$work/three"
check "same seed, same bytes" same "$(cmp -s "$work/one.fa" "$work/two.fa" && echo same || echo differ)"
check "other seed, other bytes" differ "$(cmp -s "$work/one.fa" "$work/three.fa" && echo same || echo differ)"

# Shares of each character, the lengths, and the mean share of sites unlike t1's.
stats() {
  python3 - "$1" <<'EOF'
import collections, sys
names, sequences = [], []
for line in open(sys.argv[1]):
    if line.startswith(">"):
        names.append(line[1:].strip())
        sequences.append([])
    else:
        sequences[-1].append(line.strip())
sequences = ["".join(s) for s in sequences]
counts = collections.Counter("".join(sequences))
total = sum(counts.values())
lengths = sorted(set(map(len, sequences)))
diff = sum(sum(a != b for a, b in zip(sequences[0], s)) / len(s) for s in sequences[1:]) / (len(sequences) - 1)
print(len(names), lengths[0] if len(lengths) == 1 else "unequal", f"N={counts['N'] / total:.2f}",
      f"gap={counts['-'] / total:.2f}", f"diverged={diff > 0.05 and diff < 0.7}")
EOF
}
check "one tree: lengths" "6 2000 N=0.00 gap=0.00 diverged=True" "$(stats "$work/one.fa")"
simulate --taxa 8 --loci 6 --locus-sites 100 --ils high --model gtrg --seed 3 --missing 0.2 --gaps 0.1 --out "$work/msc"
check "coalescent with missing data" "8 600 N=0.20 gap=0.10 diverged=True" "$(stats "$work/msc.fa")"
check "coalescent is seeded" same "$(simulate --taxa 8 --loci 6 --locus-sites 100 --ils high --model gtrg \
  --seed 3 --missing 0.2 --gaps 0.1 --out "$work/msc2" && cmp -s "$work/msc.fa" "$work/msc2.fa" && echo same)"

check "partition file of the loci" "DNA, locus1 = 1-100|DNA, locus6 = 501-600|6" \
  "$(head -1 "$work/msc.partitions")|$(tail -1 "$work/msc.partitions")|$(wc -l < "$work/msc.partitions")"
check "one tree: no partition file" absent "$([ -e "$work/one.partitions" ] && echo present || echo absent)"

# Cells that differ from the twin without missing data: changed to what, and
# whether each change is allowed (N, or an IUPAC code holding the old base).
changes() {
  python3 - "$1" "$2" <<'EOF'
import collections, sys
def read(path):
    sequences = {}
    for line in open(path):
        if line.startswith(">"):
            name = line[1:].strip()
            sequences[name] = []
        else:
            sequences[name].append(line.strip())
    return {name: "".join(parts) for name, parts in sequences.items()}
codes = {"M": "AC", "R": "AG", "W": "AT", "S": "CG", "Y": "CT", "K": "GT", "N": "ACGT"}
clean, changed = read(sys.argv[1]), read(sys.argv[2])
kinds, allowed = collections.Counter(), True
for name in clean:
    for old, new in zip(clean[name], changed[name]):
        if old != new:
            kinds["N" if new == "N" else "iupac"] += 1
            allowed &= old in codes.get(new, "")
total = sum(map(len, clean.values()))
print(" ".join(f"{kind}={count / total:.2f}" for kind, count in sorted(kinds.items())), f"allowed={allowed}")
EOF
}
simulate --taxa 6 --model gtrg --sites 2000 --seed 9 --heterozygous 0.1 --out "$work/het"
check "heterozygotes on the same alignment" "iupac=0.10 allowed=True" "$(changes "$work/one.fa" "$work/het.fa")"
simulate --taxa 10 --loci 20 --locus-sites 50 --seed 3 --out "$work/loci"
simulate --taxa 10 --loci 20 --locus-sites 50 --seed 3 --absent-taxa 0.3 --out "$work/absent"
check "three of ten taxa absent from each locus" "N=0.30 allowed=True" "$(changes "$work/loci.fa" "$work/absent.fa")"
check "absent taxa: whole loci" 60 "$(python3 - "$work/absent.fa" <<'EOF'
import sys
rows = [line.strip() for line in open(sys.argv[1]) if not line.startswith(">")]
text = "".join(rows)
sequences = [text[i:i + 1000] for i in range(0, len(text), 1000)]
print(sum(s[k:k + 50] == "N" * 50 for s in sequences for k in range(0, 1000, 50)))
EOF
)"

# The heterogeneous one-tree models draw the same tree as the plain run, then
# their choices, all seeded.
for option in --nonstationary --heterotachy "--mixture 0.3"; do
  name=${option#--}
  name=${name% *}
  # shellcheck disable=SC2086
  simulate --taxa 6 --model gtrg --sites 2000 --seed 9 $option --out "$work/$name"
  # shellcheck disable=SC2086
  simulate --taxa 6 --model gtrg --sites 2000 --seed 9 $option --out "$work/$name-again"
  check "$name: same seed, same bytes" same "$(cmp -s "$work/$name.fa" "$work/$name-again.fa" && echo same)"
  check "$name: the plain run's tree" same "$(cmp -s "$work/$name.tree" "$work/one.tree" && echo same)"
  check "$name: lengths" "6 2000 N=0.00 gap=0.00 diverged=True" "$(stats "$work/$name.fa")"
done

# Properties of the taxa of an alignment against its tree: which taxa are
# GC-rich and whether they make two clades that are not sisters; which taxa
# are much farther from the others in the first half of the sites than in
# the second (up) or the other way round (down), and whether each cherry of
# them has one of each.
properties() {
  python3 - "$here" "$@" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
import rf
kind, fasta, tree = sys.argv[2:5]
sequences = {}
for line in open(fasta):
    if line.startswith(">"):
        name = line[1:].strip()
        sequences[name] = ""
    else:
        sequences[name] += line.strip()
leaves, clades = rf.parse(open(tree).read())
sides = set(rf.bipartitions(leaves, clades)) | {frozenset([leaf]) for leaf in leaves}
splits = sides | {frozenset(leaves - side) for side in sides}
if kind == "gc":
    gc = {name: sum(c in "GC" for c in s) / len(s) for name, s in sequences.items()}
    rich = {name for name in gc if gc[name] > 0.55}
    groups = [set(below) for below, _ in clades if below <= rich] + [{name} for name in rich]
    groups = [g for g in groups if not any(g < other for other in groups)]
    print(f"clades={len(groups)} sizes={','.join(str(len(g)) for g in groups)}",
          f"sisters={frozenset(rich) in splits}",
          f"rich>0.6={min(gc[n] for n in rich) > 0.6} rest<0.5={max(gc[n] for n in gc if n not in rich) < 0.5}")
else:
    half = len(next(iter(sequences.values()))) // 2
    def mean_distance(name, part):
        others = [o for o in sequences if o != name]
        return sum(sum(a != b for a, b in zip(sequences[name][part], sequences[o][part])) for o in others) / (
            len(others) * half)
    shift = {name: mean_distance(name, slice(0, half)) - mean_distance(name, slice(half, None)) for name in sequences}
    up = {name for name in shift if shift[name] > 0.1}
    down = {name for name in shift if shift[name] < -0.1}
    pairs = all(any(frozenset((u, d)) in splits for d in down) for u in up)
    print(f"up={len(up)} down={len(down)} cherries={pairs}")
EOF
}
simulate --shape balanced --taxa 12 --sites 2000 --seed 2 --nonstationary --out "$work/gc"
check "GC-rich clades" "clades=2 sizes=2,2 sisters=False rich>0.6=True rest<0.5=True" \
  "$(properties gc "$work/gc.fa" "$work/gc.tree")"
simulate --taxa 12 --sites 2000 --seed 2 --nonstationary --out "$work/gc-random"
check "GC-rich clades, random tree" "clades=2 sisters=False" \
  "$(properties gc "$work/gc-random.fa" "$work/gc-random.tree" | cut -d' ' -f1,3)"
check "heterotachy: long branches swapped between the blocks" "up=2 down=2 cherries=True" \
  "$(properties blocks "$work/heterotachy.fa" "$work/heterotachy.tree")"
check "heterotachy: partition file of the blocks" "DNA, block1 = 1-1000|DNA, block2 = 1001-2000|" \
  "$(tr '\n' '|' < "$work/heterotachy.partitions")"
check "heterotachy: odd sites, the first block the longer" "DNA, block1 = 1-4|DNA, block2 = 5-7|" \
  "$(simulate --taxa 4 --sites 7 --heterotachy --out "$work/odd" && tr '\n' '|' < "$work/odd.partitions")"
simulate --taxa 6 --model gtrg --sites 2000 --seed 9 --heterotachy --missing 0.2 --out "$work/heterotachy-n"
check "heterotachy with missing data" "N=0.20 allowed=True" "$(changes "$work/heterotachy.fa" "$work/heterotachy-n.fa")"
check "mixture: the second tree one NNI away" "0.333333${tab}2${tab}0${tab}0" \
  "$(python3 "$here/rf.py" "$work/mixture.tree" "$work/mixture.tree2")"
check "mixture: round(share * sites) sites on the second tree" "300 2 0 True" "$(python3 - "$here" <<'EOF'
import random, sys
sys.path.insert(0, sys.argv[1])
from simulate import mixture_positions
rng = random.Random(1)
sites = [mixture_positions(1000, 0.3, rng), mixture_positions(7, 0.25, rng), mixture_positions(1, 0.4, rng)]
print(*map(len, sites), all(p < 1000 for p in sites[0]))
EOF
)"
check "heterogeneity needs one tree" \
  "simulate.py: error: --nonstationary, --heterotachy and --mixture need --sites (one tree)" \
  "$(simulate --taxa 6 --loci 2 --mixture 0.2 --out "$work/bad" 2>&1 | tail -1)"
check "mixture share below a half" \
  "simulate.py: error: --mixture is the share of the sites on the second tree, above 0 and below 0.5" \
  "$(simulate --taxa 6 --sites 10 --mixture 0.5 --out "$work/bad" 2>&1 | tail -1)"

# Two replicates by hand: differences 0.1 and 0.1 from the twin, 0.1 and 0.3
# from IQ-TREE (mean 0.2, standard error 0.1).
{
  printf 'condition\treplicate\tmethod\tnrf\trf\tseconds\tsupported95\tsupported95_true\n'
  printf 'c-clean\t%s\tv\t%s\t0\t1\t0\t0\n' 1 0.0 2 0.2
  printf 'c\t%s\tv\t%s\t0\t1\t0\t0\n' 1 0.1 2 0.3
  printf 'c\t%s\tiqtree\t0\t0\t1\t0\t0\n' 1 2
  printf 'c-clean\t%s\tiqtree\t0\t0\t1\t0\t0\n' 1 2
} > "$work/results.tsv"
check "paired differences" "c${tab}v${tab}2${tab}0.1000${tab}0.2000${tab}0.1000${tab}0.0000${tab}0.0000${tab}0.2000${tab}0.1000${tab}missed${tab}missed" \
  "$(python3 "$here/paired.py" "$work/results.tsv" --methods '^v$' | tail -1)"

if [ $failures -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
