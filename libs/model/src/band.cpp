#include "davud/model/band.h"

#include <algorithm>
#include <array>
#include <cmath>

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
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
}

void sanitize_musician(Musician& m) {
  m.complexity = repaired(m.complexity, 0.5F, 0.0F, 1.0F);
  m.feel = repaired(m.feel, 0.0F, -1.0F, 1.0F);
  m.energy = repaired(m.energy, 0.0F, -0.5F, 0.5F);
  if (m.touches.size() > kMaxTouches) m.touches.resize(kMaxTouches);
  for (std::string& touch : m.touches) truncate_bytes(touch, kMaxTouchBytes);
  if (m.locked.size() > kMaxRanges) m.locked.resize(kMaxRanges);
  if (m.rests.size() > kMaxRanges) m.rests.resize(kMaxRanges);
  session::truncate_chars(m.name, kMaxMusicianName);
}

}  // namespace

bool Band::is_unused() const {
  if (!musicians.empty()) return false;
  Band fresh;
  return style == fresh.style && key == fresh.key && chords == fresh.chords && progression == fresh.progression &&
         start_bar == fresh.start_bar && bars == fresh.bars && swing == fresh.swing && human == fresh.human &&
         energy == fresh.energy && seed == fresh.seed && next_id == fresh.next_id && following == fresh.following;
}

void Band::sanitize() {
  for (std::string* text : {&style, &key, &chords, &progression}) session::truncate_chars(*text, kMaxSongText);
  if (session::count_chars(following.key) > kMaxFollowingKey) following.key.clear();
  session::truncate_chars(following.chords, kMaxFollowingChords);
  if (following.energy.size() > kMaxHeardBars) following.energy.resize(kMaxHeardBars);
  for (float& e : following.energy) e = repaired(e, 0.5F, 0.0F, 1.0F);
  following.bars = std::min<std::uint32_t>(following.bars, kMaxHeardBars);
  following.sure = std::min(following.sure, following.bars);
  following.bpm = std::isfinite(following.bpm) ? std::clamp(following.bpm, 0.0, 400.0) : 0.0;
  start_bar = std::clamp<std::uint32_t>(start_bar, 1, 9999);
  bars = std::clamp<std::uint32_t>(bars, 1, 512);
  swing = repaired(swing, 50.0F, 50.0F, 75.0F);
  human = repaired(human, 0.35F, 0.0F, 1.0F);
  energy = repaired(energy, 0.5F, 0.0F, 1.0F);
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

constexpr std::array<Field, 16> kMusicianFields = {{
    {"id", false}, {"role", false}, {"name", false}, {"sound", false}, {"playing", false},
    {"track", false}, {"clip", false}, {"complexity", false}, {"feel", false}, {"energy", false},
    {"touches", false}, {"seed", false}, {"takes", false}, {"locked", false}, {"rests", false},
    {"made", false},
}};

constexpr std::array<Field, 11> kFollowingFields = {{
    {"on", false}, {"reference", false}, {"dynamics", false}, {"tempo", false}, {"key", false},
    {"chords", false}, {"energy", false}, {"bars", false}, {"sure", false}, {"bpm", false},
    {"own", false},
}};

constexpr std::array<Field, 13> kBandFields = {{
    {"style", false}, {"key", false}, {"chords", false}, {"progression", false},
    {"start_bar", false}, {"bars", false}, {"swing", false}, {"human", false}, {"energy", false},
    {"musicians", false}, {"seed", false}, {"next_id", false}, {"following", false},
}};

Result<void> read_ranges(Reader& in, std::vector<BarRange>& out) {
  auto ranges = davud_model::detail::read_pairs<std::uint32_t, std::uint32_t>(in);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  out = std::move(*ranges);
  return {};
}

}  // namespace

void Codec<Musician>::write(Writer& out, const Musician& m) {
  out.begin_object();
  write_field(out, "id", m.id);
  write_field(out, "role", m.role);
  write_field(out, "name", m.name);
  write_field(out, "sound", m.sound);
  write_field(out, "playing", m.playing);
  write_field(out, "track", m.track);
  write_field(out, "clip", m.clip);
  out.key("complexity");
  out.number(finite_or(m.complexity, 0.5F));
  out.key("feel");
  out.number(finite_or(m.feel, 0.0F));
  out.key("energy");
  out.number(finite_or(m.energy, 0.0F));
  write_field(out, "touches", m.touches);
  write_field(out, "seed", m.seed);
  write_field(out, "takes", m.takes);
  out.key("locked");
  davud_model::detail::write_pairs(out, m.locked);
  out.key("rests");
  davud_model::detail::write_pairs(out, m.rests);
  write_field(out, "made", m.made);
  out.end_object();
}

Result<Musician> Codec<Musician>::read(Reader& in) {
  Musician m;
  auto done = read_record(in, "struct Musician", kMusicianFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, m.id);
      case 1: return read_into(r, m.role);
      case 2: return read_into(r, m.name);
      case 3: return read_into(r, m.sound);
      case 4: return read_into(r, m.playing);
      case 5: return read_into(r, m.track);
      case 6: return read_into(r, m.clip);
      case 7: return read_into(r, m.complexity);
      case 8: return read_into(r, m.feel);
      case 9: return read_into(r, m.energy);
      case 10: return read_into(r, m.touches);
      case 11: return read_into(r, m.seed);
      case 12: return read_into(r, m.takes);
      case 13: return read_ranges(r, m.locked);
      case 14: return read_ranges(r, m.rests);
      default: return read_into(r, m.made);
    }
  }, 0);
  if (!done) return std::unexpected(std::move(done.error()));
  return m;
}

void Codec<Following>::write(Writer& out, const Following& f) {
  out.begin_object();
  write_field(out, "on", f.on);
  write_field(out, "reference", f.reference);
  write_field(out, "dynamics", f.dynamics);
  write_field(out, "tempo", f.tempo);
  write_field(out, "key", f.key);
  write_field(out, "chords", f.chords);
  out.key("energy");
  out.begin_array();
  for (float e : f.energy) out.number(finite_or(e, 0.5F));
  out.end_array();
  write_field(out, "bars", f.bars);
  write_field(out, "sure", f.sure);
  out.key("bpm");
  out.number(finite_or(f.bpm, 0.0));
  write_field(out, "own", f.own);
  out.end_object();
}

Result<Following> Codec<Following>::read(Reader& in) {
  Following f;
  auto done = read_record(in, "struct Following", kFollowingFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, f.on);
      case 1: return read_into(r, f.reference);
      case 2: return read_into(r, f.dynamics);
      case 3: return read_into(r, f.tempo);
      case 4: return read_into(r, f.key);
      case 5: return read_into(r, f.chords);
      case 6: return read_into(r, f.energy);
      case 7: return read_into(r, f.bars);
      case 8: return read_into(r, f.sure);
      case 9: return read_into(r, f.bpm);
      default: {
        auto own = read_json<std::vector<bool>>(r);
        if (!own) return std::unexpected(std::move(own.error()));
        f.own = std::move(*own);
        return {};
      }
    }
  }, 0);
  if (!done) return std::unexpected(std::move(done.error()));
  return f;
}

void Codec<Band>::write(Writer& out, const Band& b) {
  out.begin_object();
  write_field(out, "style", b.style);
  write_field(out, "key", b.key);
  write_field(out, "chords", b.chords);
  write_field(out, "progression", b.progression);
  write_field(out, "start_bar", b.start_bar);
  write_field(out, "bars", b.bars);
  out.key("swing");
  out.number(finite_or(b.swing, 50.0F));
  out.key("human");
  out.number(finite_or(b.human, 0.35F));
  out.key("energy");
  out.number(finite_or(b.energy, 0.5F));
  write_field(out, "musicians", b.musicians);
  write_field(out, "seed", b.seed);
  write_field(out, "next_id", b.next_id);
  write_field(out, "following", b.following);
  out.end_object();
}

Result<Band> Codec<Band>::read(Reader& in) {
  Band b;
  auto done = read_record(in, "struct Band", kBandFields, [&](std::size_t field, Reader& r) -> Result<void> {
    switch (field) {
      case 0: return read_into(r, b.style);
      case 1: return read_into(r, b.key);
      case 2: return read_into(r, b.chords);
      case 3: return read_into(r, b.progression);
      case 4: return read_into(r, b.start_bar);
      case 5: return read_into(r, b.bars);
      case 6: return read_into(r, b.swing);
      case 7: return read_into(r, b.human);
      case 8: return read_into(r, b.energy);
      case 9: return read_into(r, b.musicians);
      case 10: return read_into(r, b.seed);
      case 11: return read_into(r, b.next_id);
      default: return read_into(r, b.following);
    }
  }, 0);
  if (!done) return std::unexpected(std::move(done.error()));
  return b;
}

}  // namespace davud_json
