#!/usr/bin/env bash
# Times vesk2-quartets on every quartet of n-taxon alignments against the floor
# program (four rows streamed into a count table per quartet), one thread against
# two, and IQ-TREE's likelihood mapping per quartet; peak memory against the
# alignment's size. Prints ratios only. Run from the repository root.
set -euo pipefail
export LC_ALL=C

BENCH_DIR=${BENCH_DIR:-/tmp/vesk2-quartets-bench}
CASES=${CASES:-"30x10000 30x100000 50x100000"}
IQTREE_QUARTETS=${IQTREE_QUARTETS:-2000}
QUARTETS=${QUARTETS:-build/vesk2-quartets}
TOOLS=build/bench
mkdir -p "$BENCH_DIR"
source "$(dirname "$0")/measure.sh"

printf '%-12s %10s %12s %14s %12s %12s\n' case quartets "vs floor" "2 vs 1 thread" "RSS/bytes" "RSS/(n*m)"
for case in $CASES; do
    n=${case%x*} m=${case#*x}
    file=$BENCH_DIR/n${n}_m${m}.fa
    [[ -s $file ]] || "$TOOLS/quartets_gen_alignment" "$n" "$m" 1 > "$file"
    quartets=$(( n * (n - 1) * (n - 2) * (n - 3) / 24 ))
    read -r floor_s _ <<< "$(measure "$TOOLS/quartets_floor" "$file")"
    read -r one_s one_kb <<< "$(measure "$QUARTETS" -t 1 --no-progress "$file")"
    read -r two_s _ <<< "$(measure "$QUARTETS" -t 2 --no-progress "$file")"
    bytes=$(stat -c %s "$file")
    printf '%-12s %10d %12s %14s %12s %12s\n' "$case" "$quartets" "$(ratio "$one_s" "$floor_s")" \
        "$(ratio "$one_s" "$two_s")" "$(ratio $(( one_kb * 1024 )) "$bytes")" "$(ratio $(( one_kb * 1024 )) $(( n * m )))"
    echo "  seconds: floor $floor_s, 1 thread $one_s, 2 threads $two_s; peak RSS ${one_kb} kB" >&2
done

# IQ-TREE's likelihood mapping of IQTREE_QUARTETS random quartets, per quartet, on the first case.
if command -v iqtree2 > /dev/null; then
    n=${CASES%%x*} rest=${CASES#*x} m=${rest%% *}
    file=$BENCH_DIR/n${n}_m${m}.fa
    work=$(mktemp -d)
    read -r iq_s _ <<< "$(measure iqtree2 -s "$file" -m JC -lmap "$IQTREE_QUARTETS" -n 0 -nt 1 -quiet -pre "$work/lmap" -seed 1)"
    read -r own_s _ <<< "$(measure "$QUARTETS" -t 1 --no-progress -q "random:$IQTREE_QUARTETS" "$file")"
    rm -rf "$work"
    echo "IQ-TREE -lmap $IQTREE_QUARTETS on n${n}_m${m}: $(ratio "$iq_s" "$own_s")x the time of vesk2-quartets (per quartet, both 1 thread)"
    echo "  seconds: iqtree2 $iq_s, vesk2-quartets $own_s" >&2
fi
