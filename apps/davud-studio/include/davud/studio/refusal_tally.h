#pragma once
// Refused control connections told to the log without letting a flood of
// them fill it: the first refusal after a quiet spell is told whole, the
// ones after it are counted and told as one line per period, with how many
// there were and the last one's reason. A period with no refusal ends the
// spell; the next refusal is told whole again.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace davud_studio::control_server {

class RefusalTally {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RefusalTally(std::chrono::milliseconds period) : period_(period) {}

  // A connection refused at `now` for `reason`: the line to log at once, if
  // any. A summary that fell due before `now` is to be taken (due) first.
  std::optional<std::string> refused(std::string reason, Clock::time_point now);

  // The summary line once the period that counted refusals has ended.
  std::optional<std::string> due(Clock::time_point now);

  // When due() next has something to tell; none while nothing is counted.
  std::optional<Clock::time_point> next_due() const;

 private:
  std::chrono::milliseconds period_;
  std::optional<Clock::time_point> period_end_;  // set while a spell lasts
  std::uint64_t counted_ = 0;
  std::string last_reason_;
};

}  // namespace davud_studio::control_server
