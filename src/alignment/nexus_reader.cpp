#include "vesk2/alignment/nexus_reader.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "alignment/nexus_tokens.h"
#include "alignment/text_words.h"
#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/text_lines.h"

namespace vesk2 {
namespace {

using nexus::Command;
using nexus::is_keyword;
using nexus::is_punctuation;
using nexus::Scanner;
using nexus::Token;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Symbols, like keywords, are read in any case.
bool same_symbol(char a, char b) { return lower(a) == lower(b); }

// Names of sets and taxa, as NEXUS compares them: in any case, an
// underscore the same as a blank.
std::string folded(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = c == '_' ? ' ' : lower(c);
  return key;
}

bool same_name(std::string_view a, std::string_view b) { return folded(a) == folded(b); }

// Names and their indices, found by hashing, so that a file of many taxa or
// sets reads in linear time: the same bytes first, else the first of the
// same name as NEXUS compares them.
class NameIndex {
 public:
  void add(const std::string& name, std::size_t index) {
    exact_.emplace(name, index);
    folded_.emplace(folded(name), index);
  }
  std::optional<std::size_t> find(const std::string& name) const {
    auto found = exact_.find(name);
    if (found == exact_.end()) found = folded_.find(folded(name));
    if (found == folded_.end()) return std::nullopt;
    return found->second;
  }
  void clear() {
    exact_.clear();
    folded_.clear();
  }

 private:
  std::unordered_map<std::string, std::size_t> exact_;
  std::unordered_map<std::string, std::size_t> folded_;
};

// A set's names, indexed as they are added.
template <typename Named>
struct IndexedSets {
  std::vector<Named>& sets;
  NameIndex index;
  const Named* named(const std::string& name) const {
    const std::optional<std::size_t> found = index.find(name);
    return found ? &sets[*found] : nullptr;
  }
};

template <typename Named>
const Named* named(const std::vector<Named>& sets, const std::string& name) {
  const auto found =
      std::find_if(sets.begin(), sets.end(), [&](const Named& set) { return same_name(set.name, name); });
  return found == sets.end() ? nullptr : &*found;
}

template <typename Named>
const Named& find_named(const std::vector<Named>& sets, const std::string& name, const std::string& path,
                        const std::string& command) {
  if (const Named* found = named(sets, name)) return *found;
  std::vector<std::string> names;
  for (const Named& set : sets) names.push_back(set.name);
  throw InputError(message::unknown_partition(path, command, name, names));
}

bool at_text_end(const Token& token) { return token.text.empty() && !token.quoted; }

struct Format {
  char missing = '?';
  std::optional<char> gap;
  std::optional<char> matchchar;
  bool interleaved = false;
};

struct Dimensions {
  std::optional<std::uint64_t> ntax;
  std::optional<std::uint64_t> nchar;
  bool new_taxa = false;
};

// The rows of a MATRIX as they are read.
struct Rows {
  std::vector<std::string> names;
  NameIndex index;  // of names
  std::vector<std::vector<RowLine>> lines;
  std::vector<std::string> sequences;
  std::vector<bool> read;  // a row for this taxon has come
  std::size_t count = 0;   // of rows read
  std::optional<std::size_t> first;
};

class NexusReader {
 public:
  NexusReader(std::string_view text, const std::string& path, std::optional<std::uint64_t> sites)
      : scanner_(without_byte_order_mark(text), path), path_(path), sites_(sites) {}

  NexusAlignment read(bool need_matrix) {
    const Token first = scanner_.token();
    if (!is_keyword(first, "#NEXUS"))
      throw InputError(message::nexus_expected(path_, first.line, "#NEXUS", first.text));
    while (true) {
      const Token begin = scanner_.token();
      if (at_text_end(begin)) break;
      if (!is_keyword(begin, "BEGIN")) {
        throw InputError(message::nexus_expected(path_, begin.line, "BEGIN and the name of a block", begin.text));
      }
      Command header = nexus::read_command(scanner_, begin.line);
      const Token name = header.next(path_, "the name of a block");
      read_block(name.text, begin.line);
    }
    if (need_matrix && !matrix_read_) throw InputError(message::nexus_no_characters(path_));
    return std::move(alignment_);
  }

 private:
  void read_block(const std::string& name, std::uint64_t start) {
    if (is_keyword(name, "TAXA")) return read_taxa_block(start);
    if (is_keyword(name, "DATA") || is_keyword(name, "CHARACTERS")) return read_characters_block(name, start);
    if (is_keyword(name, "SETS")) return read_sets_block(start);
    for_each_command(start, name, [&](const Token& keyword) { nexus::read_command(scanner_, keyword.line); });
  }

  // Calls `visit` with the first token of each command up to END; `visit`
  // reads the rest. Returns the line of the END.
  std::uint64_t for_each_command(std::uint64_t start, const std::string& block,
                                 const std::function<void(const Token&)>& visit) {
    while (true) {
      const Token keyword = scanner_.token();
      if (at_text_end(keyword)) throw InputError(message::nexus_block_not_ended(path_, start, block));
      if (is_punctuation(keyword, ';')) continue;
      if (is_keyword(keyword, "END") || is_keyword(keyword, "ENDBLOCK")) {
        nexus::read_command(scanner_, keyword.line);
        return keyword.line;
      }
      visit(keyword);
    }
  }

  void read_taxa_block(std::uint64_t start) {
    taxa_block_ = false;
    std::optional<std::uint64_t> ntax;
    for_each_command(start, "TAXA", [&](const Token& keyword) {
      if (is_keyword(keyword, "DIMENSIONS")) {
        ntax = read_dimensions(keyword.line).ntax;
      } else if (is_keyword(keyword, "TAXLABELS")) {
        read_taxlabels(ntax);
      } else {
        nexus::read_command(scanner_, keyword.line);
      }
    });
    taxa_block_ = true;
  }

  void read_taxlabels(std::optional<std::uint64_t> ntax) {
    taxa_.clear();
    taxa_index_.clear();
    while (true) {
      scanner_.skip_blank(true);
      if (scanner_.peek() == ';' || scanner_.at_end()) break;
      const Token label = scanner_.name();
      check_not_empty(label);
      if (taxa_index_.find(label.text)) throw InputError(message::nexus_repeated_name(path_, label.line, label.text));
      taxa_index_.add(label.text, taxa_.size());
      taxa_.push_back(label.text);
    }
    const Token end = scanner_.token();
    if (!is_punctuation(end, ';')) throw InputError(message::nexus_expected(path_, end.line, "';'", end.text));
    if (ntax && *ntax != taxa_.size()) {
      throw InputError(message::nexus_label_count(path_, end.line, taxa_.size(), *ntax));
    }
  }

  void check_not_empty(const Token& name) const {
    if (name.text.empty()) throw InputError(message::empty_name(path_, name.line));
  }

  std::uint64_t number_after(Command& command, const Token& key) {
    command.expect('=', path_, "'=' after " + key.text);
    const Token& value = command.next(path_, "a whole number after " + key.text + "=");
    const std::optional<std::uint64_t> number = value.quoted ? std::nullopt : whole_number(value.text);
    if (!number) {
      throw InputError(
          message::nexus_expected(path_, value.line, "a whole number after " + key.text + "=", value.text));
    }
    return *number;
  }

  Dimensions read_dimensions(std::uint64_t line) {
    Command command = nexus::read_command(scanner_, line);
    Dimensions dimensions;
    while (!command.done()) {
      const Token key = command.next(path_, "");
      if (is_keyword(key, "NTAX")) {
        dimensions.ntax = number_after(command, key);
        if (taxa_block_ && !dimensions.new_taxa && *dimensions.ntax != taxa_.size()) {
          throw InputError(message::nexus_ntax_differs(path_, key.line, *dimensions.ntax, taxa_.size()));
        }
      } else if (is_keyword(key, "NCHAR")) {
        dimensions.nchar = number_after(command, key);
      } else if (is_keyword(key, "NEWTAXA")) {
        dimensions.new_taxa = true;
      }
    }
    return dimensions;
  }

  // A value after '=': a word, a symbol, or a "..." list, which is read whole and dropped.
  Token value_after(Command& command, const Token& key) {
    command.expect('=', path_, "'=' after " + key.text);
    Token value = command.next(path_, "a value after " + key.text + "=");
    if (is_punctuation(value, '"')) {
      while (!is_punctuation(command.next(path_, "the closing '\"'"), '"')) {
      }
    }
    return value;
  }

  char symbol_after(Command& command, const Token& key) {
    const Token value = value_after(command, key);
    if (value.text.size() != 1) {
      throw InputError(message::nexus_expected(path_, value.line, "one character after " + key.text + "=", value.text));
    }
    return value.text.front();
  }

  Format read_format(std::uint64_t line) {
    Command command = nexus::read_command(scanner_, line);
    Format format;
    while (!command.done()) {
      const Token key = command.next(path_, "");
      if (is_keyword(key, "DATATYPE")) {
        const Token type = value_after(command, key);
        if (!is_keyword(type, "DNA") && !is_keyword(type, "RNA") && !is_keyword(type, "NUCLEOTIDE")) {
          throw InputError(message::nexus_not_dna(path_, type.line, type.text));
        }
      } else if (is_keyword(key, "MISSING")) {
        format.missing = symbol_after(command, key);
      } else if (is_keyword(key, "GAP")) {
        format.gap = symbol_after(command, key);
      } else if (is_keyword(key, "MATCHCHAR")) {
        format.matchchar = symbol_after(command, key);
      } else if (is_keyword(key, "INTERLEAVE")) {
        format.interleaved = true;
        if (command.peek_is('=')) format.interleaved = !is_keyword(value_after(command, key), "NO");
      } else if (is_keyword(key, "TRANSPOSE") || is_keyword(key, "NOLABELS")) {
        throw InputError(message::nexus_not_read(path_, key.line, "FORMAT " + key.text));
      } else if (command.peek_is('=')) {
        value_after(command, key);
      }
    }
    return format;
  }

  void read_characters_block(const std::string& block, std::uint64_t start) {
    if (characters_block_) throw InputError(message::nexus_second_characters(path_, start));
    characters_block_ = true;
    Dimensions dimensions;
    Format format;
    const std::uint64_t end = for_each_command(start, block, [&](const Token& keyword) {
      if (is_keyword(keyword, "DIMENSIONS")) {
        dimensions = read_dimensions(keyword.line);
        if (dimensions.new_taxa) taxa_block_ = false;
      } else if (is_keyword(keyword, "FORMAT")) {
        format = read_format(keyword.line);
      } else if (is_keyword(keyword, "TAXLABELS")) {
        read_taxlabels(dimensions.ntax);
        taxa_block_ = true;
      } else if (is_keyword(keyword, "MATRIX")) {
        read_matrix(dimensions, format, keyword.line);
      } else {
        nexus::read_command(scanner_, keyword.line);
      }
    });
    if (!matrix_read_) throw InputError(message::nexus_no_matrix(path_, end, block));
  }

  void read_matrix(const Dimensions& dimensions, const Format& format, std::uint64_t line) {
    std::optional<std::uint64_t> ntax = dimensions.ntax;
    if (taxa_block_ && !ntax) ntax = taxa_.size();
    if (!ntax || !dimensions.nchar) throw InputError(message::nexus_no_dimensions(path_, line));
    MatrixReader reader{*this, format, *ntax, *dimensions.nchar, {}};
    if (taxa_block_) {
      reader.rows.names = taxa_;
      reader.rows.index = taxa_index_;
      reader.rows.sequences.resize(taxa_.size());
      reader.rows.read.resize(taxa_.size());
      reader.rows.lines.resize(taxa_.size());
    }
    reader.read();
    nchar_ = dimensions.nchar;
    alignment_.names = std::move(reader.rows.names);
    alignment_index_ = std::move(reader.rows.index);
    alignment_.row_lines = std::move(reader.rows.lines);
    alignment_.sequences = std::move(reader.rows.sequences);
    matrix_read_ = true;
  }

  struct MatrixReader {
    NexusReader& nexus;
    const Format& format;
    std::uint64_t ntax;
    std::uint64_t nchar;
    Rows rows;

    void read() {
      Scanner& scanner = nexus.scanner_;
      while (true) {
        scanner.skip_blank(true);
        if (scanner.at_end()) throw InputError(message::nexus_expected(nexus.path_, scanner.line(), "';'", ""));
        if (scanner.peek() == ';') break;
        const Token name = scanner.name();
        nexus.check_not_empty(name);
        const std::size_t row = row_of(name);
        if (format.interleaved) {
          read_line_of(row, name.text);
        } else {
          read_sequential(row, name);
        }
      }
      const std::uint64_t end = scanner.line();
      scanner.token();
      if (rows.count != ntax) throw InputError(message::nexus_row_count(nexus.path_, end, rows.count, ntax));
      for (std::size_t r = 0; r < rows.names.size(); ++r) {
        if (rows.sequences[r].size() < nchar) {
          throw InputError(
              message::nexus_row_too_short(nexus.path_, end, rows.names[r], rows.sequences[r].size(), nchar));
        }
      }
      if (format.matchchar && rows.first) resolve_matches();
    }

    // The row a name stands for: new, one of the TAXA block's, or, in an
    // interleaved matrix, one of the first block's.
    std::size_t row_of(const Token& name) {
      const std::string& path = nexus.path_;
      const std::optional<std::size_t> found = rows.index.find(name.text);
      if (nexus.taxa_block_ && !found) throw InputError(message::nexus_row_not_a_taxon(path, name.line, name.text));
      if (found && rows.read[*found] && !format.interleaved) {
        throw InputError(message::nexus_repeated_name(path, name.line, name.text));
      }
      if (found) {
        if (!rows.read[*found]) ++rows.count;
        rows.read[*found] = true;
        if (!rows.first) rows.first = *found;
        return *found;
      }
      if (rows.count == ntax) throw InputError(message::nexus_extra_row(path, name.line, name.text, ntax));
      rows.index.add(name.text, rows.names.size());
      rows.names.push_back(name.text);
      rows.sequences.emplace_back();
      rows.lines.emplace_back();
      rows.read.push_back(true);
      if (!rows.first) rows.first = rows.count;
      return rows.count++;
    }

    // A row's characters run on over line ends until the row has all of them,
    // but not onto a line that would overflow it: such a line more likely
    // starts the next row.
    void read_sequential(std::size_t row, const Token& row_name) {
      Scanner& scanner = nexus.scanner_;
      const std::string& name = row_name.text;
      std::string& sequence = rows.sequences[row];
      std::uint64_t last_line = scanner.line();
      std::optional<std::size_t> own;  // the characters of its name's line, once it runs on
      while (sequence.size() < nchar) {
        scanner.skip_blank(false);
        if (scanner.at_line_end()) {
          Scanner next = scanner;
          next.skip_line_end();
          const std::size_t more = next.states_left_on_line();
          if (sequence.size() + more <= nchar) {
            if (more > 0 && !own) own = sequence.size();
            scanner.skip_line_end();
            continue;
          }
        }
        if (scanner.at_line_end() || scanner.at_end() || scanner.peek() == ';') {
          if (own) throw InputError(message::nexus_line_too_short(nexus.path_, row_name.line, name, *own, nchar));
          throw InputError(message::nexus_row_too_short(nexus.path_, last_line, name, sequence.size(), nchar));
        }
        last_line = scanner.line();
        append_state(row, name);
      }
      scanner.skip_blank(false);
      if (!scanner.at_end() && !scanner.at_line_end() && scanner.peek() != ';') {
        throw InputError(message::nexus_row_too_long(nexus.path_, scanner.line(), name, nchar));
      }
    }

    void read_line_of(std::size_t row, const std::string& name) {
      Scanner& scanner = nexus.scanner_;
      while (true) {
        scanner.skip_blank(false);
        if (scanner.at_end() || scanner.at_line_end() || scanner.peek() == ';') return;
        if (rows.sequences[row].size() == nchar) {
          throw InputError(message::nexus_row_too_long(nexus.path_, scanner.line(), name, nchar));
        }
        append_state(row, name);
      }
    }

    void append_state(std::size_t row, const std::string& name) {
      Scanner& scanner = nexus.scanner_;
      const std::uint64_t line = scanner.line();
      std::vector<RowLine>& lines = rows.lines[row];
      if (lines.empty() || lines.back().line != line) lines.push_back({rows.sequences[row].size(), line});
      const char state = scanner.state();
      if (format.matchchar && same_symbol(state, *format.matchchar)) {
        if (row == *rows.first) throw InputError(message::nexus_matchchar_in_first_row(nexus.path_, line, state));
        rows.sequences[row] += *format.matchchar;
      } else if (same_symbol(state, format.missing)) {
        rows.sequences[row] += '?';
      } else if (format.gap && same_symbol(state, *format.gap)) {
        rows.sequences[row] += '-';
      } else if (state == '.') {
        throw InputError(message::nexus_undeclared_dot(nexus.path_, line, name));
      } else {
        rows.sequences[row] += state;
      }
    }

    void resolve_matches() {
      const std::string& first = rows.sequences[*rows.first];
      for (std::string& sequence : rows.sequences) {
        if (&sequence == &first) continue;
        for (std::size_t j = 0; j < sequence.size(); ++j) {
          if (sequence[j] == *format.matchchar) sequence[j] = first[j];
        }
      }
    }
  };

  // The taxa that sets name: the matrix's if it is read, else the TAXA block's.
  const std::vector<std::string>& taxa() const { return matrix_read_ ? alignment_.names : taxa_; }
  const NameIndex& taxa_index() const { return matrix_read_ ? alignment_index_ : taxa_index_; }
  std::optional<std::uint64_t> last_site() const { return nchar_ ? nchar_ : sites_; }

  void read_sets_block(std::uint64_t start) {
    for_each_command(start, "SETS", [&](const Token& keyword) {
      Command command = nexus::read_command(scanner_, keyword.line);
      if (is_keyword(keyword, "TAXSET")) {
        add_set(taxsets_, taxon_set(command, keyword), "TAXSET");
      } else if (is_keyword(keyword, "CHARSET")) {
        add_set(charsets_, character_set(command, keyword), "CHARSET");
      } else if (is_keyword(keyword, "TAXPARTITION")) {
        add_set(taxpartitions_, taxon_partition(command, keyword), "TAXPARTITION");
      } else if (is_keyword(keyword, "CHARPARTITION")) {
        add_set(charpartitions_, character_partition(command, keyword), "CHARPARTITION");
      }
    });
  }

  template <typename Named>
  void add_set(IndexedSets<Named>& sets, Named set, const std::string& command) {
    if (sets.named(set.name)) throw InputError(message::nexus_set_defined_twice(path_, set.line, command, set.name));
    sets.index.add(set.name, sets.sets.size());
    sets.sets.push_back(std::move(set));
  }

  // `[*] name [(qualifiers)] =`, the name returned.
  Token set_header(Command& command, const Token& keyword) {
    if (command.peek_is('*')) command.next(path_, "");
    Token name = command.glued_name(path_, "the name of the " + keyword.text, "=(,:");
    name.line = keyword.line;
    if (command.peek_is('(')) {
      while (true) {
        const Token& qualifier = command.next(path_, "')' closing the qualifiers");
        if (is_punctuation(qualifier, ')')) break;
        if (is_keyword(qualifier, "VECTOR")) {
          throw InputError(message::nexus_not_read(path_, qualifier.line, keyword.text + " (VECTOR)"));
        }
      }
    }
    command.expect('=', path_, "'=' after the name of the " + keyword.text);
    return name;
  }

  TaxonSet taxon_set(Command& command, const Token& keyword) {
    const Token name = set_header(command, keyword);
    return {name.text, taxon_items(command), name.line};
  }

  CharacterSet character_set(Command& command, const Token& keyword) {
    const Token name = set_header(command, keyword);
    return {name.text, site_items(command), name.line};
  }

  // Taxa by name, by number or ranges of numbers, or by TAXSET, up to ',' or the end.
  std::vector<std::size_t> taxon_items(Command& command) {
    std::vector<std::size_t> members;
    while (!command.done() && !command.peek_is(',')) {
      if (const std::optional<SiteRange> range = nexus::range(command, taxa().size(), "taxon", path_)) {
        for_each_in(*range, [&](std::uint64_t taxon) { members.push_back(taxon - 1); });
        continue;
      }
      const Token name = command.glued_name(path_, "a taxon", ",");
      if (const std::optional<std::size_t> taxon = taxa_index().find(name.text)) {
        members.push_back(*taxon);
      } else if (const TaxonSet* set = taxsets_.named(name.text)) {
        members.insert(members.end(), set->taxa.begin(), set->taxa.end());
      } else {
        throw InputError(message::nexus_unknown_set_member(path_, name.line, name.text, "taxon", "TAXSET"));
      }
    }
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    return members;
  }

  // Sites by number or range, or by CHARSET, up to ',' or the end.
  std::vector<SiteRange> site_items(Command& command) {
    std::vector<SiteRange> ranges;
    while (!command.done() && !command.peek_is(',')) {
      if (const std::optional<SiteRange> range = nexus::range(command, last_site(), "site", path_)) {
        ranges.push_back(*range);
        continue;
      }
      const Token name = command.glued_name(path_, "a site", ",");
      const CharacterSet* set = charsets_.named(name.text);
      if (set == nullptr) {
        throw InputError(message::nexus_unknown_set_member(path_, name.line, name.text, "site", "CHARSET"));
      }
      ranges.insert(ranges.end(), set->ranges.begin(), set->ranges.end());
    }
    return ranges;
  }

  // `group: items, group: items ...` after the header.
  template <typename Item>
  std::vector<Item> groups(Command& command, const std::function<Item(const Token& name)>& group) {
    std::vector<Item> items;
    while (true) {
      Token name = command.glued_name(path_, "the name of a group", ":,");
      command.expect(':', path_, "':' after the name of a group");
      items.push_back(group(name));
      if (command.done()) return items;
      command.expect(',', path_, "',' between groups");
    }
  }

  TaxonPartition taxon_partition(Command& command, const Token& keyword) {
    const Token name = set_header(command, keyword);
    const std::uint64_t line = name.line;
    return {name.text,
            groups<TaxonSet>(command,
                             [&](const Token& group) {
                               return TaxonSet{group.text, taxon_items(command), line};
                             }),
            line};
  }

  CharacterPartition character_partition(Command& command, const Token& keyword) {
    const Token name = set_header(command, keyword);
    const std::uint64_t line = name.line;
    return {name.text,
            groups<CharacterSet>(command,
                                 [&](const Token& group) {
                                   return CharacterSet{group.text, site_items(command), line};
                                 }),
            line};
  }

  Scanner scanner_;
  const std::string& path_;
  std::optional<std::uint64_t> sites_;
  std::vector<std::string> taxa_;  // of the TAXA block, or TAXLABELS of the DATA block
  bool taxa_block_ = false;        // taxa_ names the matrix's rows
  bool characters_block_ = false;
  bool matrix_read_ = false;
  std::optional<std::uint64_t> nchar_;
  NexusAlignment alignment_;
  NameIndex taxa_index_;       // of taxa_
  NameIndex alignment_index_;  // of alignment_.names
  IndexedSets<TaxonSet> taxsets_{alignment_.sets.taxsets, {}};
  IndexedSets<CharacterSet> charsets_{alignment_.sets.charsets, {}};
  IndexedSets<TaxonPartition> taxpartitions_{alignment_.sets.taxpartitions, {}};
  IndexedSets<CharacterPartition> charpartitions_{alignment_.sets.charpartitions, {}};
};

}  // namespace

bool looks_like_nexus(std::string_view text) {
  text = without_byte_order_mark(text);
  const std::size_t start = text.find_first_not_of(" \t\v\f\r\n");
  if (start == std::string_view::npos) return false;
  const std::string_view word = text.substr(start, text.find_first_of(" \t\v\f\r\n[;", start) - start);
  return is_keyword(word, "#NEXUS");
}

NexusAlignment read_nexus(std::string_view text, const std::string& path) {
  return NexusReader(text, path, std::nullopt).read(true);
}

NexusSets read_nexus_sets(std::string_view text, const std::string& path, std::uint64_t sites) {
  return NexusReader(text, path, sites).read(false).sets;
}

std::uint64_t line_of_character(const NexusAlignment& alignment, std::size_t row, std::uint64_t column) {
  const std::vector<RowLine>& lines = alignment.row_lines[row];
  const auto after = std::upper_bound(lines.begin(), lines.end(), column,
                                      [](std::uint64_t c, const RowLine& start) { return c < start.column; });
  return after == lines.begin() ? 0 : std::prev(after)->line;
}

const TaxonPartition& find_taxpartition(const NexusSets& sets, const std::string& name, const std::string& path) {
  return find_named(sets.taxpartitions, name, path, "TAXPARTITION");
}

const CharacterPartition& find_charpartition(const NexusSets& sets, const std::string& name, const std::string& path) {
  return find_named(sets.charpartitions, name, path, "CHARPARTITION");
}

}  // namespace vesk2
