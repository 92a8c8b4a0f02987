#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk2 {

// One alignment file of a set, and the line of the list that named it (0
// for a file found in a folder).
struct ListedAlignment {
  std::string path;
  std::uint64_t line = 0;
};

// The alignment files named by `text`, the list file at `path`: one a line,
// relative to `folder` (empty for the working folder, else ending in '/')
// unless absolute, `#` starting a comment and
// a name with blanks in single quotes. Throws InputError naming `path` and
// the line of a line with two names, an empty name or a file named twice,
// and for a list that names no file.
std::vector<ListedAlignment> parse_alignment_list(std::string_view text, const std::string& path,
                                                  const std::string& folder);

// The alignment files of `path`: a folder's files in the byte order of their
// names, those whose names start with '.' left out, or the files a list
// file names, each checked to be there: relative to the list's folder, or
// to the working folder for a list that is a pipe (`<(ls loci/*.fa)`).
// Throws InputError naming the folder
// or the list (with the line) for a file that cannot be found, a folder of
// no file, or as parse_alignment_list.
std::vector<ListedAlignment> list_alignments(const std::string& path);

}  // namespace vesk2
