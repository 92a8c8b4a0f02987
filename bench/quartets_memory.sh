#!/usr/bin/env bash
# Peak memory of vesk2-quartets against the number of quartets (n = 200), and
# what the held structures alone cost per quartet up to 10^8 quartets.
#   1. Real runs on random:N, plain, with --tree and with --tree -b 1: peak
#      RSS of the binary under test against OLD_QUARTETS (a build of the
#      previous version) in the same run, and against the run's own estimate.
#   2. held_quartets: synthetic scored rows through the holding path alone,
#      new and old, and the bytes per quartet fitted between the two largest
#      sets.
# Run from the repository root after building; OLD_QUARTETS is optional.
set -euo pipefail
export LC_ALL=C

BENCH_DIR=${BENCH_DIR:-/tmp/vesk2-quartets-memory}
QUARTETS=${QUARTETS:-build/vesk2-quartets}
OLD_QUARTETS=${OLD_QUARTETS:-}
RUN_COUNTS=${RUN_COUNTS:-"10000 100000 1000000"}
HELD_SETS=${HELD_SETS:-"200:100000 200:1000000 200:10000000 200:all 223:all"}
HELD_OLD_MAX=${HELD_OLD_MAX:-64684950}
THREADS=${THREADS:-2}
TOOLS=build/bench
mkdir -p "$BENCH_DIR"
source "$(dirname "$0")/measure.sh"

# Peak resident kilobytes of one run, output discarded.
peak_kb() { measure "$@" | awk '{ print $2 }'; }

# The run's own estimate in kilobytes, from the refusal of a 1-byte limit.
estimate_kb() {
    "$QUARTETS" --max-memory 1 "$@" 2>&1 >/dev/null | awk '{
        for (i = 1; i < NF; i++) if ($i == "about") { value = $(i + 1); unit = $(i + 2); break }
        scale = unit == "KiB" ? 1 : unit == "MiB" ? 1024 : unit == "GiB" ? 1048576 : 1 / 1024
        printf "%d", value * scale }'
}

alignment=$BENCH_DIR/n200_m20.fa
[[ -s $alignment ]] || "$TOOLS/quartets_gen_alignment" 200 20 1 > "$alignment"
work=$(mktemp -d)
trap 'rm -f "$TIMING"; rm -rf "$work"' EXIT

echo "1. vesk2-quartets on 200 taxa x 20 sites, $THREADS threads: peak RSS (kB)"
printf '%-10s %-14s %10s %10s %10s %12s\n' quartets outputs new old old/new new/estimate
for count in $RUN_COUNTS; do
    for outputs in table tree bootstrap; do
        case $outputs in
            table) extra=() ;;
            tree) extra=(--tree "$work/t.nwk") ;;
            bootstrap) extra=(--tree "$work/t.nwk" -b 1) ;;
        esac
        args=(--no-progress -t "$THREADS" -q "random:$count" "${extra[@]}" "$alignment")
        new_kb=$(peak_kb "$QUARTETS" "${args[@]}")
        old_kb=-
        [[ -n $OLD_QUARTETS ]] && old_kb=$(peak_kb "$OLD_QUARTETS" "${args[@]}")
        printf '%-10s %-14s %10s %10s %10s %12s\n' "$count" "$outputs" "$new_kb" "$old_kb" \
            "$([[ $old_kb == - ]] && echo - || ratio "$old_kb" "$new_kb")" "$(ratio "$new_kb" "$(estimate_kb "${args[@]}")")"
    done
done

echo
echo "2. held_quartets (no scoring): peak RSS (kB)"
printf '%-6s %-10s %-14s %12s\n' taxa quartets holding "peak kB"
declare -A held
for set in $HELD_SETS; do
    taxa=${set%%:*} wanted=${set#*:}
    quartets=$wanted
    [[ $wanted == all ]] && quartets=$(( taxa * (taxa - 1) * (taxa - 2) * (taxa - 3) / 24 ))
    for holding in table tree bootstrap old-tree old-bootstrap; do
        [[ $holding == old-* && $quartets -gt $HELD_OLD_MAX ]] && continue
        kb=$(TMPDIR=$work peak_kb "$TOOLS/held_quartets" "$taxa" "$wanted" "$holding")
        held[$holding,$quartets]=$kb
        printf '%-6s %-10s %-14s %12s\n' "$taxa" "$quartets" "$holding" "$kb"
    done
done

echo
echo "bytes per quartet, fitted between the two largest sets held"
for holding in table tree bootstrap old-tree old-bootstrap; do
    sizes=$(for key in "${!held[@]}"; do if [[ ${key%%,*} == "$holding" ]]; then echo "${key#*,}"; fi; done | sort -n | tail -2)
    small=$(echo "$sizes" | head -1) large=$(echo "$sizes" | tail -1)
    [[ -z $small || $small == "$large" ]] && continue
    awk -v h="$holding" -v a="${held[$holding,$small]}" -v b="${held[$holding,$large]}" -v qa="$small" -v qb="$large" \
        'BEGIN { printf "%-14s %6.1f bytes/quartet (%d to %d quartets)\n", h, (b - a) * 1024 / (qb - qa), qa, qb }'
done

echo
echo "3. --support-tree on a caterpillar, one random quartet a branch: peak RSS (kB) against the estimate"
printf '%-6s %10s %10s %12s %14s\n' taxa new old new/estimate "branches MB"
for taxa in ${CATERPILLAR_TAXA:-3000 6000}; do
    fasta=$work/caterpillar$taxa.fa tree=$work/caterpillar$taxa.nwk
    awk -v n="$taxa" 'BEGIN { srand(1); for (i = 0; i < n; i++) { printf ">t%05d\n", i
        for (j = 0; j < 16; j++) printf "%s", substr("ACGT", int(rand() * 4) + 1, 1); print "" } }' > "$fasta"
    awk -v n="$taxa" 'BEGIN { t = "t00000"; for (i = 1; i < n; i++) t = "(" t "," sprintf("t%05d", i) ")"; print t ";" }' > "$tree"
    args=(--no-progress -t "$THREADS" -q random:1 --support-tree "$tree" --tree "$work/out.nwk" -o /dev/null "$fasta")
    new_kb=$(peak_kb "$QUARTETS" "${args[@]}")
    old_kb=-
    [[ -n $OLD_QUARTETS ]] && old_kb=$(peak_kb "$OLD_QUARTETS" "${args[@]}")
    printf '%-6s %10s %10s %12s %14s\n' "$taxa" "$new_kb" "$old_kb" "$(ratio "$new_kb" "$(estimate_kb "${args[@]}")")" \
        "$(( $(stat -c %s "$work/out.nwk.branches") / 1000000 ))"
done
