#include "davud/studio/refusal_tally.h"

#include <utility>

namespace davud_studio::control_server {

namespace {

// "60 s", or "250 ms" for a period that is no whole number of seconds.
std::string period_text(std::chrono::milliseconds period) {
  if (period.count() % 1000 == 0) return std::to_string(period.count() / 1000) + " s";
  return std::to_string(period.count()) + " ms";
}

}  // namespace

std::optional<std::string> RefusalTally::refused(std::string reason, Clock::time_point now) {
  if (!period_end_ || now >= *period_end_) {
    // A spell whose last period counted nothing is over: tell this one whole.
    if (!period_end_ || counted_ == 0) {
      period_end_ = now + period_;
      counted_ = 0;
      return reason;
    }
  }
  ++counted_;
  last_reason_ = std::move(reason);
  return std::nullopt;
}

std::optional<std::string> RefusalTally::due(Clock::time_point now) {
  if (!period_end_ || now < *period_end_) return std::nullopt;
  if (counted_ == 0) {
    period_end_.reset();
    return std::nullopt;
  }
  std::string line = std::to_string(counted_) + " more control connection" + (counted_ == 1 ? "" : "s") +
                     " refused in " + period_text(period_) + "; the last: " + last_reason_;
  counted_ = 0;
  last_reason_.clear();
  // The spell goes on: refusals in the next period are counted again.
  period_end_ = now + period_;
  return line;
}

std::optional<RefusalTally::Clock::time_point> RefusalTally::next_due() const {
  if (!period_end_) return std::nullopt;
  return period_end_;
}

}  // namespace davud_studio::control_server
