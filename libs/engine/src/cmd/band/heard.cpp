// band.heard: what the band heard in its reference, corrected bar by bar.

#include <algorithm>

#include "davud/engine/band/band.h"
#include "davud/engine/cmd/band/band.h"
#include "davud/engine/cmd/band/steps.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "shared.h"

namespace davud_engine::cmd::band {
namespace {

// The id is passed to each bad() call below, so every refusal made in this command carries its
// name.
constexpr std::string_view kId = "band.heard";
namespace engine_band = davud_engine::band;

// "bar" or "to": absent or null is none; else a bar 1..n taken as an index.
std::expected<std::optional<std::size_t>, EngineError> bar_of(const nlohmann::ordered_json& params, const char* key,
                                                              std::size_t n) {
  if (!params.is_object()) return std::optional<std::size_t>{};
  auto it = params.find(key);
  if (it == params.end() || it->is_null()) return std::optional<std::size_t>{};
  // Null was taken out above, so none from count means a value of the wrong kind, such as a text,
  // a fraction or a negative number, and it is refused just like 0 or n + 1.
  auto value = shared::count(params, key);
  // Not "`" + string: GCC 12 warns falsely (-Wrestrict) there.
  if (!value || *value < 1 || *value > n)
    return std::unexpected(
        bad(kId, std::string("`").append(key) + "` must be a bar of the song, 1 to " + std::to_string(n)));
  return std::optional<std::size_t>{static_cast<std::size_t>(*value - 1)};
}

}  // namespace

// Edits run on copies in a fixed order: key, then chords, then remove, then move, so one call can
// replace bar 2 and move it. The session is written only after the arguments have been accepted.
CommandResult heard(Engine& engine, const nlohmann::ordered_json& params) {
  const davud_model::band::Following old = engine.session().band.following;
  if (!old.on || old.key.empty() || old.chords.empty())
    return std::unexpected(bad(kId, "the band has not listened to the session yet: analyze it first"));
  davud_band::Key key = davud_band::Key::parse(old.key).value_or(davud_band::Key{});
  auto read = davud_band::theory::progression(old.chords, key);
  if (!read) return std::unexpected(bad(kId, "what the band heard cannot be read"));
  davud_band::theory::Bars bars = std::move(*read);
  const std::size_t n = bars.size();
  std::vector<bool> own = old.own;
  // The indexing below needs one mark per bar; bars without a stored mark count as true.
  if (own.size() < n) own.resize(n, true);
  if (auto text = shared::text(params, "key")) {
    auto parsed = davud_band::Key::parse(*text);
    if (!parsed) return std::unexpected(bad(kId, "`" + *text + "` is not a key"));
    // The bars were already read with the old key. From here the new key reads `chords` and spells
    // the chord names.
    key = *parsed;
  }
  auto bar = bar_of(params, "bar", n);
  if (!bar) return std::unexpected(bar.error());
  auto to = bar_of(params, "to", n);
  if (!to) return std::unexpected(to.error());
  const auto needs_bar = [&]() -> std::expected<std::size_t, EngineError> {
    if (!*bar) return std::unexpected(bad(kId, "`bar` says which bar"));
    return **bar;
  };
  if (auto text = shared::text(params, "chords")) {
    auto at = needs_bar();
    if (!at) return std::unexpected(at.error());
    std::string spaced = *text;
    // Both separators become spaces and one closing bar line is added, so the text stays within a
    // single bar: Am7+D7 is read as Am7 D7 |.
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    std::replace(spaced.begin(), spaced.end(), '|', ' ');
    spaced += " |";
    auto one = davud_band::theory::progression(spaced, key);
    if (!one || one->size() != 1 || one->front().size() > 4)
      return std::unexpected(  // not "`" + string: GCC 12 warns falsely (-Wrestrict) there
          bad(kId, std::string("`").append(more_util::trim_text(*text)) + "` has a chord the band cannot read"));
    bars[*at] = one->front();
    own[*at] = true;
  }
  // Runs after `chords`, so its chord wins when both are sent. The number of bars stays the same.
  if (shared::flag(params, "remove") == true) {
    auto at = needs_bar();
    if (!at) return std::unexpected(at.error());
    const std::size_t i = *at;
    const std::vector<davud_band::TimedChord>* neighbour = nullptr;
    if (i > 0) neighbour = &bars[i - 1];
    else if (n > 1) neighbour = &bars[1];
    if (neighbour && !neighbour->empty()) {
      // Bar 3 takes the last chord of bar 2. The first bar has nothing before it and takes the
      // first chord of bar 2; a one-bar song keeps its chord.
      const davud_band::Chord chord = i > 0 ? neighbour->back().second : neighbour->front().second;
      bars[i] = {{0.0F, chord}};
    }
    own[i] = false;
  }
  if (*to) {
    auto at = needs_bar();
    if (!at) return std::unexpected(at.error());
    auto moved = bars[*at];
    const bool flag = own[*at];
    bars.erase(bars.begin() + static_cast<std::ptrdiff_t>(*at));
    own.erase(own.begin() + static_cast<std::ptrdiff_t>(*at));
    // `to` is the place after the erase. With bars A B C D, bar 2 and to 4 give A C D B: index 3
    // equals the size left, so the insert lands at the end. `own` has to move in step.
    bars.insert(bars.begin() + static_cast<std::ptrdiff_t>(**to), std::move(moved));
    own.insert(own.begin() + static_cast<std::ptrdiff_t>(**to), flag);
  }
  std::string text;
  if (bars.size() == 1) {
    // A one-bar song is written in the form Am7+D7; the positions of its chords are left out.
    for (const auto& [position, chord] : bars.front()) {
      if (!text.empty()) text += '+';  // not ("" or "+") + name: GCC 12 warns falsely (-Wrestrict) there
      text += davud_band::Chord::name(chord, key);
    }
  } else {
    text = davud_band::theory::describe(bars, key);
  }
  davud_model::band::Following next = old;
  next.chords = text;
  next.key = davud_band::Key::name(key);
  next.own = own;
  next.sure = static_cast<std::uint32_t>(std::count(own.begin(), own.end(), true));
  const bool changed = !(next == old);
  if (changed) engine.session_mut().band.following = next;
  {
    const auto& session = engine.session();
    // Must follow the write above, as the text is worked out from the session and not from `next`.
    std::string progression = engine_band::progression_text(session);
    if (progression != session.band.progression) engine.session_mut().band.progression = std::move(progression);
  }
  nlohmann::ordered_json out;
  out["changed"] = changed;
  out["key"] = next.key;
  out["chords"] = next.chords;
  // An absent `play` is none, which differs from false, so only an explicit false skips the
  // playing.
  if (changed && shared::flag(params, "play") != false && !engine.session().band.musicians.empty()) {
    auto played = engine_band::play(engine, {}, std::nullopt, false, false);
    if (!played) return std::unexpected(played.error());
    out["played"] = shared::names(played->played);
    out["kept"] = shared::names(played->kept);
  }
  return out;
}

}  // namespace davud_engine::cmd::band
