#include "vesk2/quartets/taxon_clusters.h"

#include <algorithm>
#include <cctype>

#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/taxon_name.h"
#include "vesk2/io/list_file.h"

namespace vesk2 {
namespace {

struct Word {
  std::string text;
  bool quoted = false;
};

// A command of the file, up to its ';', with the line it starts on.
struct Command {
  std::vector<Word> words;
  std::size_t line = 0;
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool is_word(const Word& word, const char* keyword) { return !word.quoted && lower(word.text) == keyword; }

class CommandReader {
 public:
  CommandReader(std::string_view text, const std::string& path) : text_(text), path_(path) {}

  // The commands in order; a last one without its ';' is an error.
  std::vector<Command> commands() {
    std::vector<Command> commands;
    Command command;
    while (skip_blanks_and_comments()) {
      if (command.words.empty()) command.line = line_;
      const char c = text_[at_];
      if (c == ';') {
        ++at_;
        if (!command.words.empty()) commands.push_back(command);
        command = Command{};
      } else if (c == '=') {
        ++at_;
        command.words.push_back({"=", false});
      } else if (c == '\'') {
        command.words.push_back({quoted_word(), true});
      } else {
        command.words.push_back({plain_word(), false});
      }
    }
    if (!command.words.empty()) throw InputError(message::cluster_command_unended(path_, command.line));
    return commands;
  }

 private:
  bool skip_blanks_and_comments() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '[') {
        const std::size_t from = line_;
        while (at_ < text_.size() && text_[at_] != ']') step();
        if (at_ == text_.size()) throw InputError(message::cluster_comment_unended(path_, from));
        step();
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        step();
      } else {
        return true;
      }
    }
    return false;
  }

  void step() {
    if (text_[at_] == '\n') ++line_;
    ++at_;
  }

  // '' inside quotes stands for one quote.
  std::string quoted_word() {
    const std::size_t from = line_;
    std::string word;
    ++at_;
    while (true) {
      if (at_ == text_.size()) throw InputError(message::cluster_quote_unended(path_, from));
      if (text_[at_] == '\'') {
        if (at_ + 1 < text_.size() && text_[at_ + 1] == '\'') {
          word += '\'';
          at_ += 2;
          continue;
        }
        ++at_;
        return word;
      }
      word += text_[at_];
      step();
    }
  }

  std::string plain_word() {
    std::string word;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (std::isspace(static_cast<unsigned char>(c)) || c == ';' || c == '=' || c == '[' || c == '\'') break;
      word += c == '_' ? ' ' : c;
      ++at_;
    }
    return word;
  }

  std::string_view text_;
  const std::string& path_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
};

class ClusterBuilder {
 public:
  ClusterBuilder(const std::string& path, const std::unordered_map<std::string, std::size_t>& index_of,
                 std::size_t taxa)
      : path_(path), index_of_(index_of), clusters_{{}, std::vector<int>(taxa, -1)}, named_in_(taxa) {}

  void add_taxset(const Command& taxset) {
    const std::vector<Word>& words = taxset.words;
    if (words.size() < 3 || words[2].quoted || words[2].text != "=") {
      throw InputError(message::cluster_taxset_form(path_, taxset.line));
    }
    const std::string& name = words[1].text;
    if (words.size() == 3) throw InputError(message::cluster_without_taxa(path_, taxset.line, name));
    if (std::find(seen_.begin(), seen_.end(), name) != seen_.end()) {
      throw InputError(message::cluster_named_twice(path_, taxset.line, name));
    }
    seen_.push_back(name);
    const bool ignored = !words[1].quoted && lower(name) == "ignored";
    if (!ignored && counted_ == 4) throw InputError(message::too_many_clusters(path_, taxset.line));
    const int cluster = ignored ? -1 : counted_++;
    if (!ignored) clusters_.names[static_cast<std::size_t>(cluster)] = name;
    for (std::size_t w = 3; w < words.size(); ++w) add_taxon(taxset, name, words[w].text, cluster);
  }

  TaxonClusters clusters() const {
    if (counted_ < 4) throw InputError(message::too_few_clusters(path_, static_cast<std::size_t>(counted_)));
    return clusters_;
  }

 private:
  void add_taxon(const Command& taxset, const std::string& cluster_name, const std::string& taxon, int cluster) {
    const auto found = index_of_.find(taxon_name(taxon));
    if (found == index_of_.end()) {
      throw InputError(message::cluster_taxon_unknown(path_, taxset.line, cluster_name, taxon_name(taxon)));
    }
    std::string& earlier = named_in_[found->second];
    if (!earlier.empty()) {
      throw InputError(message::taxon_in_two_clusters(path_, taxset.line, taxon_name(taxon), earlier, cluster_name));
    }
    earlier = cluster_name;
    clusters_.cluster_of[found->second] = cluster;
  }

  const std::string& path_;
  const std::unordered_map<std::string, std::size_t>& index_of_;
  TaxonClusters clusters_;
  std::vector<std::string> named_in_;  // of each taxon, the taxset that holds it
  std::vector<std::string> seen_;
  int counted_ = 0;
};

// Of (position, split), the position paired with it: split 0 pairs 1 with
// 2 and 3 with 4, split 1 pairs 1 with 3, split 2 pairs 1 with 4.
constexpr int kPartner[3][4] = {{1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};

}  // namespace

TaxonClusters parse_taxon_clusters(std::string_view text, const std::string& path,
                                   const std::unordered_map<std::string, std::size_t>& index_of, std::size_t taxa) {
  ClusterBuilder builder(path, index_of, taxa);
  bool in_sets = false;
  bool any_sets = false;
  std::vector<Command> commands = CommandReader(text, path).commands();
  // #NEXUS ends with no ';', so it opens the first command.
  if (!commands.empty() && is_word(commands[0].words[0], "#nexus")) {
    commands[0].words.erase(commands[0].words.begin());
  }
  for (const Command& command : commands) {
    const std::vector<Word>& words = command.words;
    if (words.empty()) continue;
    if (is_word(words[0], "begin")) {
      in_sets = words.size() > 1 && is_word(words[1], "sets");
      any_sets = any_sets || in_sets;
    } else if (is_word(words[0], "end") || is_word(words[0], "endblock")) {
      in_sets = false;
    } else if (in_sets && is_word(words[0], "taxset")) {
      builder.add_taxset(command);
    }
  }
  if (!any_sets) throw InputError(message::no_sets_block(path));
  return builder.clusters();
}

TaxonClusters read_taxon_clusters(const std::string& path, const std::unordered_map<std::string, std::size_t>& index_of,
                                  std::size_t taxa) {
  return parse_taxon_clusters(read_text_file(path), path, index_of, taxa);
}

std::array<std::string, 3> cluster_split_labels(const TaxonClusters& clusters) {
  const auto& n = clusters.names;
  return {n[0] + "," + n[1] + "|" + n[2] + "," + n[3], n[0] + "," + n[2] + "|" + n[1] + "," + n[3],
          n[0] + "," + n[3] + "|" + n[1] + "," + n[2]};
}

std::optional<SplitValues> cluster_split_values(const TaxonClusters& clusters, const Quartet& taxa,
                                                const SplitValues& values) {
  std::array<int, 4> cluster{};
  int seen = 0;
  for (int p = 0; p < 4; ++p) {
    cluster[p] = clusters.cluster_of[taxa[static_cast<std::size_t>(p)]];
    if (cluster[p] < 0 || (seen & (1 << cluster[p])) != 0) return std::nullopt;
    seen |= 1 << cluster[p];
  }
  const int first = static_cast<int>(std::find(cluster.begin(), cluster.end(), 0) - cluster.begin());
  SplitValues mapped{};
  for (int s = 0; s < 3; ++s) mapped[static_cast<std::size_t>(cluster[kPartner[s][first]] - 1)] = values[s];
  return mapped;
}

}  // namespace vesk2
