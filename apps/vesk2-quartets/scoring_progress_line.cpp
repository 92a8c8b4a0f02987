#include "scoring_progress_line.h"

#include <algorithm>

#include "quartets_messages.h"

namespace vesk2 {

ScoringProgressLine::ScoringProgressLine(std::ostream& out, bool enabled)
    : out_(out), enabled_(enabled), start_(Clock::now()), shown_at_(start_) {}

std::optional<double> ScoringProgressLine::due(bool last) {
  const Clock::time_point now = Clock::now();
  if (!enabled_ || (now - shown_at_ < kEvery && !last)) return std::nullopt;
  shown_at_ = now;
  return std::chrono::duration<double>(now - start_).count();
}

void ScoringProgressLine::scored(std::uint64_t done, std::uint64_t total) {
  const std::optional<double> seconds = due(done >= total);
  if (!seconds) return;
  const double rate = *seconds > 0 ? static_cast<double>(done - std::min(done, done_at_start_)) / *seconds : 0.0;
  const double left = rate > 0 ? static_cast<double>(total - done) / rate : 0.0;
  show(quartets_message::progress(done, total, rate, left));
}

void ScoringProgressLine::assembled(std::uint64_t done, std::uint64_t total) {
  const std::optional<double> seconds = due(done >= total);
  if (seconds) show(quartets_message::assembly_progress(done, total, *seconds));
}

void ScoringProgressLine::show(const std::string& text) {
  out_ << '\r' << text;
  if (text.size() < shown_length_) out_ << std::string(shown_length_ - text.size(), ' ');
  out_ << std::flush;
  shown_length_ = text.size();
}

void ScoringProgressLine::resumed(std::uint64_t done) {
  done_at_start_ = done;
  start_ = Clock::now();
}

void ScoringProgressLine::clear() {
  if (shown_length_ == 0) return;
  out_ << '\r' << std::string(shown_length_, ' ') << '\r' << std::flush;
  shown_length_ = 0;
}

}  // namespace vesk2
