#!/usr/bin/env bash
# Reading time of a NEXUS alignment against its FASTA twin, for many taxa,
# and of many CHARSETs against the same loci as partition lines: the ratios
# stay near 1 when every name is found by hashing.
# Run from the repository root after building; TAXA and SETS scale the files.
set -euo pipefail
export LC_ALL=C

BENCH_DIR=${BENCH_DIR:-/tmp/vesk2-nexus-reading}
QUARTETS=${QUARTETS:-build/vesk2-quartets}
TAXA=${TAXA:-80000}
SETS=${SETS:-300000}
mkdir -p "$BENCH_DIR"
cd "$BENCH_DIR"

awk -v n="$TAXA" 'BEGIN { srand(1); for (t = 0; t < n; ++t) { s = ""; for (i = 0; i < 20; ++i) s = s substr("ACGT", int(rand() * 4) + 1, 1); print "t" t, s } }' > rows
awk '{ print ">" $1; print $2 }' rows > taxa.fa
{
    printf '#NEXUS\nBEGIN TAXA;\nDIMENSIONS NTAX=%d;\nTAXLABELS\n' "$TAXA"
    awk '{ print $1 }' rows
    printf ';\nEND;\nBEGIN DATA;\nDIMENSIONS NCHAR=20;\nFORMAT DATATYPE=DNA;\nMATRIX\n'
    cat rows
    printf ';\nEND;\n'
} > taxa.nex
# Four taxa of one site a locus.
awk -v n="$SETS" 'BEGIN { srand(2); for (t = 0; t < 4; ++t) { s = ""; for (i = 0; i < n; ++i) s = s substr("ACGT", int(rand() * 4) + 1, 1); print "t" t, s } }' > four
{
    printf '#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=%d;\nFORMAT DATATYPE=DNA;\nMATRIX\n' "$SETS"
    cat four
    printf ';\nEND;\nBEGIN SETS;\n'
    awk -v n="$SETS" 'BEGIN { for (i = 0; i < n; ++i) print "CHARSET c" i " = " i + 1 ";" }'
    printf 'CHARPARTITION loci = '
    awk -v n="$SETS" 'BEGIN { for (i = 0; i < n; ++i) printf "%sl%d: c%d", (i ? ", " : ""), i, i; print ";" }'
    printf 'END;\n'
} > sets.nex
awk '{ print ">" $1; print $2 }' four > four.fa
awk -v n="$SETS" 'BEGIN { for (i = 0; i < n; ++i) print "DNA, l" i " = " i + 1 }' > loci.txt
printf 't0 t1 t2 t3\n' > quartet.txt

seconds() {
    local start end
    start=$(date +%s.%N)
    "$QUARTETS" --no-progress -q quartet.txt "$@" > /dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
fasta=$(seconds taxa.fa)
nexus=$(seconds taxa.nex)
lines=$(seconds --loci loci.txt four.fa)
charsets=$(seconds --charpartition loci sets.nex)
printf '%d taxa: FASTA %.2f s, NEXUS %.2f s, ratio %.2f\n' "$TAXA" "$fasta" "$nexus" "$(echo "$nexus / $fasta" | bc -l)"
printf '%d loci: lines %.2f s, CHARSETs %.2f s, ratio %.2f\n' "$SETS" "$lines" "$charsets" \
    "$(echo "$charsets / $lines" | bc -l)"
