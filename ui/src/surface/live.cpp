/*
 * Keeps the passing state of a surface: which controls are under a hand, what a held wind key does
 * next, and what learning has caught. hand_on() opens or extends a hold, holds() and held() ask
 * about it, and let_go() drops those that ended. The clock is passed in as `now`, in seconds, so
 * callers must use the same one throughout.
 */
#include "davud/ui/surface/live.h"

#include "davud/model/automation_param.h"

#include <algorithm>
#include <cmath>

namespace davud_ui::surface {

bool Live::holds(TrackId track, std::string_view name, double now) const {
  const auto it = hands.find(HandKey{track, std::string(name)});
  return it != hands.end() && (it->second.down || now < it->second.until);
}

std::vector<HandKey> Live::held(double now) const {
  std::vector<HandKey> out;
  for (const auto& [key, hand] : hands) {
    if (hand.down || now < hand.until) out.push_back(key);
  }
  return out;
}

// The exact opposite of the test in holds(), so no entry that still counts as held is dropped.
void Live::let_go(double now) {
  std::erase_if(hands, [&](const auto& entry) { return !entry.second.down && !(now < entry.second.until); });
}

// Gives the seconds to wait, not a time; something overdue gives 0. Hands that are down are left
// out, as their release ends them and not the clock.
std::optional<double> Live::next_due(double now) const {
  std::optional<double> due;
  const auto sooner = [&](double at) { due = std::min(due.value_or(at - now), at - now); };
  if (wind) sooner(wind->last_step + kWindStepSeconds);
  for (const auto& [key, hand] : hands) {
    if (!hand.down) sooner(hand.until);
  }
  if (due) due = std::max(*due, 0.0);
  return due;
}

void Live::hand_on(TrackId track, const std::string& name, float current, double now, std::uint32_t hold_ms) {
  // try_emplace keeps the start time and value of a hand that is already there. The max below
  // means a shorter hold can't cut a longer one.
  auto [it, added] = hands.try_emplace(HandKey{track, name}, Hand{now, current, false});
  it->second.until = std::max(it->second.until, now + hold_ms_in_use(hold_ms) / 1000.0);
}

// One entry is kept per port; the newest moves to the back.
void Live::note_heard(std::string_view port, std::string text, double now) {
  std::erase_if(heard, [&](const Heard& h) { return h.port == port; });
  heard.push_back({std::string(port), std::move(text), now});
}

std::optional<std::string> auto_name(std::string_view control, std::uint8_t send) {
  if (control == "volume") return std::string("volume");
  // The model's own writer: a send past the 26th keeps its lane ("send_30_level").
  if (control == "send") return davud_model::automation::AutoParam::send_level(send).text_id();
  return std::nullopt;
}

double wind_seconds(double held_for) {
  if (held_for <= 1.0) return 0.5;
  if (held_for <= 3.0) return 2.0;
  return 8.0;
}

std::int64_t jog_target(const davud_time::tempo::TempoMap& tempo, std::uint32_t rate, std::int64_t from,
                        std::int32_t clicks, bool scrub) {
  if (clicks == 0) return from;
  const std::int64_t tick = tempo.samples_to_ticks(from, rate);
  const std::int64_t step = scrub ? 240 : 960;
  // Floor going forward, ceiling going back: the first click reaches the next
  // grid line in the direction of travel.
  const auto floor_div = [](std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  // From tick 1000 with step 960, one click forward has base 1 and lands on 1920; one click back
  // has base 2 and lands on 960. The max then stops at 0.
  const std::int64_t base = clicks > 0 ? floor_div(tick, step) : -floor_div(-tick, step);
  const std::int64_t target = std::max<std::int64_t>(0, (base + clicks) * step);
  return tempo.tick_to_samples(target, rate);
}

void capture(Learning& learning, std::string_view port, const learn::Heard& heard) {
  learning.listening = false;
  learning.caught_port = std::string(port);
  learning.caught_msg = heard.msg;
  learning.caught_value = heard.value;
  learning.caught_raw = heard.raw;
  learning.pending.port = std::string(port);
  learning.pending.msg = heard.msg;
  // Runs after the message is stored; without a guess the earlier `reads` stays.
  if (auto reads = learn::guess_reads(learning.pending.action, heard.msg, heard.raw)) learning.pending.reads = *reads;
}

}  // namespace davud_ui::surface

namespace davud_ui::surface {

std::int64_t jog_reference(const davud_model::session::Session& session, bool playing, std::int64_t play_position) {
  return playing ? play_position : session.edit.playhead;
}

}  // namespace davud_ui::surface
