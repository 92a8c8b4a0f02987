#include "vesk2/alignment/loci.h"

#include <limits>

#include "alignment/nexus_tokens.h"
#include "alignment/text_words.h"
#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/text_bytes.h"
#include "vesk2/io/list_file.h"

namespace vesk2 {
namespace {

constexpr std::uint32_t kNoLocus = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kSitesShown = 5;

// The ranges after '=' of a partition line, parted by commas or blanks.
std::vector<SiteRange> ranges_of(std::string_view text, std::uint64_t line, std::uint64_t sites,
                                 const std::string& path) {
  nexus::Scanner scanner(text, path, line);
  std::vector<nexus::Token> tokens;
  for (nexus::Token token = scanner.token(); !token.text.empty() || token.quoted; token = scanner.token()) {
    tokens.push_back(std::move(token));
  }
  nexus::Command command(std::move(tokens), line);
  std::vector<SiteRange> ranges;
  while (!command.done()) {
    if (command.peek_is(',')) {
      command.next(path, "");
    } else if (const std::optional<SiteRange> range = nexus::range(command, sites, "site", path)) {
      ranges.push_back(*range);
    } else {
      throw InputError(message::nexus_expected(path, line, "a site or a range of sites", command.peek()->text));
    }
  }
  if (ranges.empty()) throw InputError(message::nexus_expected(path, line, "the sites of the locus", ""));
  return ranges;
}

// `MODEL, name = ranges`: the name is what comes after the last comma
// before '=', since a model may hold commas of its own.
CharacterSet partition_line(std::string_view line, std::uint64_t number, std::uint64_t sites, const std::string& path) {
  const std::size_t equals = line.find('=');
  const std::string_view before = equals == std::string_view::npos ? line : line.substr(0, equals);
  const std::size_t comma = before.rfind(',');
  if (equals == std::string_view::npos || comma == std::string_view::npos || trimmed(before.substr(0, comma)).empty() ||
      trimmed(before.substr(comma + 1)).empty()) {
    throw InputError(message::loci_line_fields(path, number));
  }
  return {std::string(trimmed(before.substr(comma + 1))), ranges_of(line.substr(equals + 1), number, sites, path),
          number};
}

std::vector<CharacterSet> partition_lines(std::string_view text, const std::string& path, std::uint64_t sites) {
  std::vector<CharacterSet> loci;
  for_each_text_line(text, path, [&](std::uint64_t number, std::string_view line) {
    line = trimmed(line);
    if (!line.empty() && line.front() != '#') loci.push_back(partition_line(line, number, sites, path));
  });
  return loci;
}

std::vector<CharacterSet> nexus_loci(std::string_view text, const std::string& path, std::uint64_t sites) {
  NexusSets sets = read_nexus_sets(text, path, sites);
  if (!sets.charpartitions.empty()) return std::move(sets.charpartitions.front().loci);
  return std::move(sets.charsets);
}

void check_every_site_placed(const std::vector<std::uint32_t>& locus_of_site, const std::string& path) {
  std::uint64_t unplaced = 0;
  std::vector<std::uint64_t> first;
  for (std::size_t site = 0; site < locus_of_site.size(); ++site) {
    if (locus_of_site[site] != kNoLocus) continue;
    if (++unplaced <= kSitesShown) first.push_back(site + 1);
  }
  if (unplaced > 0) throw InputError(message::sites_in_no_locus(path, unplaced, first));
}

}  // namespace

Loci loci_of(const std::vector<CharacterSet>& sets, std::uint64_t sites, const std::string& path) {
  if (sets.empty()) throw InputError(message::loci_none(path));
  Loci loci;
  loci.locus_of_site.assign(static_cast<std::size_t>(sites), kNoLocus);
  for (const CharacterSet& set : sets) {
    const auto index = static_cast<std::uint32_t>(loci.names.size());
    for (const SiteRange& range : set.ranges) {
      if (range.last > sites) {
        throw InputError(message::range_past_end(path, set.line, written(range), "site", sites));
      }
      for_each_in(range, [&](std::uint64_t site) {
        std::uint32_t& locus = loci.locus_of_site[site - 1];
        if (locus != kNoLocus && locus != index) {
          const CharacterSet& other = sets[locus];
          throw InputError(message::loci_overlap(path, set.line, set.name, other.name, other.line, site));
        }
        locus = index;
      });
    }
    loci.names.push_back(set.name);
  }
  check_every_site_placed(loci.locus_of_site, path);
  return loci;
}

Loci parse_loci(std::string_view text, const std::string& path, std::uint64_t sites) {
  const std::vector<CharacterSet> sets =
      looks_like_nexus(text) ? nexus_loci(text, path, sites) : partition_lines(text, path, sites);
  return loci_of(sets, sites, path);
}

Loci read_loci_file(const std::string& path, std::uint64_t sites) {
  return parse_loci(read_text_file(path), path, sites);
}

}  // namespace vesk2
