#include <iostream>
#include <memory>
#include <sstream>

#include "command_line.h"
#include "output_file.h"
#include "quartets_run.h"
#include "vesk2/run/ranks.h"
#include "vesk2/scoring/blas_threads.h"

int main(int argc, char* argv[]) {
  vesk2::use_one_blas_thread();
  const std::unique_ptr<vesk2::Ranks> ranks = vesk2::start_ranks(argc, argv);
  std::ostringstream unheard;
  const bool speaks = ranks->rank() == 0;
  const vesk2::ParsedCommandLine command_line =
      vesk2::parse_command_line(argc, argv, speaks ? std::cout : unheard, speaks ? std::cerr : unheard);
  if (!command_line.options) return command_line.status;
  vesk2::OutputFile::remove_temporaries_on_signals();
  return vesk2::run_on_every_rank(*command_line.options, *ranks);
}
