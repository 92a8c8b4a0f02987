#include "report.h"

#include <cerrno>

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

namespace vesk2 {

template <typename Write>
bool CheckedOutput::forward(Write write) {
  errno = 0;
  const bool written = write();
  // A stream may fail without a system error; EIO still says the bytes are lost.
  if (!written && error_ == 0) error_ = errno != 0 ? errno : EIO;
  return written;
}

CheckedOutput::int_type CheckedOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return forward([&] { return target_->sputn(&byte, 1) == 1; }) ? c : traits_type::eof();
}

std::streamsize CheckedOutput::xsputn(const char* bytes, std::streamsize count) {
  std::streamsize written = 0;
  forward([&] { return (written = target_->sputn(bytes, count)) == count; });
  return written;
}

int CheckedOutput::sync() {
  return forward([&] { return target_->pubsync() == 0; }) ? 0 : -1;
}

}  // namespace vesk2
