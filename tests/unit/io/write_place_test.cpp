#include "vesk2/io/write_place.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using vesk2::file_identity;
using vesk2::write_place;

// A folder of its own for each test, its path free of links, so that the
// places expected can be spelt out.
class WritePlaces : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "vesk2_places_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    char* resolved = ::realpath(pattern.c_str(), nullptr);
    dir_ = resolved;
    std::free(resolved);
    ASSERT_EQ(::mkdir((dir_ + "/sub").c_str(), 0755), 0);
    std::ofstream(dir_ + "/file") << "bytes";
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  void link(const std::string& target, const std::string& name) const {
    ASSERT_EQ(::symlink(target.c_str(), at(name).c_str()), 0) << name;
  }

  std::string dir_;
};

TEST_F(WritePlaces, ALinkLeadsToItsTargetAndWhatNoRenameCanReplaceIsWrittenInPlace) {
  link("file", "link");
  link("file", "sub/link");
  link("link", "chain");
  link(at("file"), "absolute");
  link("../file", "sub/up");
  link("new", "dangling");
  link("fifo", "to_fifo");
  link("loop_b", "loop_a");
  link("loop_a", "loop_b");
  link("/proc/self/fd/1", "standard_output");
  link("/proc/self/fd", "descriptors");
  const struct {
    std::string path;
    std::string place;
    bool in_place;
  } cases[] = {
      {at("missing"), at("missing"), false},
      {at("file"), at("file"), false},
      {at("link"), at("file"), false},
      {at("sub/link"), at("sub/file"), false},  // read from the link's folder
      {at("chain"), at("file"), false},
      {at("absolute"), at("file"), false},
      {at("sub/up"), at("sub/../file"), false},
      {at("dangling"), at("new"), false},
      {at("fifo"), at("fifo"), true},
      {at("to_fifo"), at("fifo"), true},
      {dir_, dir_, true},
      {at("loop_a"), at("loop_a"), true},
      {"/dev/null", "/dev/null", true},
      {at("standard_output"), "/proc/self/fd/1", true},
      {at("descriptors/1"), at("descriptors/1"), true},
      {"/proc/self/fd/1", "/proc/self/fd/1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const vesk2::WritePlace place = write_place(c.path);
    EXPECT_EQ(place.path, c.place);
    EXPECT_EQ(place.in_place, c.in_place);
  }
}

TEST_F(WritePlaces, AResolvedPlaceIsAbsoluteWithoutLinksInItsFolders) {
  link("sub", "to_sub");
  link("sub/new", "dangling");
  const std::string cwd = [] {
    char* here = ::getcwd(nullptr, 0);
    const std::string text = here;
    std::free(here);
    return text;
  }();
  EXPECT_EQ(vesk2::resolved_place(at("./sub/../file")), at("file"));
  EXPECT_EQ(vesk2::resolved_place(at("to_sub/x")), at("sub/x"));
  EXPECT_EQ(vesk2::resolved_place(at("dangling")), at("sub/new"));
  EXPECT_EQ(vesk2::resolved_place("bare_name"), cwd + "/bare_name");
  EXPECT_EQ(vesk2::resolved_place(at("no_dir/../x")), at("no_dir/../x"));  // as it is
}

TEST_F(WritePlaces, OneFileUnderTwoNamesHasOneIdentity) {
  link("file", "link");
  link("new", "dangling");
  ASSERT_EQ(::link(at("file").c_str(), at("hard").c_str()), 0);
  std::ofstream(at("other")) << "bytes";
  const struct {
    std::string a;
    std::string b;
    bool same;
  } cases[] = {
      {at("file"), at("./file"), true}, {at("file"), at("sub/../file"), true}, {at("file"), at("link"), true},
      {at("file"), at("hard"), true},   {at("new"), at("./new"), true},        {at("new"), at("dangling"), true},
      {at("file"), at("other"), false}, {at("new"), at("newer"), false},       {at("file"), at("sub/file"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " and " + c.b);
    ASSERT_TRUE(file_identity(c.a));
    ASSERT_TRUE(file_identity(c.b));
    EXPECT_EQ(*file_identity(c.a) == *file_identity(c.b), c.same);
  }
}

TEST_F(WritePlaces, WhatWritingReplacesNoFileOfHasNoIdentity) {
  for (const std::string& path : {at("fifo"), dir_, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(file_identity(path));
  }
  const int fd = ::open(at("file").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(file_identity(fd), file_identity(at("file")));
  ::close(fd);
  EXPECT_FALSE(file_identity(fd));
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_FALSE(file_identity(pipe_ends[1]));
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

}  // namespace
