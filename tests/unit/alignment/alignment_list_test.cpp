// The files of --alignments: a list file's lines, or a folder's files.
#include "vesk2/alignment/alignment_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "vesk2/common/input_error.h"

namespace vesk2 {
namespace {

// The paths with the list's lines, as "line:path" words.
std::string shown(const std::vector<ListedAlignment>& files) {
  std::string text;
  for (const ListedAlignment& file : files)
    text += (text.empty() ? "" : " ") + std::to_string(file.line) + ":" + file.path;
  return text;
}

std::string parsed(const std::string& text, const std::string& folder) {
  try {
    return shown(parse_alignment_list(text, "l.txt", folder));
  } catch (const InputError& error) {
    return error.message();
  }
}

TEST(AlignmentList, NamesOneFileALineFromTheListsFolder) {
  struct Case {
    std::string text;
    std::string folder;
    std::string files;
  };
  const std::vector<Case> cases = {
      {"a.fa\nb.phy\n", "", "1:a.fa 2:b.phy"},
      {"a.fa\nb.phy", "data/", "1:data/a.fa 2:data/b.phy"},
      {"# genes of the run\n\n  a.fa  # the first\r\n\t\nsub/b.nex\n", "/x/", "3:/x/a.fa 5:/x/sub/b.nex"},
      {"/abs/a.fa\n../b.fa\n", "d/", "1:/abs/a.fa 2:d/../b.fa"},
      {"'gene one.fa'\n'it''s.fa'\n", "", "1:gene one.fa 2:it's.fa"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text, c.folder), c.files) << c.text;
}

TEST(AlignmentList, FaultsAreToldWithTheListAndItsLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.fa\ngene one.fa\n",
       "error: l.txt, line 2: a line names one alignment file; put a name with blanks in "
       "single quotes\n"},
      {"a.fa\nb.fa\n\na.fa\n", "error: l.txt, line 4: a.fa is listed again, after line 1; each file is one locus\n"},
      {"", "error: l.txt names no alignment file; it lists one a line\n"},
      {"# nothing\n\n", "error: l.txt names no alignment file; it lists one a line\n"},
      {"a.fa\n'b.fa\n", "error: l.txt, line 2: a name in quotes has no closing quote\n"},
      {"a.fa\n'' # none\n", "error: l.txt, line 2: an empty file name ('')\n"},
      {"a.fa\nb\x01.fa\n", "error: l.txt, line 2: the file holds the byte 0x01, not text\n"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(parsed(text, ""), message) << text;
}

class AlignmentFolder : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::TempDir() + "vesk2_alignment_list_" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(folder_.c_str(), 0755), 0);
  }
  void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + folder_ + "'").c_str()), 0); }
  std::string write(const std::string& name, const std::string& text = ">a\nA\n") {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
    return folder_ + "/" + name;
  }
  std::string failure(const std::string& path) {
    try {
      return shown(list_alignments(path));
    } catch (const InputError& error) {
      return error.message();
    }
  }
  std::string folder_;
};

// Only hidden files are left out (an editor's or a system's own); any other
// file is a locus, and one that is no alignment is refused by name when read.
TEST_F(AlignmentFolder, ReadsItsFilesInNameOrderLeavingOutHiddenOnes) {
  for (const std::string name : {"b.fa", "a10.phy", "a2.nex.gz", ".DS_Store", "README"}) write(name);
  EXPECT_EQ(shown(list_alignments(folder_)),
            "0:" + folder_ + "/README 0:" + folder_ + "/a10.phy 0:" + folder_ + "/a2.nex.gz 0:" + folder_ + "/b.fa");
  EXPECT_EQ(shown(list_alignments(folder_ + "/")).substr(0, 2 + folder_.size() + 8), "0:" + folder_ + "/README ");
}

TEST_F(AlignmentFolder, AFolderOfHiddenFilesOnlyHoldsNone) {
  write(".hidden");
  EXPECT_EQ(failure(folder_),
            "error: the folder " + folder_ + " holds no alignment file (names starting with '.' are left out)\n");
}

TEST_F(AlignmentFolder, AListedFileThatIsNotThereIsToldAtItsLine) {
  write("a.fa");
  const std::string list = write("loci.txt", "a.fa\n# b is next\nb.fa\n");
  EXPECT_EQ(failure(list),
            "error: " + list + ", line 3: cannot open " + folder_ + "/b.fa: No such file or directory\n");
  write("b.fa");
  EXPECT_EQ(failure(list), "1:" + folder_ + "/a.fa 3:" + folder_ + "/b.fa");
  EXPECT_EQ(failure(folder_ + "/none.txt"), "cannot open file " + folder_ + "/none.txt\n");
  // A list in a subfolder names its files from there.
  ASSERT_EQ(::mkdir((folder_ + "/lists").c_str(), 0755), 0);
  const std::string nested = write("lists/genes.txt", "../a.fa\n");
  EXPECT_EQ(failure(nested), "1:" + folder_ + "/lists/../a.fa");
}

}  // namespace
}  // namespace vesk2
