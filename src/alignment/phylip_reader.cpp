#include "vesk2/alignment/phylip_reader.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "alignment/text_words.h"
#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/text_bytes.h"
#include "vesk2/common/text_lines.h"

namespace vesk2 {
namespace {

struct Line {
  std::uint64_t number;
  std::string_view text;  // without its line end
  bool after_blank;       // a blank line comes directly before it
};

// A control byte, or a CR other than the one that ends a line before its LF
// (or the file). CRs alone end the lines of old Mac files, which would read
// as one long line.
std::optional<std::string> byte_fault(std::string_view line, std::uint64_t number, const std::string& path) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (is_control_byte(c)) return message::phylip_binary_byte(path, number, c);
    if (c == '\r' && i + 1 < line.size()) return message::phylip_carriage_return(path, number);
  }
  return std::nullopt;
}

// The lines that hold anything but white space, numbered from 1.
std::vector<Line> content_lines(std::string_view text, const std::string& path) {
  std::vector<Line> lines;
  std::uint64_t number = 0;
  bool after_blank = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    ++number;
    if (const auto fault = byte_fault(line, number, path)) throw InputError(*fault);
    const std::string_view content = trimmed(line);
    if (!content.empty()) lines.push_back({number, content, after_blank});
    after_blank = content.empty();
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// The parts of a line that white space separates.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && is_space(line[at])) ++at;
    if (at == line.size()) return words;
    const std::size_t start = at;
    while (at < line.size() && !is_space(line[at])) ++at;
    words.push_back(line.substr(start, at - start));
  }
}

struct Header {
  std::uint64_t sequences;
  std::uint64_t sites;
};

// Two whole numbers and nothing more; phylip_header_fault says what is
// wrong with any other line.
std::optional<Header> header_of(std::string_view line) {
  const std::vector<std::string_view> words = words_of(line);
  if (words.size() != 2) return std::nullopt;
  const auto sequences = whole_number(words[0]);
  const auto sites = whole_number(words[1]);
  if (!sequences || !sites) return std::nullopt;
  return Header{*sequences, *sites};
}

void append_characters(std::string& sequence, std::string_view text) {
  for (const char c : text) {
    if (!is_space(c)) sequence += c;
  }
}

std::size_t characters_of(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += !is_space(c);
  return n;
}

// Splits a line into its name, up to the first white space, and the rest.
std::pair<std::string, std::string_view> name_and_rest(std::string_view line) {
  std::size_t gap = 0;
  while (gap < line.size() && !is_space(line[gap])) ++gap;
  return {std::string(line.substr(0, gap)), line.substr(gap)};
}

// The lines of one block of an interleaved file: lines_[begin, end).
struct Block {
  std::size_t begin;
  std::size_t end;
  std::size_t size() const { return end - begin; }
};

class BodyReader {
 public:
  BodyReader(const std::vector<Line>& lines, const Header& header, const std::string& path)
      : lines_(lines), header_(header), path_(path), parted_(parted()), blocks_(blocks()) {}

  PhylipAlignment read() const {
    if (!seems_interleaved()) return sequential();
    try {
      return interleaved();
    } catch (const InputError&) {
      // A sequential file whose sequences all wrap onto as many lines comes in whole blocks too.
      if (std::optional<PhylipAlignment> alignment = sequential_if_right()) return std::move(*alignment);
      throw;
    }
  }

 private:
  // Each sequence's lines follow its name line, until it has all its sites.
  PhylipAlignment sequential() const {
    PhylipAlignment alignment;
    std::size_t at = 1;
    for (std::uint64_t s = 0; s < header_.sequences; ++s) {
      if (at == lines_.size()) throw too_few_records(s);
      auto [name, rest] = name_and_rest(lines_[at].text);
      std::string sequence;
      append_characters(sequence, rest);
      const std::size_t name_line = at;
      const std::size_t own = sequence.size();
      // A line that would overflow the sequence more likely starts the next one.
      while (sequence.size() < header_.sites && at + 1 < lines_.size() &&
             sequence.size() + characters_of(lines_[at + 1].text) <= header_.sites) {
        append_characters(sequence, lines_[++at].text);
      }
      if (at > name_line && sequence.size() < header_.sites) {
        throw InputError(message::phylip_line_too_short(path_, lines_[name_line].number, name, own, header_.sites));
      }
      check_length(sequence, name, lines_[at].number);
      ++at;
      alignment.names.push_back(std::move(name));
      alignment.sequences.push_back(std::move(sequence));
    }
    if (at < lines_.size()) throw InputError(message::phylip_extra_line(path_, lines_[at].number, header_.sequences));
    return alignment;
  }

  std::optional<PhylipAlignment> sequential_if_right() const {
    try {
      return sequential();
    } catch (const InputError&) {
      return std::nullopt;
    }
  }

  // A block of name lines, then blocks of one line a sequence in the same
  // order, each of which may start with the sequence's name again.
  PhylipAlignment interleaved() const {
    PhylipAlignment alignment;
    for (std::size_t i = blocks_[0].begin; i < blocks_[0].end; ++i) {
      auto [name, rest] = name_and_rest(lines_[i].text);
      alignment.names.push_back(std::move(name));
      alignment.sequences.emplace_back();
      append_row(alignment, i - blocks_[0].begin, rest, lines_[i].number);
    }
    const bool named = repeats_names();
    for (auto block = blocks_.begin() + 1; block != blocks_.end(); ++block) {
      for (std::size_t row = 0; row < block->size(); ++row) {
        const Line& line = lines_[block->begin + row];
        if (row == header_.sequences) throw block_size_error(*block, line.number);
        append_row(alignment, row, named ? without_row_name(line, alignment.names[row], row) : line.text, line.number);
      }
      if (block->size() < header_.sequences) throw block_size_error(*block, lines_[block->end - 1].number);
    }
    for (std::size_t s = 0; s < header_.sequences; ++s) {
      check_length(alignment.sequences[s], alignment.names[s], lines_[blocks_.back().begin + s].number);
    }
    return alignment;
  }

  // A file is read as interleaved when the first block holds a line for each
  // sequence, more blocks follow, and the first line leaves its sequence
  // short. Where no blank lines part the blocks, the lines must also fill
  // whole blocks, or the later blocks must repeat the names.
  bool seems_interleaved() const {
    if (blocks_.size() < 2 || blocks_[0].size() != header_.sequences) return false;
    if (characters_of(name_and_rest(lines_[1].text).second) >= header_.sites) return false;
    return parted_ || (lines_.size() - 1) % header_.sequences == 0 || repeats_names();
  }

  // Whether the first line after the first block starts with one of its names.
  bool repeats_names() const {
    const std::string first = name_and_rest(lines_[blocks_[1].begin].text).first;
    for (std::size_t i = blocks_[0].begin; i < blocks_[0].end; ++i) {
      if (name_and_rest(lines_[i].text).first == first) return true;
    }
    return false;
  }

  bool parted() const {
    return lines_.size() > 2 &&
           std::any_of(lines_.begin() + 2, lines_.end(), [](const Line& line) { return line.after_blank; });
  }

  // Blank lines part the blocks where they stand between the lines of the
  // body; else each block is one line for each sequence.
  std::vector<Block> blocks() const {
    std::vector<Block> blocks;
    for (std::size_t i = 1; i < lines_.size(); ++i) {
      if (i == 1 || (parted_ ? lines_[i].after_blank : (i - 1) % header_.sequences == 0)) blocks.push_back({i, i});
      ++blocks.back().end;
    }
    return blocks;
  }

  void append_row(PhylipAlignment& alignment, std::size_t row, std::string_view text, std::uint64_t line) const {
    append_characters(alignment.sequences[row], text);
    if (alignment.sequences[row].size() > header_.sites) {
      throw InputError(message::phylip_sequence_too_long(path_, line, alignment.names[row], header_.sites));
    }
  }

  std::string_view without_row_name(const Line& line, const std::string& name, std::size_t row) const {
    auto [found, rest] = name_and_rest(line.text);
    if (found != name) throw InputError(message::phylip_row_renamed(path_, line.number, row + 1, found, name));
    return rest;
  }

  InputError block_size_error(const Block& block, std::uint64_t line) const {
    return InputError(
        message::phylip_block_lines(path_, line, lines_[block.begin].number, block.size(), header_.sequences));
  }

  InputError too_few_records(std::uint64_t found) const {
    return InputError(message::phylip_too_few_records(path_, lines_.back().number, found, header_.sequences));
  }

  void check_length(const std::string& sequence, const std::string& name, std::uint64_t line) const {
    if (sequence.size() > header_.sites) {
      throw InputError(message::phylip_sequence_too_long(path_, line, name, header_.sites));
    }
    if (sequence.size() < header_.sites) {
      throw InputError(message::phylip_sequence_too_short(path_, line, name, sequence.size(), header_.sites));
    }
  }

  const std::vector<Line>& lines_;
  Header header_;
  const std::string& path_;
  bool parted_;                // blank lines stand between the lines of the body
  std::vector<Block> blocks_;  // as an interleaved file's
};

}  // namespace

bool looks_like_phylip(std::string_view text) {
  const std::optional<TextLine> first = first_content_line(without_byte_order_mark(text));
  return first && header_of(first->text);
}

bool starts_like_phylip_header(std::string_view line) {
  line = trimmed(line);
  if (!line.empty() && (line.front() == '+' || line.front() == '-')) line.remove_prefix(1);
  return !line.empty() && is_digit(line.front());
}

std::optional<std::string> phylip_header_fault(std::string_view line, std::uint64_t number, const std::string& path) {
  static const char* const kCounts[] = {"sequences", "sites"};
  if (auto fault = byte_fault(line, number, path)) return fault;
  const std::vector<std::string_view> words = words_of(line);
  for (std::size_t i = 0; i < 2; ++i) {
    if (i == words.size()) return message::phylip_header_lacks(path, number, kCounts[i]);
    const std::string word(words[i]);
    if (!all_digits(word)) return message::phylip_header_not_whole(path, number, kCounts[i], word);
    if (!whole_number(word)) return message::phylip_header_too_large(path, number, kCounts[i], word);
  }
  if (words.size() > 2) return message::phylip_header_extra(path, number, std::string(words[2]));
  return std::nullopt;
}

PhylipAlignment read_phylip(std::string_view text, const std::string& path, std::size_t fewest) {
  text = without_byte_order_mark(text);
  const std::vector<Line> lines = content_lines(text, path);
  if (lines.empty()) throw InputError(message::alignment_empty(path, text.size()));
  const std::optional<Header> header = header_of(lines.front().text);
  if (!header) throw InputError(phylip_header_fault(lines.front().text, lines.front().number, path).value());
  if (header->sequences == 0) throw InputError(message::no_sequences(path));
  if (header->sequences < fewest) throw InputError(message::too_few_sequences_for_quartets(path, header->sequences));
  return BodyReader(lines, *header, path).read();
}

}  // namespace vesk2
