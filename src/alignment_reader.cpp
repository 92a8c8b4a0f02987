#include "alignment_reader.h"

#include "input_error.h"

namespace vesk2 {
namespace {

void check_lengths(const FastaIndexer& index) {
  const auto& records = index.records();
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (records[i].length != records[i - 1].length) {
      throw InputError("sequence " + index.names()[i] + " doesn't have same length \n");
    }
  }
}

// A CR inside a line only arises where CRs alone end the lines (old Mac files):
// the whole file then reads as one header line.
void check_line_ends(const FastaIndexer& index, const std::string& path) {
  for (const std::string& name : index.names()) {
    if (name.find('\r') != std::string::npos) {
      throw InputError("error: " + path +
                       " has a carriage return inside a line: lines must end in LF or CRLF, not CR alone\n");
    }
  }
}

void check_taxon_count(std::size_t found, const std::string& path, std::ostream& warnings) {
  if (found < kTaxa) {
    throw InputError("error: " + path + " holds " + std::to_string(found) + (found == 1 ? " sequence" : " sequences") +
                     "; four sequences are needed\n");
  }
  if (found > kTaxa) {
    warnings << "Warning - " << path << " holds " << found << " sequences; only the first four are used\n"
             << std::flush;
  }
}

Alignment make_alignment(FastaIndexer& index, std::shared_ptr<const ByteSource> source, const std::string& path,
                         std::ostream& warnings) {
  index.finish();
  check_line_ends(index, path);
  check_lengths(index);
  check_taxon_count(index.names().size(), path, warnings);
  Alignment alignment;
  alignment.num_seqs = index.names().size();
  alignment.seq_length = index.records().back().length;
  alignment.names = index.names();
  alignment.records = index.records();
  alignment.source = std::move(source);
  alignment.path = path;
  return alignment;
}

}  // namespace

Alignment readFASTA(const std::string& path, std::ostream& warnings, ProgressLine* progress) {
  FastaIndexer index(path, warnings);
  auto source = load_alignment_file(path, [&](const char* data, std::size_t n) { index.feed(data, n); }, progress);
  return make_alignment(index, std::move(source), path, warnings);
}

Alignment read_fasta_bytes(std::string bytes, const std::string& path, std::ostream& warnings) {
  FastaIndexer index(path, warnings);
  index.feed(bytes.data(), bytes.size());
  return make_alignment(index, make_memory_source(std::move(bytes)), path, warnings);
}

}  // namespace vesk2
