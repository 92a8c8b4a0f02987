# Sourced by the benchmark scripts. measure COMMAND...: the seconds and peak
# resident kilobytes of one run, its output discarded. ratio A B: A / B.
TIMING=$(mktemp)
trap 'rm -f "$TIMING"' EXIT

measure() {
    /usr/bin/time -f '%e %M' -o "$TIMING" "$@" > /dev/null
    cat "$TIMING"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
