#include <unistd.h>

#include <iostream>
#include <new>
#include <string>

#include "vesk2/alignment_reader.h"
#include "dialogue.h"
#include "progress_line.h"
#include "vesk2/input_error.h"
#include "vesk2/pattern_counter.h"
#include "report.h"

namespace {

void report_failure(const std::string& message) {
  std::cout << std::flush << "\nerror: " << message << "\n" << std::endl;
}

}  // namespace

int main() {
  vesk2::Answers answers;
  try {
    answers = vesk2::ask_for_input(std::cin, std::cout);
    vesk2::ProgressLine progress(std::cerr, ::isatty(STDERR_FILENO) == 1);
    const vesk2::Alignment alignment = vesk2::readFASTA(answers.file_name, std::cerr, &progress);
    const vesk2::PatternCounts counts = vesk2::Getcolumns(alignment, &progress);
    progress.clear();
    const vesk2::SplitValues scores = vesk2::score_splits(counts, answers.partitions);
    vesk2::write_report(std::cout, alignment.names, scores, vesk2::split_weights(scores));
    return 0;
  } catch (const vesk2::InputError& error) {
    std::cout << error.message() << std::flush;
  } catch (const std::bad_alloc&) {
    report_failure("out of memory while analysing " + answers.file_name);
  } catch (const std::exception& error) {
    report_failure(error.what());
  }
  return 1;
}
