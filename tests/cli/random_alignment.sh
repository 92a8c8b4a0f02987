# Sourced by the end-to-end scripts: random_alignment TAXA SITES SEED writes
# a FASTA alignment of random DNA to standard output.
random_alignment() {
  awk -v n="$1" -v sites="$2" -v seed="$3" 'BEGIN {
    srand(seed)
    for (i = 1; i <= n; i++) {
      printf(">taxon%d\n", i)
      line = ""
      for (j = 1; j <= sites; j++) line = line substr("ACGT", int(rand() * 4) + 1, 1)
      print line
    }
  }'
}
