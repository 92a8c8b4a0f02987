#!/usr/bin/env bash
# vesk2-quartets on whole-genome lengths: for each SITES, a 50-taxon
# alignment (quartets_gen_alignment, one line a sequence), then in one run
#   - `cat FILE > /dev/null`, the disk's pace, against the reading alone
#     (a run of one quartet) as a ratio;
#   - every quartet and --tree on THREADS threads: wall seconds, peak RSS;
#   - reading_stages: the bit planes' size, each stage's seconds and bytes,
#     and the run's peak against the planes.
# FULL_MAX_SITES (none by default) leaves the run of every quartet out above
# that many sites. Files go to BENCH_DIR (50 x 10^8 is 5 GB) and are deleted after each size
# unless KEEP=1. Run from the repository root after building with
# -DVESK2_BUILD_BENCH=ON.
set -euo pipefail
export LC_ALL=C

BENCH_DIR=${BENCH_DIR:-/tmp/vesk2-genome-scale}
QUARTETS=${QUARTETS:-build/vesk2-quartets}
TAXA=${TAXA:-50}
SITES=${SITES:-"10000000 100000000"}
THREADS=${THREADS:-8}
KEEP=${KEEP:-0}
FULL_MAX_SITES=${FULL_MAX_SITES:-}
TOOLS=build/bench
mkdir -p "$BENCH_DIR"
source "$(dirname "$0")/measure.sh"
work=$(mktemp -d)
trap 'rm -f "$TIMING"; rm -rf "$work"' EXIT

seconds() { measure "$@" | awk '{ print $1 }'; }
# Kilobytes in MiB, and against the planes' MiB; "-" for a run left out.
mib() { [[ $1 == - ]] && echo - || awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
over_planes() { [[ $1 == - ]] && echo - || ratio "$(mib "$1")" "$planes_mib"; }

printf '%s taxa, %s threads, load %s\n' "$TAXA" "$THREADS" "$(cut -d' ' -f1-3 /proc/loadavg)"
for sites in $SITES; do
    alignment=$BENCH_DIR/g${TAXA}_${sites}.fa
    [[ -s $alignment ]] || "$TOOLS/quartets_gen_alignment" "$TAXA" "$sites" 1 > "$alignment"
    printf 'taxon0 taxon1 taxon2 taxon3\n' > "$work/one.txt"
    echo
    echo "== $TAXA taxa x $sites sites, $(du -m "$alignment" | cut -f1) MB"
    cat_s=$(seconds cat "$alignment")
    read -r read_s read_kb < <(measure "$QUARTETS" --quiet --no-progress -t "$THREADS" -q "$work/one.txt" "$alignment")
    all_s=- all_kb=- rows=-
    if [[ -z $FULL_MAX_SITES || $sites -le $FULL_MAX_SITES ]]; then
        read -r all_s all_kb < <(measure "$QUARTETS" --quiet --no-progress -t "$THREADS" --tree "$work/t.nwk" \
            -o "$work/table.tsv" "$alignment")
        rows=$(($(wc -l < "$work/table.tsv") - 1))
    fi
    "$TOOLS/reading_stages" "$alignment" "$THREADS" > "$work/stages.txt"
    planes_mib=$(awk '/^planes/ { print $2 }' "$work/stages.txt")
    printf '%-40s %10s\n' "cat FILE > /dev/null (s)" "$cat_s"
    printf '%-40s %10s %8s x cat\n' "reading alone, one quartet (s)" "$read_s" "$(ratio "$read_s" "$cat_s")"
    printf '%-40s %10s MiB\n' "  its peak RSS" "$(mib "$read_kb")"
    printf '%-40s %10s %8s quartets\n' "every quartet and --tree (s)" "$all_s" "$rows"
    printf '%-40s %10s MiB\n' "  its peak RSS" "$(mib "$all_kb")"
    printf '%-40s %10s MiB\n' "bit planes" "$planes_mib"
    printf '%-40s %10s\n' "reading's peak / planes" "$(over_planes "$read_kb")"
    printf '%-40s %10s\n' "every quartet's peak / planes" "$(over_planes "$all_kb")"
    echo "reading_stages, $THREADS threads:"
    sed 's/^/  /' "$work/stages.txt"
    [[ $KEEP == 1 ]] || rm -f "$alignment"
done
