#pragma once

// Runs the built program as users do, from the shell, and captures what it
// writes and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vesk2_test {

const std::string kData = VESK2_TEST_DATA;

struct Outcome {
  std::string out;
  std::string err;
  int status;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string quoted(const std::string& word) {
  std::string result = "'";
  for (char c : word) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

inline std::string scratch_path(const std::string& name) {
  return testing::TempDir() + "vesk2_" + std::to_string(::getpid()) + "_" + name;
}

// Runs the shell command `before` Vesk2 `after` in the fixture folder, e.g.
// before = "ulimit -v 100000;" and after = "< answers".
inline Outcome run_vesk2_command(const std::string& before, const std::string& after) {
  const std::string out = scratch_path("out");
  const std::string err = scratch_path("err");
  // A checker such as valgrind, left unquoted as it comes with its own options.
  const char* const wrapper = std::getenv("VESK2_WRAPPER");
  const std::string command = "cd " + quoted(kData) + " && " + before + " " +
                              (wrapper ? std::string(wrapper) + " " : "") + quoted(VESK2_BINARY) + " " + after + " > " +
                              quoted(out) + " 2> " + quoted(err);
  const int status = std::system(command.c_str());
  Outcome run{slurp(out), slurp(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}

// Runs Vesk2 in the fixture folder with `input` on standard input.
inline Outcome run_vesk2(const std::string& input, const std::string& arguments = "") {
  const std::string answers = scratch_path("in");
  std::ofstream(answers, std::ios::binary) << input;
  Outcome run = run_vesk2_command("", arguments + " < " + quoted(answers));
  std::remove(answers.c_str());
  return run;
}

const std::string kPrompts =
    "Enter the name of the FASTA file (4 sequences): \n"
    "Enter the number of partitions in the alignment (3 maximum) : \n";

inline std::string report(const std::string& names, const std::string& scores, const std::string& weights) {
  return kPrompts + "\n\n" + names + "\n\nTopologies : \t12|34 \t \t 13|24 \t \t 14|23\nscores : \t" + scores +
         "\nweights : \t" + weights + "\n";
}

}  // namespace vesk2_test
