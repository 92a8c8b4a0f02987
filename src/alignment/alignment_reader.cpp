#include "vesk2/alignment/alignment_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "common/parallel.h"
#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/text_bytes.h"
#include "vesk2/io/open_file.h"

namespace vesk2 {
namespace {

constexpr std::size_t kIndexBlock = std::size_t{1} << 20;
constexpr std::uint64_t kBytesWorthASecondThread = std::uint64_t{64} << 20;

void warn_repeated_names(const std::vector<std::string>& names, std::ostream& warnings) {
  std::unordered_set<std::string_view> seen;
  for (const std::string& name : names) {
    // One write a line: standard error is unbuffered, and a file may repeat a name a million times.
    if (!seen.insert(name).second) warnings << message::repeated_name_warning(name) << std::flush;
  }
}

std::optional<unsigned char> first_binary_byte(const char* p, const char* end) {
  const char* found = std::find_if(p, end, [](char c) { return is_binary_byte(static_cast<unsigned char>(c)); });
  if (found == end) return std::nullopt;
  return static_cast<unsigned char>(*found);
}

// Without an early exit the loop vectorizes, so a clean block costs little.
bool holds_binary_byte(const char* p, std::size_t n) {
  bool found = false;
  for (std::size_t i = 0; i < n; ++i) found |= is_binary_byte(static_cast<unsigned char>(p[i]));
  return found;
}

std::optional<unsigned char> first_binary_byte(const ByteSource& source, const RecordExtent& record) {
  std::vector<char> block(kIndexBlock);
  for (std::uint64_t at = record.data_begin; at < record.data_end;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), record.data_end - at));
    const std::size_t got = source.read_at(at, block.data(), want);
    if (got == 0) break;
    if (holds_binary_byte(block.data(), got)) return first_binary_byte(block.data(), block.data() + got);
    at += got;
  }
  return std::nullopt;
}

// Binary bytes at the end of a file (padding, say) make the last record
// longer; the file is then reported as binary, which is what is wrong.
void check_lengths(const FastaIndexer& index, const ByteSource& source, const std::string& path) {
  const auto& records = index.records();
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (records[i].length == records[i - 1].length) continue;
    for (const std::size_t r : {i - 1, i}) {
      if (const auto byte = first_binary_byte(source, records[r])) {
        throw InputError(message::binary_byte_in_sequence(path, index.names()[r], *byte));
      }
    }
    throw UnequalLengthError(message::unequal_length(index.names()[i]), path, index.names()[i], records[i].length,
                             records[i - 1].length);
  }
}

// Checked before any name is written out, so that no control byte reaches a terminal.
void check_names_are_text(const std::vector<std::string>& names, const std::string& path) {
  for (std::size_t r = 0; r < names.size(); ++r) {
    const std::string& name = names[r];
    if (const auto byte = first_binary_byte(name.data(), name.data() + name.size())) {
      throw InputError(message::binary_byte_in_name(path, r + 1, *byte));
    }
  }
}

// A CR inside a line only arises where CRs alone end the lines (old Mac files):
// the whole file then reads as one header line.
void check_line_ends(const FastaIndexer& index, const std::string& path) {
  for (const std::string& name : index.names()) {
    if (name.find('\r') != std::string::npos) {
      throw InputError(message::carriage_return_in_line(path));
    }
  }
}

Alignment make_alignment(FastaIndexer& index, std::shared_ptr<const ByteSource> source, const std::string& path,
                         std::ostream* warnings) {
  index.finish();
  check_names_are_text(index.names(), path);
  if (warnings != nullptr) warn_repeated_names(index.names(), *warnings);
  check_line_ends(index, path);
  check_lengths(index, *source, path);
  Alignment alignment;
  alignment.num_seqs = index.names().size();
  alignment.seq_length = index.records().back().length;
  alignment.names = index.take_names();
  alignment.records = index.take_records();
  alignment.source = std::move(source);
  alignment.path = path;
  return alignment;
}

// Bytes of the file indexed so far, summed over however many halves are at
// work. Only the calling thread reports progress, so the Progress need not
// be thread-safe, and it reports each figure once.
class ReadingTally {
 public:
  ReadingTally(Progress* progress, std::uint64_t total) : progress_(progress), total_(total) {}
  void add(std::uint64_t bytes) { done_.fetch_add(bytes, std::memory_order_relaxed); }
  void tell() {
    const std::uint64_t done = done_.load(std::memory_order_relaxed);
    if (progress_ == nullptr || done == told_) return;
    progress_->reading(done, total_);
    told_ = done;
  }

 private:
  Progress* progress_;
  std::uint64_t total_;
  std::atomic<std::uint64_t> done_{0};
  std::uint64_t told_ = 0;
};

// Feeds the bytes from begin up to end to `index`, a block at a time. Only
// the half on the calling thread (`tells`) reports the tally's progress.
void index_range(const ByteSource& source, std::uint64_t begin, std::uint64_t end, FastaIndexer& index,
                 ReadingTally& tally, bool tells) {
  std::vector<char> block(kIndexBlock);
  for (std::uint64_t at = begin; at < end;) {
    const std::size_t got =
        source.read_at(at, block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - at)));
    if (got == 0) break;  // the file shrank: counting will find it changed
    index.feed(block.data(), got);
    at += got;
    tally.add(got);
    if (tells) tally.tell();
  }
}

// The start of the first line that begins at or after `from`, or the size.
std::uint64_t line_start_from(const ByteSource& source, std::uint64_t from) {
  std::vector<char> block(kIndexBlock);
  for (std::uint64_t at = from; at < source.size();) {
    const std::size_t got = source.read_at(at, block.data(), block.size());
    if (got == 0) break;
    if (const void* lf = std::memchr(block.data(), '\n', got)) {
      return at + static_cast<std::uint64_t>(static_cast<const char*>(lf) - block.data()) + 1;
    }
    at += got;
  }
  return source.size();
}

// Indexes a file read in place; a large one in two halves at once, one on each core.
void index_in_place(const ByteSource& source, FastaIndexer& index, const std::string& path, unsigned threads,
                    Progress* progress) {
  const std::uint64_t size = source.size();
  const std::uint64_t middle =
      threads > 1 && size >= kBytesWorthASecondThread ? line_start_from(source, size / 2) : size;
  ReadingTally tally(progress, size);
  if (middle >= size) {
    index_range(source, 0, size, index, tally, true);
    return;
  }
  FastaIndexer rest(path, middle);
  run_both([&] { index_range(source, 0, middle, index, tally, true); },
           [&] { index_range(source, middle, size, rest, tally, false); });
  tally.tell();
  index.append(std::move(rest));
}

}  // namespace

Alignment read_alignment(const std::string& path, const ReadOptions& options) {
  FastaIndexer index(path);
  const OpenedFile file = open_alignment_file(
      path, [&](const char* data, std::size_t n) { index.feed(data, n); }, options.progress, options.threads);
  return read_opened_alignment(file, index, path, options);
}

Alignment read_opened_alignment(const OpenedFile& file, FastaIndexer& index, const std::string& path,
                                const ReadOptions& options) {
  if (file.ignored_trailing_bytes && options.warnings != nullptr) {
    *options.warnings << message::gzip_trailing_bytes_warning(path) << std::flush;
  }
  if (!file.fed) index_in_place(*file.source, index, path, options.threads, options.progress);
  return make_alignment(index, file.source, path, options.warnings);
}

Alignment read_alignment_bytes(std::string bytes, const std::string& path, std::ostream* warnings) {
  FastaIndexer index(path);
  index.feed(bytes.data(), bytes.size());
  return make_alignment(index, make_memory_source(std::move(bytes)), path, warnings);
}

}  // namespace vesk2
