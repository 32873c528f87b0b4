// The band's musicians: adding one on an instrument track of its own, the
// band's sound catalogue and default sounds, and changing a musician's
// sound or instrument.

#include <algorithm>
#include <bit>

#include "davud/band/helpers.h"
#include "davud/dsp/registry.h"
#include "davud/engine/band/band.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::band {
namespace {

using davud_band::Role;

// The band's built-in sounds, made on the first call and kept for the life of the program, so
// pointers and spans into them stay valid. Each role needs at least one entry, as sound_insert
// takes the first one when an id is unknown; the order within a role therefore matters.
const std::vector<SoundPreset>& table() {
  // Each entry holds id, display name, plugin, parameter changes and role. Only values that differ
  // from the plugin's defaults need listing, so an empty list plays the plugin as it comes. Ids
  // have to be unique within a role only, because lookups compare both.
  static const std::vector<SoundPreset> presets = {
      {"studio", "Studio Kit", "drum_synth", {}, Role::Drums},
      {"tight", "Tight Kit", "drum_synth",
       {{"kick_decay", 300}, {"snare_decay", 150}, {"hat_decay", 50}, {"tom_decay", 320}, {"cymbal_decay", 1400}},
       Role::Drums},
      {"electronic", "Electronic Kit", "drum_synth",
       {{"kick_tune", -3}, {"kick_decay", 900}, {"snare_snappy", 85}, {"snare_decay", 180}, {"hat_decay", 45}},
       Role::Drums},
      {"percussion", "Orchestral Percussion", "drum_synth",
       {{"tom_tune", -7}, {"tom_decay", 1700}, {"cymbal_decay", 5500}, {"kick_decay", 1400}, {"level", -8}},
       Role::Drums},
      {"electric", "Electric Bass", "subtractive_synth",
       {{"osc1_wave", 0}, {"osc2_wave", 2}, {"osc2_semitones", -12}, {"osc2_detune", 0}, {"osc_mix", 40},
        {"cutoff", 520}, {"resonance", 18}, {"filter_env_amount", 40}, {"amp_attack", 2}, {"amp_decay", 600},
        {"amp_sustain", 75}, {"amp_release", 90}, {"filter_attack", 1}, {"filter_decay", 220},
        {"filter_sustain", 25}, {"filter_release", 120}, {"velocity", 75}, {"level", -4}},
       Role::Bass},
      {"picked", "Picked Bass", "subtractive_synth",
       {{"osc1_wave", 0}, {"osc2_wave", 1}, {"osc2_semitones", -12}, {"osc2_detune", 3}, {"osc_mix", 35},
        {"cutoff", 900}, {"resonance", 22}, {"filter_env_amount", 55}, {"amp_attack", 1}, {"amp_decay", 450},
        {"amp_sustain", 60}, {"amp_release", 70}, {"filter_decay", 140}, {"filter_sustain", 20}, {"velocity", 80},
        {"level", -5}},
       Role::Bass},
      {"upright", "Upright Bass", "subtractive_synth",
       {{"osc1_wave", 3}, {"osc2_wave", 2}, {"osc2_semitones", -12}, {"osc2_detune", 0}, {"osc_mix", 45},
        {"cutoff", 420}, {"resonance", 10}, {"filter_env_amount", 35}, {"amp_attack", 4}, {"amp_decay", 900},
        {"amp_sustain", 20}, {"amp_release", 200}, {"filter_decay", 260}, {"filter_sustain", 10}, {"velocity", 80},
        {"level", -3}},
       Role::Bass},
      {"synth", "Synth Bass", "subtractive_synth",
       {{"osc1_wave", 1}, {"osc2_wave", 0}, {"osc2_semitones", -12}, {"osc_mix", 45}, {"cutoff", 700},
        {"resonance", 30}, {"filter_env_amount", 45}, {"filter_decay", 180}, {"filter_sustain", 15},
        {"amp_release", 70}, {"level", -6}},
       Role::Bass},
      {"sub", "808 Sub", "subtractive_synth",
       {{"osc1_wave", 2}, {"osc2_wave", 2}, {"osc_mix", 0}, {"cutoff", 380}, {"amp_decay", 1800},
        {"amp_sustain", 35}, {"amp_release", 260}, {"glide", 35}, {"level", -3}},
       Role::Bass},
      {"piano", "Grand Piano", "deruro", {}, Role::Keys},
      {"epiano", "Electric Piano", "deruro", {{"tone", 34}, {"release", 420}}, Role::Keys},
      {"organ", "Organ", "subtractive_synth",
       {{"osc1_wave", 2}, {"osc2_wave", 1}, {"osc2_semitones", 12}, {"osc2_detune", 2}, {"osc_mix", 35},
        {"cutoff", 3500}, {"resonance", 5}, {"filter_env_amount", 0}, {"amp_attack", 3}, {"amp_sustain", 100},
        {"amp_release", 80}, {"velocity", 20}, {"level", -14}},
       Role::Keys},
      {"synth_keys", "Synth Keys", "subtractive_synth",
       {{"osc1_wave", 0}, {"osc2_wave", 0}, {"osc2_detune", 12}, {"osc_mix", 50}, {"cutoff", 1800},
        {"resonance", 10}, {"filter_env_amount", 15}, {"amp_attack", 4}, {"amp_decay", 800}, {"amp_sustain", 80},
        {"amp_release", 250}, {"velocity", 40}, {"level", -12}},
       Role::Keys},
      {"pad", "Pad", "subtractive_synth",
       {{"osc1_wave", 0}, {"osc2_wave", 0}, {"osc2_detune", 12}, {"osc_mix", 50}, {"cutoff", 1800},
        {"resonance", 10}, {"filter_env_amount", 15}, {"amp_attack", 350}, {"amp_decay", 800}, {"amp_sustain", 80},
        {"amp_release", 1400}, {"velocity", 40}, {"level", -12}},
       Role::Keys},
      {"clean", "Clean Guitar", "subtractive_synth",
       {{"osc1_wave", 0}, {"osc2_wave", 1}, {"osc2_detune", 6}, {"osc_mix", 30}, {"cutoff", 1700},
        {"resonance", 12}, {"filter_env_amount", 35}, {"amp_attack", 1}, {"amp_decay", 900}, {"amp_sustain", 25},
        {"amp_release", 260}, {"filter_decay", 300}, {"filter_sustain", 20}, {"velocity", 70}, {"level", -12}},
       Role::Guitar},
      {"acoustic", "Acoustic Guitar", "subtractive_synth",
       {{"osc1_wave", 3}, {"osc2_wave", 0}, {"osc2_detune", 4}, {"osc_mix", 40}, {"cutoff", 2600},
        {"resonance", 8}, {"filter_env_amount", 30}, {"amp_attack", 1}, {"amp_decay", 1400}, {"amp_sustain", 10},
        {"amp_release", 300}, {"filter_decay", 400}, {"filter_sustain", 15}, {"velocity", 75}, {"level", -12}},
       Role::Guitar},
      {"muted", "Muted Guitar", "subtractive_synth",
       {{"osc1_wave", 0}, {"osc2_wave", 1}, {"osc_mix", 30}, {"cutoff", 1100}, {"resonance", 15},
        {"filter_env_amount", 40}, {"amp_attack", 1}, {"amp_decay", 160}, {"amp_sustain", 0}, {"amp_release", 60},
        {"filter_decay", 90}, {"velocity", 80}, {"level", -10}},
       Role::Guitar},
      {"distorted", "Distorted Guitar", "subtractive_synth",
       {{"osc1_wave", 1}, {"osc2_wave", 0}, {"osc2_detune", 12}, {"osc_mix", 50}, {"cutoff", 3200},
        {"resonance", 30}, {"filter_env_amount", 10}, {"amp_attack", 2}, {"amp_decay", 600}, {"amp_sustain", 85},
        {"amp_release", 150}, {"velocity", 50}, {"level", -16}},
       Role::Guitar},
      {"ensemble", "String Ensemble", "subtractive_synth",
       {{"osc1_wave", 0}, {"osc2_wave", 0}, {"osc2_detune", 14}, {"osc_mix", 50}, {"cutoff", 2400},
        {"resonance", 6}, {"filter_env_amount", 10}, {"amp_attack", 220}, {"amp_decay", 900}, {"amp_sustain", 90},
        {"amp_release", 900}, {"velocity", 50}, {"level", -14}},
       Role::Strings},
      {"chamber", "Chamber Strings", "subtractive_synth",
       {{"osc1_wave", 0}, {"osc2_wave", 3}, {"osc2_detune", 8}, {"osc_mix", 40}, {"cutoff", 3200},
        {"resonance", 4}, {"filter_env_amount", 12}, {"amp_attack", 120}, {"amp_decay", 700}, {"amp_sustain", 85},
        {"amp_release", 600}, {"velocity", 60}, {"level", -14}},
       Role::Strings},
      {"pizz", "Pizzicato Strings", "subtractive_synth",
       {{"osc1_wave", 3}, {"osc2_wave", 0}, {"osc2_detune", 6}, {"osc_mix", 30}, {"cutoff", 1800},
        {"resonance", 8}, {"filter_env_amount", 40}, {"amp_attack", 1}, {"amp_decay", 260}, {"amp_sustain", 0},
        {"amp_release", 180}, {"filter_decay", 120}, {"velocity", 80}, {"level", -10}},
       Role::Strings},
  };
  return presets;
}

// Compares whole strings, with case, so Jazz does not match jazz.
bool one_of(std::string_view text, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

// A view of the table itself, not a copy.
std::span<const SoundPreset> sounds() { return table(); }

// Finds a sound by role and id together: electric is found for the bass but gives null for the
// keys. Null is how add and set_sound recognise an unknown sound.
const SoundPreset* sound(Role role, std::string_view id) {
  for (const SoundPreset& p : table())
    if (p.role == role && p.id == id) return &p;
  return nullptr;
}

// Keeps the order of the table, which catalog passes on and from which sound_insert takes its
// fallback.
std::vector<const SoundPreset*> sounds_for(Role role) {
  std::vector<const SoundPreset*> out;
  for (const SoundPreset& p : table())
    if (p.role == role) out.push_back(&p);
  return out;
}

// The role's number is the index, so the names must stay in the order of the enum, and a new role
// needs a name here before it is used.
std::string_view role_name(Role role) {
  static constexpr std::array<std::string_view, 5> kNames = {"Drums", "Bass", "Keys", "Guitar", "Strings"};
  return kNames[static_cast<std::size_t>(role)];
}

// A musician whose stored role is not recognised is treated as a keys player, so callers always
// get a usable role.
Role role_of(const Musician& musician) { return davud_band::role_from_id(musician.role).value_or(Role::Keys); }

// Picks the sound a new musician gets when none is asked for. The style decides, and for guitar
// and strings the way of playing as well. Each id returned has to be in the table under the same
// role; otherwise sound_insert would quietly use the role's first sound.
std::string_view default_sound(Role role, const davud_band::styles::Style& style, std::string_view playing) {
  const std::string_view id = style.id;
  switch (role) {
    case Role::Drums:
      if (one_of(id, {"trap", "lofi", "house", "hiphop", "eighties", "reggaeton", "afrobeats", "electronic"}))
        return "electronic";
      if (one_of(id, {"jazz", "funk", "bossa"})) return "tight";
      if (id == "orchestral") return "percussion";
      return "studio";
    case Role::Bass:
      // Tested before the synth_bass flag, so trap gets its sub bass even if the style sets that
      // flag.
      if (id == "trap") return "sub";
      // The flag goes before the lists below: a style named there still gets the synth bass when
      // it is set.
      if (style.synth_bass) return "synth";
      if (one_of(id, {"jazz", "blues", "bossa", "latin", "orchestral"})) return "upright";
      if (one_of(id, {"rock", "metal", "country"})) return "picked";
      return "electric";
    case Role::Keys: {
      static constexpr std::array<std::string_view, 5> kKeys = {"piano", "epiano", "organ", "pad", "synth_keys"};
      // The style's number is capped at the last entry, so 1 gives epiano and 7 gives synth_keys
      // instead of reading past the array.
      return kKeys[std::min<std::size_t>(style.keys_sound, 4)];
    }
    case Role::Guitar:
      // The way of playing comes first, so a muted part in a metal style gets the muted guitar and
      // not the distorted one.
      if (playing == "muted" || playing == "funk") return "muted";
      // Power playing asks for distortion in any style, even in those that would get the acoustic
      // guitar below.
      if (id == "metal" || id == "rock" || playing == "power") return "distorted";
      if (one_of(id, {"bossa", "latin", "samba", "ballad", "country", "reggaeton", "orchestral"})) return "acoustic";
      return "clean";
    case Role::Strings:
      // Plucked playing overrides the style, as the two other sounds are made for bowed notes with
      // slow attacks.
      if (playing == "pizzicato") return "pizz";
      if (id == "cinematic" || id == "orchestral") return "chamber";
      return "ensemble";
  }
  // Reached only by a role value outside the enum.
  return "studio";
}

// Builds the insert that plays a sound, ready to be put on a track as its instrument. It depends
// on the role and id alone, so the same sound gives the same settings for every musician.
davud_model::mixer::Insert sound_insert(Role role, std::string_view id) {
  const SoundPreset* preset = sound(role, id);
  // The first sound of the role stands in for an unknown id. This relies on the role having one,
  // since front on an empty list is undefined.
  if (!preset) preset = sounds_for(role).front();
  auto insert = davud_model::mixer::Insert::create(std::string(preset->plugin));
  // For a plugin that the registry does not know, no parameter is set here and the insert stays as
  // it was created.
  if (const davud_dsp::PluginInfo* info = davud_dsp::plugin_info(preset->plugin)) {
    // All defaults are written before the preset's changes, so those changes win. The other way
    // round, the defaults would overwrite the preset.
    for (const auto& param : info->params) insert.params[param.id] = param.default_value;
    // A parameter that the plugin does not have is skipped, and each value is brought into the
    // parameter's own range, so a preset can't store a setting beyond it.
    for (const auto& [param_id, value] : preset->params)
      if (const davud_dsp::ParamInfo* param = info->param(param_id)) insert.params[param->id] = param->clamp(value);
  }
  return insert;
}

// Adds a musician with an instrument track of its own, lets it play its first part and returns its
// id. The order matters: the name, playing and sound are settled first, then the track is made
// because the musician stores its id, and only a musician already in the band can be handed to
// play_one.
std::expected<std::uint64_t, EngineError> add(Engine& engine, Role role, const AddRequest& request) {
  // Checked before anything is changed, so a full band leaves the session as it was.
  if (engine.session().band.musicians.size() >= davud_model::band::kMaxMusicians) {
    return std::unexpected(cmd::bad("band", "the band is full: it plays with at most " +
                                                std::to_string(davud_model::band::kMaxMusicians) + " musicians"));
  }
  Session& session = engine.session_mut();
  auto& band = session.band;
  // A style the band library does not know is replaced by the fallback style, so choosing the
  // default sound always has a style to go by.
  const auto* found_style = davud_band::styles::style(band.style);
  const davud_band::styles::Style& style = found_style ? *found_style : davud_band::styles::fallback();
  const std::string_view role_id = davud_band::role_id(role);
  // Counts the musicians already in this role to number the new name: the first is Bass, the next
  // is Bass 2.
  const auto same_role = static_cast<std::size_t>(
      std::count_if(band.musicians.begin(), band.musicians.end(), [&](const Musician& m) { return m.role == role_id; }));
  std::string name(role_name(role));
  // Not " " + string: GCC 12 warns falsely (-Wrestrict) there.
  if (same_role > 0) name.append(" ").append(std::to_string(same_role + 1));
  // Without a request the playing is style. The id found by the lookup is stored, not the text
  // that was asked for.
  const std::string playing(davud_band::playing(role, request.playing.value_or("style")).id);

  std::string sound_id;
  std::optional<davud_model::mixer::Insert> instrument;
  // A named instrument comes before a sound, and a known sound before the style's default. An
  // instrument leaves sound_id empty, which tells that no catalogue sound is in use. An unknown
  // sound is no error here but falls through to the default, whereas set_sound refuses it.
  if (request.instrument && !request.instrument->empty()) {
    instrument = davud_model::mixer::Insert::create(*request.instrument);
  } else if (request.sound && sound(role, *request.sound)) {
    sound_id = std::string(sound(role, *request.sound)->id);
  } else {
    sound_id = std::string(default_sound(role, style, playing));
  }
  auto track_id = session.try_add_track(davud_model::track::TrackKind::Instrument,
                                        davud_model::mixer::ChannelFormat::stereo(), name);
  // Leaves before the id counter or the list of musicians is touched, so a failed track uses up no
  // id.
  if (!track_id) return std::unexpected(cmd::bad("band", "the musician was not added"));
  if (auto index = session.track_index(*track_id))
    session.tracks.mut(*index).instrument = instrument ? *instrument : sound_insert(role, sound_id);

  // The counter holds the id given last, so it is raised before use: from 0, the first musician
  // gets id 1.
  band.next_id += 1;
  Musician musician;
  musician.id = band.next_id;
  musician.role = std::string(role_id);
  musician.name = name;
  musician.sound = sound_id;
  musician.playing = playing;
  musician.track = *track_id;
  // A seed of 0 counts as not given, so a musician never ends up with 0.
  if (request.seed && *request.seed != 0) {
    musician.seed = *request.seed;
  } else {
    // Mixes the id with the band's seed, so musicians of one band differ while the same band seed
    // and id always give the same result. The last bit is forced on to rule out 0: with band seed
    // 0 and id 2, 5308871538 becomes 5308871539.
    musician.seed = ((musician.id * 2654435769ULL) ^ std::rotl(band.seed, 17)) | 1ULL;
  }
  // The list starts empty and is filled by change_playing for the step from style to the chosen
  // playing, so a new musician's touches agree with the way it plays.
  std::vector<std::string> words;
  davud_band::change_playing(words, role, "style", playing);
  musician.touches = std::move(words);
  musician.complexity = role == Role::Drums ? 0.5F : 0.45F;
  band.musicians.push_back(musician);
  // Only an empty progression is filled in from the session, so adding a musician never replaces
  // one that is already there.
  if (band.progression.empty()) band.progression = progression_text(session);
  const std::uint64_t id = musician.id;
  // play_one needs the musician stored in the band, not the local copy that was pushed, so it is
  // looked up again by id.
  const Musician* added = find_musician(engine.session().band, id);
  if (!added) return std::unexpected(cmd::bad("band", "the musician was not added"));
  if (auto played = play_one(engine, *added, std::nullopt, false); !played) return std::unexpected(played.error());
  return id;
}

// Gives a musician another sound from its role's catalogue. The track's whole instrument is
// replaced, so parameter changes made to the old one are lost. An unknown musician or sound is
// refused before either the track or the musician is changed.
std::expected<void, EngineError> set_sound(Engine& engine, std::uint64_t id, std::string_view sound_text) {
  Session& session = engine.session_mut();
  Musician* musician = musician_mut(session.band, id);
  if (!musician) return std::unexpected(cmd::bad("band", "no musician " + std::to_string(id)));
  const Role role = role_of(*musician);
  // Searched within the musician's role only, so a bass cannot be given a drum kit.
  const SoundPreset* preset = sound(role, sound_text);
  // Not "`" + string: GCC 12 warns falsely (-Wrestrict) there.
  if (!preset)
    return std::unexpected(cmd::bad("band", std::string("`").append(sound_text) + "` is not a " +
                                                std::string(davud_band::role_id(role)) + " sound"));
  // If the musician's track no longer exists, only the name of the sound is updated.
  if (auto index = session.track_index(musician->track))
    session.tracks.mut(*index).instrument = sound_insert(role, preset->id);
  musician = musician_mut(session.band, id);
  musician->sound = std::string(preset->id);
  return {};
}

// Puts a plugin of the caller's choice on the musician's track, created by its id and without any
// preset values. The name is not checked against the registry here.
std::expected<void, EngineError> set_instrument(Engine& engine, std::uint64_t id, std::string_view instrument) {
  Session& session = engine.session_mut();
  Musician* musician = musician_mut(session.band, id);
  if (!musician) return std::unexpected(cmd::bad("band", "no musician " + std::to_string(id)));
  // True for an empty string as well, since all_of holds when there is nothing to test. Spaces
  // around a name are not trimmed, so they reach the plugin id.
  const bool blank = std::all_of(instrument.begin(), instrument.end(),
                                 [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
  if (blank) return std::unexpected(cmd::bad("band", "`instrument` is empty"));
  if (auto index = session.track_index(musician->track))
    session.tracks.mut(*index).instrument = davud_model::mixer::Insert::create(std::string(instrument));
  musician = musician_mut(session.band, id);
  // An empty sound marks an instrument from outside the catalogue, the same state that add leaves
  // when it is given an instrument.
  musician->sound.clear();
  return {};
}

// Lists, for each role, its id, name, sounds and ways of playing as JSON. The ordered type keeps
// the keys in the order they are set, and the sounds come in table order, so the fallback sound of
// each role is listed first.
nlohmann::ordered_json catalog() {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  // Roles are made from the numbers 0 up to the role count, so the enum must run without gaps.
  for (std::size_t r = 0; r < davud_band::kRoleCount; ++r) {
    const Role role = static_cast<Role>(r);
    nlohmann::ordered_json entry;
    entry["role"] = davud_band::role_id(role);
    entry["name"] = role_name(role);
    entry["sounds"] = nlohmann::ordered_json::array();
    // Braces holding only pairs that start with a string become a JSON object, so each sound is an
    // object with id and name and not a nested array.
    for (const SoundPreset* p : sounds_for(role)) entry["sounds"].push_back({{"id", p->id}, {"name", p->name}});
    entry["playing"] = nlohmann::ordered_json::array();
    for (const auto& way : davud_band::playing_of(role)) entry["playing"].push_back({{"id", way.id}, {"name", way.label}});
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace davud_engine::band
