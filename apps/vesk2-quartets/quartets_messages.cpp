#include "quartets_messages.h"

#include <cmath>
#include <cstdio>

namespace vesk2::quartets_message {
namespace {

std::string clock_time(double seconds) {
  const auto whole = static_cast<std::uint64_t>(std::llround(std::max(0.0, seconds)));
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(whole / 3600),
                static_cast<unsigned long long>(whole / 60 % 60), static_cast<unsigned long long>(whole % 60));
  return text;
}

}  // namespace

std::string bad_command_line(const std::string& what) {
  std::string line;
  for (const char c : what) line += c == '\n' ? ' ' : c;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return "vesk2-quartets: " + line + "; see vesk2-quartets --help\n";
}

std::string bad_quartets(const std::string& choice) {
  return "random:N needs a whole number N of at least 1, not " + choice;
}

std::string version(const std::string& number) { return "vesk2-quartets " + number; }

std::string same_output_twice(const std::string& path) {
  return (path == "-" ? std::string("standard output") : path) + " is given for two outputs";
}

std::string too_many_taxa_for_tree(std::uint64_t taxa, std::uint64_t most) {
  return "error: a tree of " + std::to_string(taxa) + " taxa is more than the " + std::to_string(most) +
         " that can be assembled\n";
}

std::string uncovered_taxa(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return "error: no quartet scored holds " + list + ", so the tree cannot place " +
         (names.size() == 1 ? "it" : "them") + "; give a quartet set that holds every taxon\n";
}

std::string cannot_write(const std::string& path, const std::string& reason) {
  return "error: cannot write " + (path == "-" ? std::string("standard output") : path) + ": " + reason + "\n";
}

std::string out_of_memory(const std::string& path) {
  return "error: not enough memory to score the quartets of " + path + "\n";
}

std::string failure(const std::string& reason) { return "error: " + reason + "\n"; }

std::string progress(std::uint64_t done, std::uint64_t total, double per_second, double seconds_left) {
  char text[160];
  std::snprintf(text, sizeof text, "scored %llu of %llu quartets (%.0f%%), %.0f a second, %s left",
                static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                total == 0 ? 100.0 : 100.0 * static_cast<double>(done) / static_cast<double>(total), per_second,
                clock_time(seconds_left).c_str());
  return text;
}

}  // namespace vesk2::quartets_message
