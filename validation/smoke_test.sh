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
