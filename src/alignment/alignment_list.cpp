#include "vesk2/alignment/alignment_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/io/list_file.h"

namespace vesk2 {
namespace {

bool is_folder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder that relative names of the list at `path` start from, with its
// trailing slash; empty for the working folder. A pipe's folder, such as
// /dev/fd/, holds none of the files its writer meant.
std::string folder_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return "";
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string joined(const std::string& folder, const std::string& name) {
  return name.front() == '/' ? name : folder + name;
}

std::vector<ListedAlignment> folder_files(const std::string& path) {
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
  if (!folder) throw InputError(message::cannot_read(path, errno));
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder.get())) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  if (names.empty()) throw InputError(message::alignment_folder_empty(path));
  std::sort(names.begin(), names.end());
  const std::string prefix = path.back() == '/' ? path : path + "/";
  std::vector<ListedAlignment> files;
  for (const std::string& name : names) files.push_back({prefix + name, 0});
  return files;
}

// A file that is not there is told at the line that names it, before any is read.
void check_listed_files_exist(const std::vector<ListedAlignment>& files, const std::string& list) {
  for (const ListedAlignment& file : files) {
    struct stat info {};
    if (::stat(file.path.c_str(), &info) != 0) {
      throw InputError(message::listed_alignment_missing(list, file.line, file.path, std::strerror(errno)));
    }
  }
}

}  // namespace

std::vector<ListedAlignment> parse_alignment_list(std::string_view text, const std::string& path,
                                                  const std::string& folder) {
  std::vector<ListedAlignment> files;
  std::map<std::string, std::uint64_t> line_of_file;
  for_each_text_line(text, path, [&](std::uint64_t number, std::string_view line) {
    const std::vector<std::string> names = names_of(cut_list_line(line, ""), path, number);
    if (names.empty()) return;
    if (names.size() > 1) throw InputError(message::alignment_list_two_names(path, number));
    if (names.front().empty()) throw InputError(message::alignment_list_empty_name(path, number));
    const std::string file = joined(folder, names.front());
    const auto [earlier, first] = line_of_file.emplace(file, number);
    if (!first) throw InputError(message::alignment_listed_twice(path, number, names.front(), earlier->second));
    files.push_back({file, number});
  });
  if (files.empty()) throw InputError(message::alignment_list_empty(path));
  return files;
}

std::vector<ListedAlignment> list_alignments(const std::string& path) {
  if (is_folder(path)) return folder_files(path);
  std::vector<ListedAlignment> files = parse_alignment_list(read_text_file(path), path, folder_of(path));
  check_listed_files_exist(files, path);
  return files;
}

}  // namespace vesk2
