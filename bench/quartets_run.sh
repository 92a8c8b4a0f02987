#!/usr/bin/env bash
# vesk2-quartets per quartet, side by side in one run, against: the floor
# program (each quartet's four rows streamed into a 65,536-entry table), the
# binary of an earlier commit built in the same run, IQ-TREE's likelihood
# mapping, a quartet of four sequences (for species quartets) and the first
# pass (for a bootstrap replicate), each with one and two threads. Prints
# ratios; the seconds go to standard error. Run from the repository root.
#
# Environment: BENCH_DIR (data and the earlier binary, /tmp/vesk2-quartets-bench),
# PREVIOUS (the earlier commit, ac7cd55: the one before the DNA kernel), SECTIONS
# (any of: sequences n100 species bootstrap iqtree memory; all by default),
# QUARTETS (the binary under test, build/vesk2-quartets).
set -euo pipefail
export LC_ALL=C

BENCH_DIR=${BENCH_DIR:-/tmp/vesk2-quartets-bench}
PREVIOUS=${PREVIOUS:-ac7cd55}
SECTIONS=${SECTIONS:-"sequences n100 species bootstrap iqtree memory"}
QUARTETS=${QUARTETS:-build/vesk2-quartets}
TOOLS=build/bench
mkdir -p "$BENCH_DIR"
source "$(dirname "$0")/measure.sh"

wants() { [[ " $SECTIONS " == *" $1 "* ]]; }
seconds() { measure "$@" | cut -d' ' -f1; }
per() { awk -v t="$1" -v n="$2" 'BEGIN { printf "%.3g", t / n }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }

# The earlier binary, built once from its own worktree with this machine's compiler.
previous_binary() {
    local tree=$BENCH_DIR/previous-$PREVIOUS
    if [[ ! -x $tree/build/vesk2-quartets ]]; then
        rm -rf "$tree"
        git worktree add -f --detach "$tree" "$PREVIOUS" > /dev/null 2>&1
        cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVESK2_BUILD_BENCH=OFF \
            > /dev/null
        cmake --build "$tree/build" -j 2 --target vesk2-quartets > /dev/null
    fi
    echo "$tree/build/vesk2-quartets"
}

alignment() {
    local n=$1 m=$2 file=$BENCH_DIR/n$1_m$2.fa
    [[ -s $file ]] || "$TOOLS/quartets_gen_alignment" "$n" "$m" 1 > "$file"
    echo "$file"
}

quartets_of() { echo $(( $1 * ($1 - 1) * ($1 - 2) * ($1 - 3) / 24 )); }

# Start-up (reading the file) is left out of a per-quartet time by the run
# of one quartet: a file naming the first four taxa.
one_quartet_file() {
    local file=$BENCH_DIR/one_$(basename "$1").txt
    grep '^>' "$1" | head -4 | cut -c2- | paste -sd' ' > "$file"
    echo "$file"
}

# per_quartet BINARY FILE QUARTETS SET [OPTION...]: seconds a quartet of the
# set (all, random:N), the one-quartet run's taken off, and the whole run's.
per_quartet() {
    local binary=$1 file=$2 quartets=$3 set=$4
    shift 4
    local whole start
    whole=$(seconds "$binary" --no-progress "$@" -q "$set" "$file")
    start=$(seconds "$binary" --no-progress "$@" -q "$(one_quartet_file "$file")" "$file")
    echo "$(per "$(minus "$whole" "$start")" "$quartets") $whole"
}

# A copy, so that a rebuild meanwhile changes nothing under the benchmark.
NEW=$BENCH_DIR/vesk2-quartets
cp "$QUARTETS" "$NEW"
OLD=$(previous_binary)

if wants sequences; then
    echo "## every quartet of 30 taxa"
    printf '%-10s %8s %14s %14s %16s\n' sites threads "vs previous" "vs floor" "2 vs 1 thread"
    for m in 10000 100000; do
        file=$(alignment 30 "$m")
        q=$(quartets_of 30)
        floor=$(seconds "$TOOLS/quartets_floor" "$file")
        read -r old1 _ <<< "$(per_quartet "$OLD" "$file" "$q" all -t 1)"
        read -r new1 whole1 <<< "$(per_quartet "$NEW" "$file" "$q" all -t 1)"
        read -r new2 whole2 <<< "$(per_quartet "$NEW" "$file" "$q" all -t 2)"
        floor_per=$(per "$floor" "$q")
        printf '%-10s %8s %14s %14s %16s\n' "$m" 1 "$(ratio "$old1" "$new1")x faster" "$(ratio "$new1" "$floor_per")x" \
            "$(ratio "$new1" "$new2")x"
        echo "  per quartet: previous $old1 s, new $new1 s (2 threads $new2 s), floor $floor_per s;" \
            "runs $whole1 s and $whole2 s" >&2
    done
fi

if wants n100; then
    echo "## every quartet of 100 taxa at 10^4 sites, table written"
    file=$(alignment 100 10000)
    q=$(quartets_of 100)
    table=$BENCH_DIR/n100.tsv
    for t in 1 2; do
        whole=$(seconds "$NEW" --no-progress -t "$t" -o "$table" "$file")
        echo "  $t thread(s): $whole s for $q quartets (target: under 30 s with 2)"
    done
    rm -f "$table"
    sample=200000
    read -r old1 _ <<< "$(per_quartet "$OLD" "$file" "$sample" "random:$sample" -t 1)"
    read -r new1 _ <<< "$(per_quartet "$NEW" "$file" "$sample" "random:$sample" -t 1)"
    echo "  $sample random quartets: $(ratio "$old1" "$new1")x faster than the previous binary per quartet"
fi

if wants species; then
    echo "## species quartets: 12 species of 4 sequences against quartets of four sequences, 10^4 sites"
    file=$(alignment 48 10000)
    map=$BENCH_DIR/species_48.map
    grep '^>' "$file" | cut -c2- | awk '{ printf "%s S%d\n", $1, int((NR - 1) / 4) }' > "$map"
    echo "S0 S1 S2 S3" > "$BENCH_DIR/one_species.txt"
    species_quartets=$(quartets_of 12)
    for t in 1 2; do
        whole=$(seconds "$NEW" --no-progress -t "$t" --species "$map" "$file")
        one=$(seconds "$NEW" --no-progress -t "$t" --species "$map" -q "$BENCH_DIR/one_species.txt" "$file")
        species_per=$(per "$(minus "$whole" "$one")" "$((species_quartets - 1))")
        read -r plain_per _ <<< "$(per_quartet "$NEW" "$file" 20000 random:20000 -t "$t")"
        echo "  $t thread(s): a species quartet (4 x 4 x 4 x 4) costs $(ratio "$species_per" "$plain_per")x a quartet" \
            "of four sequences (target at most 2)"
        echo "  per quartet: species $species_per s, sequences $plain_per s" >&2
    done
fi

if wants bootstrap; then
    echo "## bootstrap replicates (-b 10) against the first pass, 30 taxa at 10^4 sites"
    file=$(alignment 30 10000)
    start=$(seconds "$NEW" --no-progress -t 1 -q "$(one_quartet_file "$file")" "$file")
    for t in 1 2; do
        first=$(seconds "$NEW" --no-progress -t "$t" "$file")
        boot=$(seconds "$NEW" --no-progress -t "$t" -b 10 "$file")
        replicate=$(per "$(minus "$boot" "$first")" 10)
        echo "  $t thread(s): a replicate costs $(ratio "$replicate" "$(minus "$first" "$start")")x the first pass" \
            "(target at most 1.5)"
        echo "  seconds: first pass $first, with 10 replicates $boot, start-up $start" >&2
    done
fi

# IQ-TREE's likelihood mapping per quartet: the difference of two -lmap runs,
# so that its start-up cancels, against ours by the same difference.
if wants iqtree && command -v iqtree2 > /dev/null; then
    echo "## IQ-TREE -lmap per quartet against vesk2-quartets, 30 taxa, one thread each"
    for m in 10000 100000; do
        file=$(alignment 30 "$m")
        low=$(( m == 10000 ? 1000 : 200 ))
        work=$(mktemp -d)
        iq_low=$(seconds iqtree2 -s "$file" -m JC -lmap "$low" -n 0 -nt 1 -quiet -pre "$work/a" -seed 1)
        iq_high=$(seconds iqtree2 -s "$file" -m JC -lmap $(( 2 * low )) -n 0 -nt 1 -quiet -pre "$work/b" -seed 1)
        rm -rf "$work"
        own_low=$(seconds "$NEW" --no-progress -t 1 -q random:5000 "$file")
        own_high=$(seconds "$NEW" --no-progress -t 1 -q random:15000 "$file")
        iq_per=$(per "$(minus "$iq_high" "$iq_low")" "$low")
        own_per=$(per "$(minus "$own_high" "$own_low")" 10000)
        echo "  $m sites: vesk2-quartets $(ratio "$iq_per" "$own_per")x faster per quartet" \
            "(targets: 300x at 10^4, 1000x at 10^5)"
        echo "  per quartet: iqtree2 $iq_per s, vesk2-quartets $own_per s" >&2
    done
fi

if wants memory; then
    echo "## peak memory against the alignment, every quartet of 30 taxa"
    for m in 10000 100000; do
        file=$(alignment 30 "$m")
        read -r _ kb <<< "$(measure "$NEW" --no-progress -t 1 "$file")"
        echo "  $m sites: peak RSS $(ratio $(( kb * 1024 )) "$(stat -c %s "$file")")x the file's bytes"
    done
fi
