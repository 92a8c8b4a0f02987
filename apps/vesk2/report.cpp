#include "report.h"

namespace vesk2 {

namespace {

void write_values(std::ostream& out, const char* label, const SplitValues& values) {
  out << label << static_cast<double>(values[0]) << "\t " << static_cast<double>(values[1]) << "\t "
      << static_cast<double>(values[2]) << std::endl;
}

}  // namespace

void write_report(std::ostream& out, const std::vector<std::string>& names, const SplitValues& scores,
                  const SplitValues& weights) {
  out << "\n" << std::endl;
  for (std::size_t t = 0; t < kTaxa; ++t) out << "Taxa " << t + 1 << ": " << names[t] << std::endl;
  out << "\n" << std::endl;
  out << "Topologies : \t"
      << "12|34 \t \t"
      << " 13|24 \t \t"
      << " 14|23" << std::endl;
  write_values(out, "scores : \t", scores);
  write_values(out, "weights : \t", weights);
}

}  // namespace vesk2
