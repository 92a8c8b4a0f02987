#!/usr/bin/env bash
# Compares Vesk2 with a one-pass read limit, a naive counter and gzip -dc, all timed in
# the same run; only ratios are printed. Run from the repository root.
set -euo pipefail
export LC_ALL=C  # awk and EPOCHREALTIME must agree on the decimal point

BENCH_DIR=${BENCH_DIR:-/tmp/vesk2-bench}
BENCH_SIZES=${BENCH_SIZES:-"10000000 100000000 1000000000"}
BENCH_RUNS=${BENCH_RUNS:-3}
BENCH_NAIVE_MAX=${BENCH_NAIVE_MAX:-1000000000}
BENCH_GZIP_MAX=${BENCH_GZIP_MAX:-1000000000}
BENCH_PLAIN=${BENCH_PLAIN:-1}
VESK2=${VESK2:-build/Vesk2}
TOOLS=build/bench
SEED=1

TIMING=$(mktemp)
trap 'rm -f "$TIMING"' EXIT

die() { echo "run.sh: $*" >&2; exit 1; }

ensure_tools() {
    local tool
    for tool in gen_alignment onepass_baseline naive_counter zlib_baseline; do
        [[ -x $TOOLS/$tool ]] || { cmake -S . -B build -DVESK2_BUILD_BENCH=ON && cmake --build build; break; }
    done
    [[ -x $VESK2 ]] || die "$VESK2 not found (build it, or set VESK2)"
}

# Writes to a temporary name first so an interrupted run never leaves a truncated cache.
ensure_alignment() {
    local file=$1 columns=$2 width=$3
    [[ -s $file ]] && return
    echo "generating $file" >&2
    "$TOOLS/gen_alignment" "$columns" "$width" "$SEED" > "$file.part"
    mv "$file.part" "$file"
}

ensure_gzip() {
    local file=$1
    [[ -s $file.gz ]] && return
    echo "compressing $file" >&2
    gzip -6 -c "$file" > "$file.gz.part"
    mv "$file.gz.part" "$file.gz"
}

# Prints "seconds max_rss_kib" for one run; stdin is passed through to the command.
# Wall time comes from EPOCHREALTIME because the 10 ms steps of time's %e swamp the
# fastest contenders on the smaller files; time still supplies the peak RSS.
measure() {
    local start=$EPOCHREALTIME end
    /usr/bin/time -f '%M' -o "$TIMING" "$@" > /dev/null || die "failed: $*"
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" -v k="$(tail -n 1 "$TIMING")" 'BEGIN { printf "%.6f %d\n", e - s, k }'
}

run_vesk2() { printf '%s\n1\n' "$1" | measure "$VESK2"; }
run_limit() { measure "$TOOLS/onepass_baseline" "$1"; }
run_naive() { measure "$TOOLS/naive_counter" "$1"; }
run_gunzip() { measure gzip -dc "$1"; }
run_zlib() { measure "$TOOLS/zlib_baseline" "$1"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b < 1e-6) b = 1e-6; printf "%.3f\n", a / b }'; }

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

max_of() { printf '%s\n' "$@" | sort -g | tail -n 1; }

print_memory() {
    local label=$1 rss_kib=$2 columns=$3
    awk -v k="$rss_kib" -v c="$columns" -v l="$label" 'BEGIN {
        printf "  %-40s %10.1f MB\n", l " peak RSS", k * 1024 / 1e6
        printf "  %-40s %10.4f\n", l " peak RSS / sequence bytes", k * 1024 / (4 * c) }'
}

print_ratio() { printf '  %-40s %10s   (rounds: %s)\n' "$1" "$2" "${*:3}"; }

# Alternates the order of the contenders between rounds so drift in machine state is shared.
bench_plain() {
    local file=$1 columns=$2 round vesk limit naive
    local -a limit_ratio=() naive_ratio=() rss=()
    local with_naive=1
    (( columns <= BENCH_NAIVE_MAX )) || with_naive=0
    for (( round = 0; round < BENCH_RUNS; round++ )); do
        naive="0 0"
        if (( round % 2 == 0 )); then
            vesk=$(run_vesk2 "$file"); limit=$(run_limit "$file")
            (( with_naive )) && naive=$(run_naive "$file")
        else
            (( with_naive )) && naive=$(run_naive "$file")
            limit=$(run_limit "$file"); vesk=$(run_vesk2 "$file")
        fi
        limit_ratio+=("$(ratio "${vesk% *}" "${limit% *}")")
        (( with_naive )) && naive_ratio+=("$(ratio "${naive% *}" "${vesk% *}")")
        rss+=("${vesk#* }")
    done
    print_ratio "Vesk2 / one-pass limit" "$(median "${limit_ratio[@]}")" "${limit_ratio[@]}"
    if (( with_naive )); then
        print_ratio "naive / Vesk2" "$(median "${naive_ratio[@]}")" "${naive_ratio[@]}"
    else
        printf '  %-40s %10s   (over BENCH_NAIVE_MAX)\n' "naive / Vesk2" skipped
    fi
    print_memory "Vesk2" "$(max_of "${rss[@]}")" "$columns"
}

bench_gzip() {
    local file=$1 columns=$2 round vesk gunzip zlib
    local -a gz_ratio=() zlib_ratio=() rss=()
    for (( round = 0; round < BENCH_RUNS; round++ )); do
        if (( round % 2 == 0 )); then
            vesk=$(run_vesk2 "$file"); gunzip=$(run_gunzip "$file"); zlib=$(run_zlib "$file")
        else
            zlib=$(run_zlib "$file"); gunzip=$(run_gunzip "$file"); vesk=$(run_vesk2 "$file")
        fi
        gz_ratio+=("$(ratio "${vesk% *}" "${gunzip% *}")")
        zlib_ratio+=("$(ratio "${vesk% *}" "${zlib% *}")")
        rss+=("${vesk#* }")
    done
    print_ratio "Vesk2 on .gz / gzip -dc" "$(median "${gz_ratio[@]}")" "${gz_ratio[@]}"
    print_ratio "Vesk2 on .gz / zlib to nothing" "$(median "${zlib_ratio[@]}")" "${zlib_ratio[@]}"
    print_memory "Vesk2 on .gz" "$(max_of "${rss[@]}")" "$columns"
}

bench_size() {
    local columns=$1 width file
    for width in 60 0; do
        (( BENCH_PLAIN || width != 0 )) || continue
        file=$BENCH_DIR/aln_${columns}_w${width}.fa
        ensure_alignment "$file" "$columns" "$width"
        echo "== $(basename "$file"): $columns columns, $([[ $width == 0 ]] && echo unwrapped || echo "wrapped at $width") =="
        (( BENCH_PLAIN )) && bench_plain "$file" "$columns"
        if (( width != 0 && columns <= BENCH_GZIP_MAX )); then
            ensure_gzip "$file"
            bench_gzip "$file.gz" "$columns"
        fi
    done
}

main() {
    [[ -f CMakeLists.txt && -d bench ]] || die "run from the repository root"
    (( BENCH_RUNS > 0 )) || die "BENCH_RUNS must be positive"
    ensure_tools
    mkdir -p "$BENCH_DIR"
    echo "ratios are medians over $BENCH_RUNS rounds; each round times every contender once"
    local columns
    for columns in $BENCH_SIZES; do
        bench_size "$columns"
    done
}

main "$@"
