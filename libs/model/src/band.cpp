/*
 * Brings a band's settings into their allowed ranges and maps the band's records to and from JSON.
 * Sanitizing works in place: it cuts long texts and lists, clamps numbers, replaces values that
 * are not finite, and passes each remaining musician to a helper. The JSON mappings name each
 * field once for both directions, and the codecs at the end are thin entry points to them. The
 * mappings check no ranges, so values that come from JSON need a call to sanitize before code
 * relies on its limits.
 */
#include "davud/model/band.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "davud/json/mapping.h"
#include "davud/model/text.h"
#include "json_support.h"

namespace davud_model::band {
namespace {

constexpr std::size_t kMaxFollowingKey = 32;
constexpr std::size_t kMaxFollowingChords = 8192;
constexpr std::size_t kMaxHeardBars = 512;
constexpr std::size_t kMaxTouches = 48;
constexpr std::size_t kMaxTouchBytes = 24;
constexpr std::size_t kMaxMusicianName = 64;

float repaired(float value, float fallback, float low, float high) {
  return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

// Cuts UTF-8 text to at most max bytes without splitting a character.
void truncate_bytes(std::string& text, std::size_t max) {
  if (text.size() <= max) return;
  // text[cut] is the first byte to be dropped; while it is a continuation byte, the cut lies
  // inside a character and moves back. With max 24 and a two-byte character at bytes 23 and 24,
  // the text ends after 23 bytes. The early return above keeps this index inside the string.
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
}

// The three fallbacks equal those in the musician's JSON mapping, so a level that is not finite
// becomes the same value on either path; change them together.
void sanitize_musician(Musician& m) {
  m.complexity = repaired(m.complexity, 0.5F, 0.0F, 1.0F);
  m.feel = repaired(m.feel, 0.0F, -1.0F, 1.0F);
  m.energy = repaired(m.energy, 0.0F, -0.5F, 0.5F);
  // Extra entries fall off the end, and the count is cut first so the loop below only visits
  // touches that stay.
  if (m.touches.size() > kMaxTouches) m.touches.resize(kMaxTouches);
  for (std::string& touch : m.touches) truncate_bytes(touch, kMaxTouchBytes);
  if (m.locked.size() > kMaxRanges) m.locked.resize(kMaxRanges);
  if (m.rests.size() > kMaxRanges) m.rests.resize(kMaxRanges);
  session::truncate_chars(m.name, kMaxMusicianName);
}

}  // namespace

// Compares with a default-constructed band, so the defaults live in one place. The comparison is
// exact, and a setting changed and then put back counts as unused again. A field added to Band has
// to be added here as well, or changes to it go unnoticed.
bool Band::is_unused() const {
  if (!musicians.empty()) return false;
  Band fresh;
  return style == fresh.style && key == fresh.key && chords == fresh.chords && progression == fresh.progression &&
         start_bar == fresh.start_bar && bars == fresh.bars && swing == fresh.swing && human == fresh.human &&
         energy == fresh.energy && seed == fresh.seed && next_id == fresh.next_id && following == fresh.following;
}

void Band::sanitize() {
  for (std::string* text : {&style, &key, &chords, &progression}) session::truncate_chars(*text, kMaxSongText);
  // An overlong key is dropped whole, unlike the chords below, which are shortened.
  if (session::count_chars(following.key) > kMaxFollowingKey) following.key.clear();
  session::truncate_chars(following.chords, kMaxFollowingChords);
  if (following.energy.size() > kMaxHeardBars) following.energy.resize(kMaxHeardBars);
  for (float& e : following.energy) e = repaired(e, 0.5F, 0.0F, 1.0F);
  following.bars = std::min<std::uint32_t>(following.bars, kMaxHeardBars);
  // Must follow the cap on bars, so that sure <= bars <= 512 holds afterwards: 600 bars with 550
  // sure become 512 and 512, while the other order would leave sure at 550.
  following.sure = std::min(following.sure, following.bars);
  // bpm is a double, and passing it through repaired would narrow it to float.
  following.bpm = std::isfinite(following.bpm) ? std::clamp(following.bpm, 0.0, 400.0) : 0.0;
  // Bars count from one here, so a stored 0 becomes 1.
  start_bar = std::clamp<std::uint32_t>(start_bar, 1, 9999);
  bars = std::clamp<std::uint32_t>(bars, 1, 512);
  swing = repaired(swing, 50.0F, 50.0F, 75.0F);
  human = repaired(human, 0.35F, 0.0F, 1.0F);
  energy = repaired(energy, 0.5F, 0.0F, 1.0F);
  // Surplus musicians go before the loop, so no work is spent on them.
  if (musicians.size() > kMaxMusicians) musicians.resize(kMaxMusicians);
  for (Musician& m : musicians) sanitize_musician(m);
}

}  // namespace davud_model::band

namespace davud_json {

using davud_model::band::Band;
using davud_model::band::BarRange;
using davud_model::band::Following;
using davud_model::band::Musician;
using davud_model::detail::finite_or;

namespace {

using Ranges = davud_model::detail::PairList<std::uint32_t, std::uint32_t>;

// Energy by bar; one JSON cannot hold is written as the middle.
struct BarEnergy {
  // Replacing a bad level instead of skipping it keeps the array's length, so later levels stay at
  // their own bars. Band::sanitize uses the same 0.5.
  static void write(Writer& out, const std::vector<float>& energy) {
    out.begin_array();
    for (float e : energy) out.number(finite_or(e, 0.5F));
    out.end_array();
  }
  // Levels are taken as they come; clamping to 0..1 and the limit on their number are left to
  // Band::sanitize.
  static Result<std::vector<float>> read(Reader& in) { return read_json<std::vector<float>>(in); }
};

}  // namespace

// Every field of the band's records may be left out; a level JSON cannot
// hold is written as the record's default.
template <>
struct Mapping<Musician> {
  static constexpr std::string_view expecting = "struct Musician";
  // Both parameters are deduced, so one field list can serve a const record being written and a
  // mutable one being filled. The strings are the stored keys: renaming one makes existing data
  // lose that field without an error, because the fields are optional.
  static void map(auto& io, auto& musician) {
    io.optional("id", musician.id);
    io.optional("role", musician.role);
    io.optional("name", musician.name);
    io.optional("sound", musician.sound);
    io.optional("playing", musician.playing);
    io.optional("track", musician.track);
    io.optional("clip", musician.clip);
    io.optional("complexity", musician.complexity, fallback(0.5F));
    io.optional("feel", musician.feel, fallback(0.0F));
    io.optional("energy", musician.energy, fallback(0.0F));
    io.optional("touches", musician.touches);
    io.optional("seed", musician.seed);
    io.optional("takes", musician.takes);
    io.optional("locked", musician.locked, as<Ranges>);
    io.optional("rests", musician.rests, as<Ranges>);
    io.optional("made", musician.made);
  }
};

template <>
struct Mapping<Following> {
  static constexpr std::string_view expecting = "struct Following";
  static void map(auto& io, auto& following) {
    io.optional("on", following.on);
    io.optional("reference", following.reference);
    io.optional("dynamics", following.dynamics);
    io.optional("tempo", following.tempo);
    io.optional("key", following.key);
    io.optional("chords", following.chords);
    io.optional("energy", following.energy, as<BarEnergy>);
    io.optional("bars", following.bars);
    io.optional("sure", following.sure);
    io.optional("bpm", following.bpm, fallback(0.0));
    io.optional("own", following.own);
  }
};

template <>
struct Mapping<Band> {
  static constexpr std::string_view expecting = "struct Band";
  static void map(auto& io, auto& band) {
    io.optional("style", band.style);
    io.optional("key", band.key);
    io.optional("chords", band.chords);
    io.optional("progression", band.progression);
    io.optional("start_bar", band.start_bar);
    io.optional("bars", band.bars);
    // These three fallbacks repeat the ones in Band::sanitize and have to change with them.
    io.optional("swing", band.swing, fallback(50.0F));
    io.optional("human", band.human, fallback(0.35F));
    io.optional("energy", band.energy, fallback(0.5F));
    io.optional("musicians", band.musicians);
    io.optional("seed", band.seed);
    io.optional("next_id", band.next_id);
    io.optional("following", band.following);
  }
};

// The codec bodies stand after the mappings because a specialization must be declared before the
// first use that would instantiate it.
void Codec<Musician>::write(Writer& out, const Musician& musician) { write_mapped(out, musician); }

Result<Musician> Codec<Musician>::read(Reader& in) { return read_mapped<Musician>(in); }

void Codec<Following>::write(Writer& out, const Following& following) { write_mapped(out, following); }

Result<Following> Codec<Following>::read(Reader& in) { return read_mapped<Following>(in); }

void Codec<Band>::write(Writer& out, const Band& band) { write_mapped(out, band); }

Result<Band> Codec<Band>::read(Reader& in) { return read_mapped<Band>(in); }

}  // namespace davud_json
