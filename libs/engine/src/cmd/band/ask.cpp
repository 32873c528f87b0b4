// band.ask: a request in words carried out on the band.

#include <algorithm>

#include "davud/band/intent.h"
#include "davud/engine/band/band.h"
#include "davud/engine/cmd/band/band.h"
#include "davud/engine/cmd/band/steps.h"
#include "davud/engine/cmd/event/tick_clips.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "shared.h"

namespace davud_engine::cmd::band {
namespace {

using davud_band::Role;
using davud_model::band::Musician;
namespace engine_band = davud_engine::band;

bool contains(const std::vector<Role>& roles, Role role) {
  return std::find(roles.begin(), roles.end(), role) != roles.end();
}

}  // namespace

// Edits the song first, then adds missing musicians, then picks and edits the musicians the
// request is about, and plays last. The order matters: a musician added here can already be chosen
// for touches and rests, and play() sees the finished settings.
CommandResult ask(Engine& engine, const nlohmann::ordered_json& params) {
  auto raw = shared::text(params, "text");
  const std::string text(raw ? more_util::trim_text(*raw) : std::string_view());
  if (text.empty()) return std::unexpected(bad("band.ask", "`text` required"));
  if (shared::char_count(text) > 2000) return std::unexpected(bad("band.ask", "the request is too long"));
  const davud_band::intent::Intent intent = davud_band::intent::read(text);
  const auto asked_musician = shared::count(params, "musician");
  // An id that is not in the band is not an error; the choice of musicians below then goes on as
  // if none had been named.
  const bool named_musician = asked_musician && engine_band::find_musician(engine.session().band, *asked_musician);

  bool changed = false;
  // A style brings its own swing and drops the old chords unless the request has chords too. It
  // comes before the swing step, so a swing asked for in the same request wins.
  if (intent.style) {
    auto& band = engine.session_mut().band;
    band.style = std::string(intent.style->id);
    band.swing = intent.style->swing;
    if (!intent.chords) band.chords.clear();
    changed = true;
  }
  if (intent.key) {
    engine.session_mut().band.key = davud_band::Key::name(*intent.key);
    changed = true;
  }
  if (intent.chords) {
    if (auto kept = chords_kept("band.ask", *intent.chords); !kept) return std::unexpected(kept.error());
    engine.session_mut().band.chords = *intent.chords;
    changed = true;
  }
  if (intent.bars) {
    engine.session_mut().band.bars = std::clamp<std::uint32_t>(*intent.bars, 1, 512);
    changed = true;
  }
  if (intent.tempo) {
    auto& session = engine.session_mut();
    std::int64_t tick = session.tempo.bar_start_tick(std::max<std::uint32_t>(session.band.start_bar, 1));
    if (tick <= 0) tick = 0;
    // The old tempo map is copied before the change because keep_clips_on_ticks needs both the old
    // and the new one.
    const auto before = session.tempo;
    if (auto done = session.tempo.set_tempo(tick, std::clamp(static_cast<double>(*intent.tempo), 20.0, 400.0)); !done)
      return std::unexpected(bad("band.ask", done.error().message()));
    event::keep_clips_on_ticks(session, before);
  }
  // A stated swing beats a relative one. Both end within 50 to 75, so 70 with a delta of 10 gives
  // 75.
  if (intent.swing) {
    engine.session_mut().band.swing = std::clamp(*intent.swing, 50.0F, 75.0F);
    changed = true;
  } else if (intent.swing_delta != 0.0F) {
    auto& band = engine.session_mut().band;
    band.swing = std::clamp(band.swing + intent.swing_delta, 50.0F, 75.0F);
    changed = true;
  }
  // The looseness is stored for the whole band in either case. It counts as a song change only
  // when no roles are named; otherwise the chosen musicians are marked as changed further down.
  if (intent.human != 0.0F) {
    auto& band = engine.session_mut().band;
    band.human = std::clamp(band.human + intent.human, 0.0F, 1.0F);
    if (intent.roles.empty()) changed = true;
  }
  {
    // The stored progression is derived text, so it is worked out again after the edits above and
    // written only if it differs.
    const auto& session = engine.session();
    std::string progression = engine_band::progression_text(session);
    if (progression != session.band.progression) engine.session_mut().band.progression = std::move(progression);
  }
  // Tested before anyone is added, so a song edit on an empty band does not count as a change that
  // needs a replay.
  const bool song_changed = changed && !engine.session().band.musicians.empty();

  std::vector<std::uint64_t> added;
  // The list is fetched again on each turn because add() changes it; a role that already has a
  // musician is skipped.
  for (Role role : intent.add) {
    const auto& musicians = engine.session().band.musicians;
    const bool present = std::any_of(musicians.begin(), musicians.end(),
                                     [&](const Musician& m) { return m.role == davud_band::role_id(role); });
    if (present) continue;
    auto id = engine_band::add(engine, role, {});
    if (!id) return std::unexpected(id.error());
    added.push_back(*id);
  }

  // Named roles come first, then the musician given by id, then the roles that the touches and the
  // fill belong to. With none of these, the whole band is chosen.
  std::vector<std::uint64_t> chosen;
  const auto& band_now = engine.session().band;
  if (!intent.roles.empty()) {
    chosen = targets(band_now.musicians, intent.roles);
  } else if (named_musician) {
    chosen = {*asked_musician};
  } else {
    std::vector<Role> roles;
    for (const std::string& word : intent.touches)
      for (Role r : touch_roles(word))
        if (!contains(roles, r)) roles.push_back(r);
    if (intent.fill_bar && !contains(roles, Role::Drums)) roles.push_back(Role::Drums);
    if (roles.empty())
      for (const Musician& m : band_now.musicians) chosen.push_back(m.id);
    else
      chosen = targets(band_now.musicians, roles);
  }

  // Both ends are inclusive session bars: a song of 8 bars starting at bar 5 runs from 5 to 12.
  const std::uint32_t first = std::max<std::uint32_t>(band_now.start_bar, 1);
  const std::uint32_t last = first + std::max<std::uint32_t>(band_now.bars, 1) - 1;
  std::optional<engine_band::Span> window;
  // Cuts the asked span to the song and makes it count from zero. In a song of bars 5 to 12, "7 to
  // the open end" becomes 7 to 12 and then window 2 to 7. A span wholly outside the song leaves
  // the window empty. The sums use 64 bits so that adding 10000 cannot wrap.
  if (intent.span) {
    std::uint64_t from = intent.span->first;
    std::uint64_t to = intent.span->second == davud_band::intent::kOpenEnd
                           ? std::min<std::uint64_t>(from + 10000, 4294967295ULL)
                           : intent.span->second;
    to = std::min<std::uint64_t>(to, last);
    from = std::max<std::uint64_t>(from, first);
    if (from <= to) window = engine_band::Span{static_cast<std::uint32_t>(from - first), static_cast<std::uint32_t>(to - first)};
  }

  bool musicians_changed = false;
  for (std::uint64_t id : chosen) {
    Musician* m = engine_band::musician_mut(engine.session_mut().band, id);
    if (!m) continue;
    const Role role = engine_band::role_of(*m);
    for (const std::string& word : intent.touches) {
      // The choice may include musicians whose role has no use for this word, so each one takes
      // only the touches of its own role.
      if (!contains(touch_roles(word), role)) continue;
      davud_band::add_touch(m->touches, word);
      musicians_changed = true;
    }
    // "fill:N" counts from the song's first bar; a bar before the song gets no fill.
    if (intent.fill_bar && role == Role::Drums && *intent.fill_bar >= first) {
      // For a song starting at bar 5, a fill asked for at bar 8 is stored as "fill:4".
      davud_band::add_touch(m->touches, "fill:" + std::to_string(*intent.fill_bar - first + 1));
      musicians_changed = true;
    }
    if (intent.complexity != 0.0F) {
      m->complexity = std::clamp(m->complexity + intent.complexity, 0.0F, 1.0F);
      musicians_changed = true;
    }
    if (intent.energy != 0.0F) {
      m->energy = std::clamp(m->energy + intent.energy, -0.5F, 0.5F);
      musicians_changed = true;
    }
    // Feel replaces the old value, whereas complexity and energy above are added to it and
    // clamped.
    if (intent.feel) {
      m->feel = *intent.feel;
      musicians_changed = true;
    }
    if (intent.human != 0.0F && !intent.roles.empty()) musicians_changed = true;
    if (intent.octave != 0 && role != Role::Drums) {
      // The stored word holds the total, not the step: an octave of 1 with a request for 2 more is
      // clamped and kept as "octave:2". Drums are left out.
      const int now = davud_band::Touches::from_words(m->touches).octave;
      const int n = std::clamp(now + intent.octave, -2, 2);
      davud_band::add_touch(m->touches, "octave:" + std::to_string(n));
      musicians_changed = true;
    }
  }

  if (intent.rest || intent.enter_bar) {
    for (std::uint64_t id : chosen) {
      Musician* m = engine_band::musician_mut(engine.session_mut().band, id);
      if (!m) continue;
      // An entry bar rests the musician from the song's start to the bar before it: entering at 9
      // in a song from bar 5 rests 5 to 8. Entering at or before the first bar marks nothing.
      // Otherwise the span itself is rested, with an open end stopped at the song's last bar.
      if (intent.enter_bar) {
        if (*intent.enter_bar > first) mark(m->rests, first, *intent.enter_bar - 1, true);
      } else if (intent.span) {
        mark(m->rests, intent.span->first, std::min<std::uint32_t>(intent.span->second, last), true);
      }
      if (auto kept = ranges_kept("band.ask", "rest", m->rests); !kept) return std::unexpected(kept.error());
    }
  }

  // A new take is made when asked for, or when the request changed nothing that would make the old
  // take sound different. After a real change the same take is kept, so that the change is what is
  // heard.
  bool new_take = false;
  if (intent.new_take) {
    new_take = true;
  } else if (!song_changed && !musicians_changed && !intent.rest && !intent.enter_bar) {
    new_take = true;
  } else if (!intent.understood.empty() || !intent.roles.empty()) {
    new_take = false;
  } else {
    new_take = !intent.span;
  }
  // A request for certain bars implies replacing what is there, whatever the flag says.
  const bool replace = shared::flag(params, "replace").value_or(false) || window.has_value();

  // On a song change the list stays empty and play() is called without named players. Otherwise it
  // holds the chosen musicians minus those just added.
  std::vector<std::uint64_t> players;
  if (!song_changed)
    for (std::uint64_t id : chosen)
      if (std::find(added.begin(), added.end(), id) == added.end()) players.push_back(id);
  engine_band::Played played;
  if (song_changed || !players.empty()) {
    auto result = engine_band::play(engine, players, window, new_take, replace);
    if (!result) return std::unexpected(result.error());
    played = std::move(*result);
  }

  nlohmann::ordered_json out;
  out["understood"] = shared::names(intent.understood);
  std::vector<std::string> added_names;
  for (std::uint64_t id : added)
    if (const Musician* m = engine_band::find_musician(engine.session().band, id)) added_names.push_back(m->name);
  out["added"] = shared::names(added_names);
  out["played"] = shared::names(played.played);
  out["kept"] = shared::names(played.kept);
  if (intent.span) {
    // The open-end marker is reported as the song's last bar, so the caller does not see the
    // marker value.
    const std::uint32_t shown_last = intent.span->second == davud_band::intent::kOpenEnd ? last : intent.span->second;
    out["bars"] = nlohmann::ordered_json::array({intent.span->first, shown_last});
  } else {
    out["bars"] = nullptr;
  }
  out["nothing"] = intent.understood.empty() && intent.roles.empty() && !intent.span && added.empty();
  return out;
}

}  // namespace davud_engine::cmd::band
