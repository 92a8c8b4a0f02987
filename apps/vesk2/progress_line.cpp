#include "progress_line.h"

namespace vesk2 {

void ProgressLine::reading(std::uint64_t done, std::uint64_t total) {
  large_ = large_ || total >= kShownFrom;
  if (!enabled_ || !large_) return;
  show("reading: " + std::to_string(done >> 20) + " MiB of " + std::to_string(total >> 20) + " MiB (" +
       std::to_string(done * 100 / total) + "%)");
}

void ProgressLine::counting(unsigned percent) {
  // Called for every stretch of columns: cheap unless the figure changes.
  if (!enabled_ || !large_ || percent == counted_percent_) return;
  counted_percent_ = percent;
  show("counting site patterns: " + std::to_string(percent) + "%");
}

void ProgressLine::show(const std::string& text) {
  if (text == shown_) return;
  clear();
  out_ << text << std::flush;
  shown_ = text;
}

void ProgressLine::clear() {
  if (shown_.empty()) return;
  out_ << '\r' << std::string(shown_.size(), ' ') << '\r' << std::flush;
  shown_.clear();
}

}  // namespace vesk2
