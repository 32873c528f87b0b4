// The band's whole state as one JSON value: the song, what listening heard,
// the tracks to follow, the musicians with their parts, and the catalogues.

#include <algorithm>
#include <cmath>

#include "davud/engine/band/band.h"
#include "davud/engine/band/listen.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::band {
namespace {

using nlohmann::json;

// 32-bit floats are widened before they enter the view; not finite is null.
json number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// Gives pairs of first and last bar, such as [[1,4],[9,12]], and an empty array rather than null
// for an empty list.
json ranges(const std::vector<davud_model::band::BarRange>& list) {
  json out = json::array();
  for (const auto& [first, last] : list) out.push_back(json::array({first, last}));
  return out;
}

// Describes one chord for the view, with its tones spelled in the given key.
json chord_object(const davud_band::Chord& chord, davud_band::Key key) {
  std::string notes;
  auto tones = davud_band::Chord::pitch_classes(chord);
  // A bass outside the chord is put in front of the tones, so C over D reads "D C E G". A bass
  // that is already a chord tone is not repeated, and the tones keep their order.
  if (chord.bass && std::find(tones.begin(), tones.end(), *chord.bass) == tones.end())
    notes = std::string(davud_band::Key::spell(key, *chord.bass));
  for (auto p : tones) {
    if (!notes.empty()) notes += ' ';
    notes += davud_band::Key::spell(key, p);
  }
  return json{{"name", davud_band::Chord::name(chord, key)},
              {"root", std::string(davud_band::Key::spell(key, chord.root))},
              {"kind", std::string(davud_band::theory::suffix(chord.quality))},
              {"notes", notes}};
}

}  // namespace

// Reads the engine without changing it. Key, progression and song come from the same functions
// that play_one builds on, so the view shows what the band would play now.
json state(const Engine& engine) {
  const Session& session = engine.session();
  const auto& band = session.band;
  // An unknown style id falls back just as in song_of, so the id, name and default sounds reported
  // here belong to the style that is played.
  const auto* found_style = davud_band::styles::style(band.style);
  const davud_band::styles::Style& style = found_style ? *found_style : davud_band::styles::fallback();
  const davud_band::Song song = song_of(session);
  const std::int64_t start = song.start;
  const auto& tempo = session.tempo;
  const std::uint32_t rate = session.sample_rate.hz;

  // The meter in force at the song's start; later changes within the song are not reported here.
  // As in bars_of, the search expects the list in tick order and uses the first event if the song
  // starts before it.
  std::string meter = "4/4";
  if (!tempo.meters.empty()) {
    const auto* chosen = &tempo.meters.front();
    for (const auto& m : tempo.meters)
      if (m.tick <= start) chosen = &m;
    meter = std::to_string(chosen->numerator) + "/" + std::to_string(chosen->denominator);
  }
  // Same search for the tempo, with 120 standing in when the session has no tempo events.
  double bpm = 120.0;
  if (!tempo.tempos.empty()) {
    bpm = tempo.tempos.front().bpm;
    for (const auto& t : tempo.tempos)
      if (t.tick <= start) bpm = t.bpm;
  }
  const davud_band::Key key = key_of(session);
  // The key the band itself is set to. It differs from key while following is in use, because
  // key_of then prefers the heard one.
  const davud_band::Key own = davud_band::Key::parse(band.key).value_or(davud_band::Key{});

  json out;
  out["style"] = std::string(style.id);
  out["style_name"] = std::string(style.name);
  out["key"] = davud_band::Key::name(key);
  out["own_key"] = davud_band::Key::name(own);
  // The text as stored, which may be blank or not parse; progression below describes the chords in
  // effect after the fallbacks of progression_of.
  out["chords"] = band.chords;
  out["progression"] = davud_band::theory::describe(progression_of(session), key);

  const auto& f = band.following;
  const bool in_use = following_in_use(band);
  json following;
  // on is the user's switch and in_use tells whether the heard material takes effect. The two
  // differ when the switch is on but the heard key or chords are still empty.
  following["on"] = f.on;
  following["in_use"] = in_use;
  following["reference"] = f.reference ? json(f.reference->value) : json(nullptr);
  // Null covers both no reference and an id whose track is no longer in the session, so reference
  // can hold an id while reference_name is null.
  const auto* reference_track = f.reference ? session.track(*f.reference) : nullptr;
  following["reference_name"] = reference_track ? json(reference_track->name) : json(nullptr);
  following["dynamics"] = f.dynamics;
  following["tempo"] = f.tempo;
  following["key"] = f.key;
  following["chords"] = f.chords;
  following["bars"] = f.bars;
  following["sure"] = f.sure;
  following["bpm"] = number(f.bpm);
  // Stays an empty array when following is not in use or the chord text does not parse, so a
  // reader of the view can loop over it without a null test.
  json heard = json::array();
  if (in_use) {
    const davud_band::Key heard_key = davud_band::Key::parse(f.key).value_or(davud_band::Key{});
    if (auto bars = davud_band::theory::progression(f.chords, heard_key)) {
      const std::int64_t first = std::max<std::uint32_t>(band.start_bar, 1);
      for (std::size_t n = 0; n < bars->size(); ++n) {
        json entry;
        // index counts from 1 within the heard passage, while bar is the session's bar number.
        // With start_bar 5 the first entry has index 1 and bar 5.
        entry["index"] = n + 1;
        entry["bar"] = first + static_cast<std::int64_t>(n);
        // Goes from bar to tick to samples to seconds, so the time follows tempo and meter changes
        // ahead of that bar.
        const std::int64_t samples = tempo.tick_to_samples(tempo.bar_start_tick(first + static_cast<std::int64_t>(n)), rate);
        entry["seconds"] = number(static_cast<double>(samples) / static_cast<double>(rate));
        json chords = json::array();
        // The position inside the bar is left out; a bar with two chords lists them in the order
        // the progression holds them.
        for (const auto& [at, chord] : (*bars)[n]) chords.push_back(chord_object(chord, heard_key));
        entry["chords"] = std::move(chords);
        // The own and energy lists may be shorter than the parsed chords. A bar past their end
        // counts as recognised, with energy 0.
        entry["own"] = n < f.own.size() ? static_cast<bool>(f.own[n]) : true;
        entry["energy"] = n < f.energy.size() ? number(static_cast<double>(f.energy[n])) : json(0);
        heard.push_back(std::move(entry));
      }
    }
  }
  following["heard"] = std::move(heard);
  out["following"] = std::move(following);

  json references = json::array();
  for (const auto& [id, name] : band_listen::references(session)) references.push_back(json{{"id", id.value}, {"name", name}});
  out["references"] = std::move(references);
  out["start_bar"] = band.start_bar;
  out["bars"] = band.bars;
  out["swing"] = number(static_cast<double>(band.swing));
  out["human"] = number(static_cast<double>(band.human));
  out["energy"] = number(static_cast<double>(band.energy));
  out["tempo"] = number(bpm);
  out["meter"] = meter;
  // Measured from the song's start, not from the session's: play_one adds song.start to the same
  // value to find the clip's end.
  out["length_ticks"] = song.end();

  json musicians = json::array();
  for (const Musician& m : band.musicians) {
    json entry;
    entry["id"] = m.id;
    entry["role"] = m.role;
    entry["name"] = m.name;
    entry["sound"] = m.sound;
    entry["playing"] = m.playing;
    entry["seed"] = m.seed;
    entry["track"] = m.track.value;
    entry["clip"] = m.clip ? json(m.clip->value) : json(nullptr);
    entry["complexity"] = number(static_cast<double>(m.complexity));
    entry["feel"] = number(static_cast<double>(m.feel));
    entry["energy"] = number(static_cast<double>(m.energy));
    entry["touches"] = m.touches;
    // The raw count. It tells a musician who has not played yet, with 0, from one on the first
    // take, since take_name turns both 0 and 1 into "A".
    entry["takes"] = m.takes;
    entry["locked"] = ranges(m.locked);
    entry["rests"] = ranges(m.rests);
    const auto* track = session.track(m.track);
    // A musician can outlive its track until play next drops it, so the track name and instrument
    // have to allow for null.
    entry["track_name"] = track ? json(track->name) : json(nullptr);
    entry["instrument"] = track && track->instrument ? json(track->instrument->plugin) : json(nullptr);
    // The origin does not matter because just the number of notes is used. A musician without a
    // MIDI clip reports 0 notes.
    auto part = part_of(session, m, 0);
    entry["notes"] = part ? part->size() : 0;
    entry["take"] = take_name(m.takes);
    // Worked out by hashing the clip's current notes on each call, so a change to the notes shows
    // without a flag being kept.
    entry["edited"] = edited(session, m);
    musicians.push_back(std::move(entry));
  }
  out["musicians"] = std::move(musicians);
  // Passing through text gives a value of this file's json type whatever json type catalog()
  // returns.
  out["catalog"] = json::parse(catalog().dump());
  json defaults;
  // Walks the roles by number, so the Role values have to run from 0 to kRoleCount - 1 without
  // gaps.
  for (std::size_t r = 0; r < davud_band::kRoleCount; ++r) {
    const auto role = static_cast<davud_band::Role>(r);
    defaults[std::string(davud_band::role_id(role))] = std::string(default_sound(role, style, "style"));
  }
  out["default_sounds"] = std::move(defaults);
  json styles = json::array();
  for (const auto& s : davud_band::styles::all())
    styles.push_back(json{{"id", std::string(s.id)}, {"name", std::string(s.name)}, {"tempo", s.tempo},
                          {"swing", number(static_cast<double>(s.swing))}});
  out["styles"] = std::move(styles);
  return out;
}

}  // namespace davud_engine::band
