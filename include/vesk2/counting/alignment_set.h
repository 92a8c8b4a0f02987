#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "vesk2/alignment/alignment_list.h"
#include "vesk2/counting/taxon_alignment.h"

namespace vesk2 {

// The character of a taxon in every site of a file that lacks it: unknown,
// as N is.
constexpr unsigned char kAbsentCharacter = 'N';

// The alignment files of `files` (as list_alignments gives those of
// `source`) as one alignment: its sites those of the files, one file after
// another, its taxa the union of theirs in the order first met, a taxon that
// a file lacks showing kAbsentCharacter in each of its sites. Each file is a
// locus (named by its path); with `draw` by loci the matrix keeps the
// columns of each apart. The matrix is built file by file, each file's text
// let go of once its columns are counted; `check_held`, if given, is told the
// bytes held as they grow. FASTA descriptions dropped from the names are
// noted once for the set, on `warnings`. Throws InputError like
// read_locus_alignment for the faults of a file, naming it, and naming
// `source` for fewer than four taxa in all.
TaxonAlignment read_alignment_set(const std::string& source, const std::vector<ListedAlignment>& files,
                                  unsigned threads, std::ostream* warnings, StateReading states, BootstrapDraw draw,
                                  const HeldBytesCheck& check_held = {},
                                  FastaNames fasta_names = FastaNames::kFirstWord);

}  // namespace vesk2
