// The band's song and musicians: band.state, band.setup, band.add and its
// one-role rows, band.set and band.remove.

#include <algorithm>
#include <array>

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

// Decides which words `set` accepts as a touch. Plain words must match the list exactly; the two
// that carry a number are recognised by their prefix.
bool is_playing_word(std::string_view word) {
  static constexpr std::array<std::string_view, 34> kWords = {
      "ghosts", "no_ghosts", "ride", "hats", "fewer_kicks", "half_time", "walking", "sparse", "muted",
      "fills", "no_fills", "percussion", "no_percussion", "soft_hats", "loud_hats", "follow_kick", "no_follow",
      "open", "close", "jazzy", "simple", "staccato", "legato", "arpeggio", "pad", "block", "strum", "picking",
      "power", "scratch", "sustain", "pulse", "pizzicato", "melody"};
  if (std::find(kWords.begin(), kWords.end(), word) != kWords.end()) return true;
  return (word.starts_with("octave:") && word.size() >= 7) || (word.starts_with("fill:") && word.size() >= 5);
}

// Cuts UTF-8 text after n characters without splitting one. Bytes of the form 10xxxxxx continue a
// character and are not counted; the cut falls where character n+1 begins. For "né!" and n = 2 it
// returns the first three bytes, "né".
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == n) return std::string(text.substr(0, i));
      ++seen;
    }
  }
  return std::string(text);
}

// Gives the result its keys in alphabetical order: nlohmann::json keeps objects sorted, and
// ordered_json then keeps the order in which the dumped text lists them.
nlohmann::ordered_json sorted(const nlohmann::json& value) { return nlohmann::ordered_json::parse(value.dump()); }

// Brings the stored progression text in line with the session. Call it after the edits it depends
// on; session_mut() is used only if the text differs.
void recompute_progression(Engine& engine) {
  const auto& session = engine.session();
  std::string text = engine_band::progression_text(session);
  if (session.band.progression != text) engine.session_mut().band.progression = std::move(text);
}

// Shared body of band.add and its one-role rows. A fixed role wins and the `role` parameter is
// then not read; without one, a missing role and an unknown role give the same error.
CommandResult add_as(Engine& engine, const nlohmann::ordered_json& params, std::optional<Role> fixed) {
  std::optional<Role> role = fixed;
  if (!role) {
    if (auto text = shared::text(params, "role")) role = davud_band::role_from_id(*text);
    if (!role) return std::unexpected(bad("band.add", "`role` must be drums, bass, keys, guitar or strings"));
  }
  engine_band::AddRequest request;
  request.instrument = shared::text(params, "instrument");
  request.sound = shared::text(params, "sound");
  request.playing = shared::text(params, "playing");
  request.seed = shared::count(params, "seed");
  // Checked before the musician is created, so a sound that does not suit the role adds nobody.
  if (request.sound && !engine_band::sound(*role, *request.sound))
    return std::unexpected(bad("band.add", "`" + *request.sound + "` is not a " +
                                                std::string(davud_band::role_id(*role)) + " sound"));
  auto id = engine_band::add(engine, *role, request);
  if (!id) return std::unexpected(id.error());
  const Musician* musician = engine_band::find_musician(engine.session().band, *id);
  if (!musician) return std::unexpected(bad("band.add", "the musician was not added"));
  // Copied because the pointer looks into the session, which the next line opens for editing.
  Musician copy = *musician;
  // Replaces the whole selection, leaving the new musician's track as the only one selected.
  engine.session_mut().edit.selected_tracks = {copy.track};
  nlohmann::ordered_json out;
  out["musician"] = copy.id;
  out["track"] = copy.track.value;
  out["clip"] = copy.clip ? nlohmann::ordered_json(copy.clip->value) : nlohmann::ordered_json(nullptr);
  out["name"] = copy.name;
  return out;
}

}  // namespace

// Returns a copy, so the caller may change the session and still use it. A caller that wants to
// edit the musician has to look it up again by id, as `set` does.
std::expected<Musician, EngineError> musician_param(const Engine& engine, const nlohmann::ordered_json& params) {
  auto id = shared::count(params, "musician");
  if (!id) return std::unexpected(bad("band", "`musician` (id) required"));
  const Musician* m = engine_band::find_musician(engine.session().band, *id);
  if (!m) return std::unexpected(bad("band", "no musician " + std::to_string(*id)));
  return *m;
}

// Tells which roles a touch is meant for. The lists are tried in order, and a word in none of
// them, such as "sparse" or "legato", goes to all five roles.
std::vector<Role> touch_roles(std::string_view word) {
  auto in = [&](std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), word) != list.end();
  };
  if (in({"ride", "hats", "fills", "ghosts", "no_fills", "no_ghosts", "half_time", "soft_hats", "loud_hats",
          "percussion", "no_percussion", "fewer_kicks"}))
    return {Role::Drums};
  if (in({"walking", "no_follow", "follow_kick"})) return {Role::Bass};
  if (in({"open", "close", "jazzy", "block", "simple"})) return {Role::Keys};
  if (in({"strum", "power", "muted", "picking", "scratch"})) return {Role::Guitar};
  if (in({"pulse", "melody", "sustain", "pizzicato"})) return {Role::Strings};
  if (in({"pad", "arpeggio"})) return {Role::Keys, Role::Guitar, Role::Strings};
  return {Role::Drums, Role::Bass, Role::Keys, Role::Guitar, Role::Strings};
}

// Ids come out in band order, once per musician even if a role is listed twice. A musician whose
// stored role id is not recognised is left out.
std::vector<std::uint64_t> targets(const std::vector<Musician>& musicians, const std::vector<Role>& roles) {
  std::vector<std::uint64_t> out;
  for (const Musician& m : musicians) {
    auto role = davud_band::role_from_id(m.role);
    if (role && std::find(roles.begin(), roles.end(), *role) != roles.end()) out.push_back(m.id);
  }
  return out;
}

CommandResult state(Engine& engine, const nlohmann::ordered_json&) { return sorted(engine_band::state(engine)); }

CommandResult add(Engine& engine, const nlohmann::ordered_json& params) { return add_as(engine, params, std::nullopt); }
CommandResult add_drummer(Engine& engine, const nlohmann::ordered_json& params) {
  return add_as(engine, params, Role::Drums);
}
CommandResult add_bassist(Engine& engine, const nlohmann::ordered_json& params) {
  return add_as(engine, params, Role::Bass);
}
CommandResult add_keys(Engine& engine, const nlohmann::ordered_json& params) { return add_as(engine, params, Role::Keys); }
CommandResult add_guitarist(Engine& engine, const nlohmann::ordered_json& params) {
  return add_as(engine, params, Role::Guitar);
}
CommandResult add_strings(Engine& engine, const nlohmann::ordered_json& params) {
  return add_as(engine, params, Role::Strings);
}

CommandResult remove(Engine& engine, const nlohmann::ordered_json& params) {
  auto musician = musician_param(engine, params);
  if (!musician) return std::unexpected(musician.error());
  // Takes the musician out of the band's list; its track and clip are not touched here. The
  // comparison uses the copy from musician_param, which stays valid while the list's elements
  // shift.
  std::erase_if(engine.session_mut().band.musicians, [&](const Musician& m) { return m.id == musician->id; });
  nlohmann::ordered_json out;
  out["removed"] = musician->id;
  return out;
}

// Applies just the parameters that are present, in the order below. Values outside a range are
// clamped, not refused, while unknown words for touch and playing are errors.
CommandResult set(Engine& engine, const nlohmann::ordered_json& params) {
  auto found = musician_param(engine, params);
  if (!found) return std::unexpected(found.error());
  const std::uint64_t id = found->id;
  Musician* m = engine_band::musician_mut(engine.session_mut().band, id);
  if (!m) return std::unexpected(bad("band.set", "no such musician"));
  if (auto v = shared::finite(params, "complexity")) m->complexity = std::clamp(static_cast<float>(*v), 0.0F, 1.0F);
  if (auto v = shared::finite(params, "feel")) m->feel = std::clamp(static_cast<float>(*v), -1.0F, 1.0F);
  if (auto v = shared::finite(params, "energy")) m->energy = std::clamp(static_cast<float>(*v), -0.5F, 0.5F);
  if (auto word = shared::text(params, "touch")) {
    if (!is_playing_word(*word)) return std::unexpected(bad("band.set", "unknown touch `" + *word + "`"));
    davud_band::add_touch(m->touches, *word);
  }
  // Takes any word; one the musician does not have removes nothing.
  if (auto word = shared::text(params, "untouch")) std::erase(m->touches, *word);
  if (auto playing = shared::text(params, "playing")) {
    const Role role = engine_band::role_of(*m);
    auto ways = davud_band::playing_of(role);
    bool known = std::any_of(ways.begin(), ways.end(), [&](const auto& w) { return w.id == *playing; });
    if (!known)
      return std::unexpected(bad("band.set", "`" + *playing + "` is not a way the " +
                                                 std::string(davud_band::role_id(role)) + " plays"));
    // change_playing needs the old way of playing as well as the new one, so it must run before
    // m->playing is overwritten.
    davud_band::change_playing(m->touches, role, m->playing, *playing);
    m->playing = *playing;
  }
  // Zero is stored as 1, so a seed set here is nonzero.
  if (auto seed = shared::count(params, "seed")) m->seed = *seed == 0 ? 1 : *seed;
  // Steps the seed on from its present value, including one just given by `seed`. The take count
  // is raised first and goes into the sum. Unsigned arithmetic wraps on overflow, and the final OR
  // makes the result odd and therefore not zero.
  if (shared::flag(params, "new_seed") == true) {
    m->takes += 1;
    m->seed = (m->seed * 0x5851F42D4C957F2DULL + m->takes + 0x14057B7EF767814FULL) | 1ULL;
  }
  if (auto name = shared::text(params, "name")) {
    std::string_view trimmed = *name;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t' || trimmed.front() == '\n'))
      trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t' || trimmed.back() == '\n'))
      trimmed.remove_suffix(1);
    // A name that is blank after trimming leaves the old one in place; a longer one is cut to 60
    // characters, not bytes.
    if (!trimmed.empty()) m->name = shared::char_count(trimmed) > 60 ? first_chars(trimmed, 60) : std::string(trimmed);
  }
  // From here on the musician is addressed by id and `m` is no longer used, as these calls work on
  // the engine itself.
  if (auto sound = shared::text(params, "sound"))
    if (auto done = engine_band::set_sound(engine, id, *sound); !done) return std::unexpected(done.error());
  if (auto instrument = shared::text(params, "instrument"))
    if (auto done = engine_band::set_instrument(engine, id, *instrument); !done) return std::unexpected(done.error());
  // Comes last so that the playing reflects every setting above. An absent flag means no playing
  // here, unlike in `setup`.
  if (shared::flag(params, "play") == true) {
    const std::uint64_t ids[] = {id};
    if (auto played = engine_band::play(engine, ids, std::nullopt, false, true); !played)
      return std::unexpected(played.error());
  }
  nlohmann::ordered_json out;
  out["musician"] = id;
  return out;
}

// Edits the song's settings and then replays the band if something was changed. The order of the
// steps counts: the key precedes the chords and the start bar precedes the tempo, since each later
// step reads what the earlier one stored.
CommandResult setup(Engine& engine, const nlohmann::ordered_json& params) {
  bool changed = false;
  if (auto text = shared::text(params, "style")) {
    const davud_band::styles::Style* style = davud_band::styles::style(*text);
    if (!style) style = davud_band::styles::find(*text);
    if (!style) return std::unexpected(bad("band.setup", "unknown style `" + *text + "`"));
    // Naming the style already in use is not a change and leaves a hand-set swing alone. A new
    // style brings its own swing unless the call also gives one.
    if (style->id != engine.session().band.style) {
      auto& band = engine.session_mut().band;
      band.style = std::string(style->id);
      if (!shared::finite(params, "swing")) band.swing = style->swing;
      changed = true;
    }
  }
  if (auto text = shared::text(params, "key")) {
    auto key = davud_band::Key::parse(*text);
    if (!key) return std::unexpected(bad("band.setup", "`" + *text + "` is not a key"));
    engine.session_mut().band.key = davud_band::Key::name(*key);
    changed = true;
  }
  if (auto text = shared::text(params, "chords")) {
    std::string trimmed(more_util::trim_text(*text));
    if (auto kept = chords_kept("band.setup", trimmed); !kept) return std::unexpected(kept.error());
    // The chords are read against the session's key, which is why a key in the same call has been
    // stored already. Empty text skips this test and clears the chords.
    if (!trimmed.empty() && !davud_band::theory::progression(trimmed, engine_band::key_of(engine.session())))
      return std::unexpected(bad("band.setup", "`" + *text + "` has a chord the band cannot read"));
    engine.session_mut().band.chords = trimmed;
    changed = true;
  }
  // Runs after `chords`, so when both are given the chords are cleared again. The seed moves on by
  // one wrapping multiply-and-add step.
  if (shared::flag(params, "new_chords") == true) {
    auto& band = engine.session_mut().band;
    band.chords.clear();
    band.seed = band.seed * 0x27BB2EE687B0B0FDULL + 0xB504F32DULL;
    changed = true;
  }
  if (auto v = shared::finite(params, "swing")) {
    engine.session_mut().band.swing = std::clamp(static_cast<float>(*v), 50.0F, 75.0F);
    changed = true;
  }
  if (auto v = shared::finite(params, "human")) {
    engine.session_mut().band.human = std::clamp(static_cast<float>(*v), 0.0F, 1.0F);
    changed = true;
  }
  if (auto v = shared::finite(params, "energy")) {
    engine.session_mut().band.energy = std::clamp(static_cast<float>(*v), 0.0F, 1.0F);
    changed = true;
  }
  if (auto v = shared::count(params, "bars")) {
    // Clamped while still 64 bits wide: 4294967297 becomes 512, whereas narrowing first would turn
    // it into 1.
    engine.session_mut().band.bars = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*v, 1, 512));
    changed = true;
  }
  if (auto v = shared::count(params, "start_bar")) {
    engine.session_mut().band.start_bar = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*v, 1, 9999));
    changed = true;
  }
  if (auto v = shared::finite(params, "bpm")) {
    auto& session = engine.session_mut();
    // The tempo change is placed at the band's start bar, including one set just above, and a tick
    // below 1 is taken as 0.
    std::int64_t tick = session.tempo.bar_start_tick(session.band.start_bar);
    if (tick < 1) tick = 0;
    // Kept as a copy because keep_clips_on_ticks compares the clips' old tempo map with the new
    // one.
    const auto before = session.tempo;
    if (auto done = session.tempo.set_tempo(tick, std::clamp(*v, 20.0, 400.0)); !done)
      return std::unexpected(bad("band.setup", done.error().message()));
    event::keep_clips_on_ticks(session, before);
    changed = true;
  }
  recompute_progression(engine);
  nlohmann::ordered_json out;
  out["changed"] = changed;
  // An absent `play` counts as yes; only an explicit false holds the band back.
  if (changed && shared::flag(params, "play") != false && !engine.session().band.musicians.empty()) {
    auto played = engine_band::play(engine, {}, std::nullopt, false, false);
    if (!played) return std::unexpected(played.error());
    out["played"] = shared::names(played->played);
    out["kept"] = shared::names(played->kept);
  }
  return out;
}

}  // namespace davud_engine::cmd::band
