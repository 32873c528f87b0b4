// The band's playing commands: band.play, band.play_selection, band.lock and
// band.rest.

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "davud/engine/band/band.h"
#include "davud/engine/cmd/band/band.h"
#include "davud/engine/cmd/band/steps.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "shared.h"

namespace davud_engine::cmd::band {
namespace {

using davud_model::band::Musician;
namespace engine_band = davud_engine::band;

// Out-of-range numbers are pulled in, not refused: 0 becomes 1 and 200000 becomes 100000. None
// means that the key is absent or holds no whole number from 0 up.
std::optional<std::uint32_t> bar_param(const nlohmann::ordered_json& params, const char* key) {
  auto v = shared::count(params, key);
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*v, 1, 100000));
}

// The song span of the session bars f..t, or none when they miss the song.
std::optional<engine_band::Span> song_span(const davud_model::band::Band& band, std::uint32_t f, std::uint32_t t) {
  // Works in 64 bits so that start plus length cannot wrap. A song starting at bar 5 with 8 bars
  // covers 5 to 12; asking for 3 to 6 keeps 5 to 6 and gives the span 0 to 1, counted from the
  // song's first bar.
  const std::uint64_t s = std::max<std::uint32_t>(band.start_bar, 1);
  const std::uint64_t e = s + std::max<std::uint32_t>(band.bars, 1) - 1;
  const std::uint64_t first = std::max<std::uint64_t>(f, s);
  const std::uint64_t last = std::min<std::uint64_t>(e, t);
  if (last < first) return std::nullopt;
  return engine_band::Span{static_cast<std::uint32_t>(first - s), static_cast<std::uint32_t>(last - s)};
}

}  // namespace

// One bar is meant when `to` is absent, and the ends may come in either order: from 9 to 4 gives 4
// to 9. mark relies on this order.
std::expected<std::pair<std::uint32_t, std::uint32_t>, EngineError> span(const nlohmann::ordered_json& params) {
  auto from = bar_param(params, "from");
  if (!from) return std::unexpected(bad("band", "`from` (bar) required"));
  const std::uint32_t to = bar_param(params, "to").value_or(*from);
  return std::pair{std::min(*from, to), std::max(*from, to)};
}

// Both ends of a range count. The ranges are spread into single bars, the asked bars are added or
// taken out, and the rest is packed again. Taking 2 to 3 out of 1 to 4 leaves 1 to 1 and 4 to 4.
void mark(std::vector<davud_model::band::BarRange>& ranges, std::uint32_t first, std::uint32_t last, bool on) {
  // The set drops bars that appear in two ranges and sorts them, which the packing below depends
  // on.
  std::set<std::uint32_t> bars;
  for (const auto& [a, b] : ranges) {
    // The wider counter lets the loop end even when b is the largest 32-bit value, and the size
    // limit bounds the work for a very long range.
    for (std::uint64_t bar = a; bar <= b && bars.size() < 4096; ++bar) bars.insert(static_cast<std::uint32_t>(bar));
    if (bars.size() >= 4096) break;
  }
  // Bounds the second loop too, however far away `last` is.
  const std::uint64_t end = std::min<std::uint64_t>(last, std::uint64_t{first} + 4096);
  for (std::uint64_t bar = first; bar <= end; ++bar) {
    if (on)
      bars.insert(static_cast<std::uint32_t>(bar));
    else
      bars.erase(static_cast<std::uint32_t>(bar));
  }
  ranges.clear();
  for (std::uint32_t bar : bars) {
    // Only a bar directly after the last one extends the range: 1, 2, 4 become 1 to 2 and 4 to 4.
    if (!ranges.empty() && ranges.back().second + 1 == bar)
      ranges.back().second = bar;
    else
      ranges.emplace_back(bar, bar);
  }
}

// Meant for the list after mark has packed it, since a new bar can also join two ranges and lower
// their number.
std::expected<void, EngineError> ranges_kept(std::string_view id, std::string_view kind,
                                             const std::vector<davud_model::band::BarRange>& ranges) {
  if (ranges.size() <= davud_model::band::kMaxRanges) return {};
  return std::unexpected(bad(id, fmt::format("a musician keeps at most {} ranges of {} bars: these bars would make {}",
                                             davud_model::band::kMaxRanges, kind, ranges.size())));
}

std::expected<void, EngineError> chords_kept(std::string_view id, std::string_view chords) {
  // Measured with count_chars and not by the size of the view, and the same number goes into the
  // message.
  const std::size_t length = davud_model::session::count_chars(chords);
  if (length <= davud_model::band::kMaxSongText) return {};
  return std::unexpected(bad(id, fmt::format("the song's chords hold at most {} characters, not {}",
                                             davud_model::band::kMaxSongText, length)));
}

// Without `musician` the id list goes on empty. A `musician` that is present but cannot be
// resolved ends the call with its error and does not fall back to everyone.
CommandResult play(Engine& engine, const nlohmann::ordered_json& params) {
  std::vector<std::uint64_t> ids;
  if (params.is_object() && params.contains("musician")) {
    auto m = musician_param(engine, params);
    if (!m) return std::unexpected(m.error());
    ids.push_back(m->id);
  }
  std::optional<engine_band::Span> chosen;
  if (auto from = bar_param(params, "from")) {
    const std::uint32_t to = bar_param(params, "to").value_or(*from);
    chosen = song_span(engine.session().band, *from, to);
  }
  const bool new_take = shared::flag(params, "new").value_or(true);
  const bool replace = shared::flag(params, "replace").value_or(false);
  auto played = engine_band::play(engine, ids, chosen, new_take, replace);
  if (!played) return std::unexpected(played.error());
  // Refuses only when nobody played and somebody was kept. If some played, the call succeeds and
  // `kept` names the others.
  if (played->played.empty() && !played->kept.empty()) {
    std::string names;
    for (const auto& n : played->kept) names += (names.empty() ? "" : ", ") + n;
    return std::unexpected(bad("band.play", names + " was edited by hand: send `replace: true` to play over it"));
  }
  nlohmann::ordered_json out;
  out["played"] = shared::names(played->played);
  out["kept"] = shared::names(played->kept);
  return out;
}

// Takes no arguments: who plays comes from the selected tracks and which bars from the timeline
// selection. It asks for a new take and passes true for replace, so unlike play() it has no
// refusal for parts edited by hand.
CommandResult play_selection(Engine& engine, const nlohmann::ordered_json&) {
  const auto& session = engine.session();
  std::vector<std::uint64_t> ids;
  for (const Musician& m : session.band.musicians)
    if (std::find(session.edit.selected_tracks.begin(), session.edit.selected_tracks.end(), m.track) !=
        session.edit.selected_tracks.end())
      ids.push_back(m.id);
  std::optional<engine_band::Span> chosen;
  const auto& range = session.edit.selection;
  // An empty selection sets no span at all.
  if (range.start < range.end) {
    const std::uint32_t rate = session.sample_rate.hz;
    auto bar_at = [&](std::int64_t samples) {
      return static_cast<std::uint32_t>(std::clamp<std::int64_t>(session.tempo.bar_beat_at(samples, rate).bar, 1, 100000));
    };
    // The selection's end is exclusive. One that stops exactly on the first sample of bar 5
    // therefore ends in bar 4, not in bar 5.
    chosen = song_span(session.band, bar_at(range.start), bar_at(range.end - 1));
  }
  auto played = engine_band::play(engine, ids, chosen, true, true);
  if (!played) return std::unexpected(played.error());
  nlohmann::ordered_json out;
  out["played"] = shared::names(played->played);
  return out;
}

// Both readers run before session_mut, so a bad musician or a missing `from` is answered before
// anything is marked. The same call unlocks when `locked` is false.
CommandResult lock(Engine& engine, const nlohmann::ordered_json& params) {
  auto m = musician_param(engine, params);
  if (!m) return std::unexpected(m.error());
  auto bars = span(params);
  if (!bars) return std::unexpected(bars.error());
  const bool on = shared::flag(params, "locked").value_or(true);
  Musician* stored = engine_band::musician_mut(engine.session_mut().band, m->id);
  mark(stored->locked, bars->first, bars->second, on);
  if (auto kept = ranges_kept("band.lock", "locked", stored->locked); !kept) return std::unexpected(kept.error());
  nlohmann::ordered_json out;
  out["musician"] = m->id;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // Answers with the whole packed list, not just the bars of this call.
  for (const auto& [a, b] : stored->locked) list.push_back(nlohmann::ordered_json::array({a, b}));
  out["locked"] = std::move(list);
  return out;
}

// Works like lock up to the marking, but then plays the part again so that the notes agree with
// the new rests.
CommandResult rest(Engine& engine, const nlohmann::ordered_json& params) {
  auto m = musician_param(engine, params);
  if (!m) return std::unexpected(m.error());
  auto bars = span(params);
  if (!bars) return std::unexpected(bars.error());
  const bool on = shared::flag(params, "rest").value_or(true);
  Musician* stored = engine_band::musician_mut(engine.session_mut().band, m->id);
  mark(stored->rests, bars->first, bars->second, on);
  if (auto kept = ranges_kept("band.rest", "rest", stored->rests); !kept) return std::unexpected(kept.error());
  // Bars outside the song hold no notes to silence or restore: the marks are
  // kept for when the song grows, and nothing is played over the hand edits.
  if (auto chosen = song_span(engine.session().band, bars->first, bars->second)) {
    const std::uint64_t ids[] = {m->id};
    // Plays one musician over the touched bars only, with false for a new take and true for
    // replace.
    auto played = engine_band::play(engine, ids, chosen, false, true);
    if (!played) return std::unexpected(played.error());
  }
  nlohmann::ordered_json out;
  out["musician"] = m->id;
  return out;
}

}  // namespace davud_engine::cmd::band
