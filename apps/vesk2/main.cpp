#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "dialogue.h"
#include "four_taxa.h"
#include "progress_line.h"
#include "report.h"
#include "vesk2/common/input_error.h"
#include "vesk2/counting/pattern_counter.h"
#include "vesk2/scoring/blas_threads.h"
#include "vesk2_messages.h"

namespace {

// The whole run up to its status; every message of a failed run goes to `out`.
int run(std::istream& in, std::ostream& out) {
  vesk2::Answers answers;
  try {
    answers = vesk2::ask_for_input(in, out);
    vesk2::ProgressLine progress(std::cerr, ::isatty(STDERR_FILENO) == 1);
    const vesk2::Alignment alignment = vesk2::readFASTA(answers.file_name, std::cerr, &progress);
    const vesk2::PatternCounts counts = vesk2::Getcolumns(alignment, &progress);
    progress.clear();
    const vesk2::SplitValues scores = vesk2::score_splits(counts, answers.partitions, &progress);
    progress.clear();
    vesk2::write_report(out, alignment.names, scores, vesk2::split_weights(scores));
    return 0;
  } catch (const vesk2::InputError& error) {
    out << error.message() << std::flush;
  } catch (const std::bad_alloc&) {
    out << std::flush << vesk2::vesk2_message::out_of_memory(answers.file_name) << std::flush;
  } catch (const std::exception& error) {
    out << std::flush << vesk2::vesk2_message::failure(error.what()) << std::flush;
  }
  return 1;
}

}  // namespace

int main() {
  vesk2::use_one_blas_thread();
  vesk2::CheckedInput input(stdin);
  std::istream in(&input);
  vesk2::CheckedOutput output(std::cout.rdbuf());
  std::ostream out(&output);
  const int status = run(in, out);
  if (status == 0 && output.error() != 0) {
    std::cerr << vesk2::vesk2_message::cannot_write_report(std::strerror(output.error())) << std::flush;
    return 1;
  }
  return status;
}
