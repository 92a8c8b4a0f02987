#include <unistd.h>

#include <iostream>
#include <new>
#include <string>

#include "four_taxa.h"
#include "dialogue.h"
#include "progress_line.h"
#include "vesk2/input_error.h"
#include "vesk2/pattern_counter.h"
#include "report.h"
#include "vesk2_messages.h"

int main() {
  vesk2::Answers answers;
  try {
    answers = vesk2::ask_for_input(std::cin, std::cout);
    vesk2::ProgressLine progress(std::cerr, ::isatty(STDERR_FILENO) == 1);
    const vesk2::Alignment alignment = vesk2::readFASTA(answers.file_name, std::cerr, &progress);
    const vesk2::PatternCounts counts = vesk2::Getcolumns(alignment, &progress);
    progress.clear();
    const vesk2::SplitValues scores = vesk2::score_splits(counts, answers.partitions, &progress);
    progress.clear();
    vesk2::write_report(std::cout, alignment.names, scores, vesk2::split_weights(scores));
    return 0;
  } catch (const vesk2::InputError& error) {
    std::cout << error.message() << std::flush;
  } catch (const std::bad_alloc&) {
    std::cout << std::flush << vesk2::message::out_of_memory(answers.file_name) << std::flush;
  } catch (const std::exception& error) {
    std::cout << std::flush << vesk2::message::failure(error.what()) << std::flush;
  }
  return 1;
}
