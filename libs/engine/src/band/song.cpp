// The song a session's band plays: its key, its chords, its bars from the
// tempo map and its energy from the curve, the section markers and what
// listening heard.

#include <algorithm>
#include <array>
#include <cmath>

#include "davud/band/helpers.h"
#include "davud/engine/band/band.h"
#include "davud/model/session.h"
#include "davud/model/text.h"

namespace davud_engine::band {
namespace {

using davud_band::Key;

// Lower case, character by character, for the section words.
std::string lowered(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    } else if (c == 0xC3 && i + 1 < text.size()) {
      // Latin-1 capitals with accents (U+00C0..U+00DE) lower by 0x20.
      auto next = static_cast<unsigned char>(text[i + 1]);
      // 0x97 is the multiplication sign, which sits among the capitals but has no lower case.
      if (next >= 0x80 && next <= 0x9E && next != 0x97) next += 0x20;
      out.push_back(static_cast<char>(c));
      out.push_back(static_cast<char>(next));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Finds a section word anywhere in the name and returns the shift from the band's energy. The
// lists are tried in order and the first hit wins, so "Bridge to verse" gives -0.12. Null means
// the marker names no section, which differs from 0: song_of skips a null marker, while a 0 starts
// a plain section and ends the one before.
std::optional<float> section_offset(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kLift = {"chorus", "refrão", "refrao", "estribillo", "coro",
                                                              "ritornello", "refrain", "hook", "drop", "final"};
  static constexpr std::array<std::string_view, 9> kCalm = {"bridge", "ponte", "puente", "ponticello", "pont",
                                                             "breakdown", "intro", "outro", "ending"};
  static constexpr std::array<std::string_view, 8> kPlain = {"verse", "verso", "estrofe", "strofa",
                                                              "couplet", "strophe", "pre", "pré"};
  std::string text = lowered(name);
  for (std::string_view w : kLift)
    if (text.find(w) != std::string::npos) return 0.22F;
  for (std::string_view w : kCalm)
    if (text.find(w) != std::string::npos) return -0.12F;
  for (std::string_view w : kPlain)
    if (text.find(w) != std::string::npos) return 0.0F;
  return std::nullopt;
}

}  // namespace

Musician* musician_mut(davud_model::band::Band& band, std::uint64_t id) {
  for (Musician& m : band.musicians)
    if (m.id == id) return &m;
  return nullptr;
}

const Musician* find_musician(const davud_model::band::Band& band, std::uint64_t id) {
  for (const Musician& m : band.musicians)
    if (m.id == id) return &m;
  return nullptr;
}

// Both ends of a range are included. The bar is a session bar number, as in play_one, and not an
// index into the song.
bool rests_in(const Musician& musician, std::uint32_t bar) {
  return std::any_of(musician.rests.begin(), musician.rests.end(),
                     [&](const auto& r) { return r.first <= bar && bar <= r.second; });
}

bool is_locked(const Musician& musician, std::uint32_t bar) {
  return std::any_of(musician.locked.begin(), musician.locked.end(),
                     [&](const auto& r) { return r.first <= bar && bar <= r.second; });
}

// Being switched on is not enough: until there is both a key and chord text, the band goes by its
// own settings.
bool following_in_use(const davud_model::band::Band& band) {
  return band.following.on && !band.following.key.empty() && !band.following.chords.empty();
}

// Tries the heard key, then the band's own, then the default Key. A text that does not parse falls
// through to the next step, so callers get a key in every case.
davud_band::Key key_of(const Session& session) {
  const auto& band = session.band;
  if (following_in_use(band))
    if (auto heard = Key::parse(band.following.key)) return *heard;
  if (auto own = Key::parse(band.key)) return *own;
  return Key{};
}

std::string progression_text(const Session& session) {
  std::string text = davud_band::theory::describe(progression_of(session), key_of(session));
  davud_model::session::truncate_chars(text, davud_model::band::kMaxSongText);
  return text;
}

// Tries the heard chords, then the band's own text, then the progression of the style. Chord text
// that does not parse falls through like an absent one, so a half-typed line makes the band play
// the style's chords.
davud_band::theory::Bars progression_of(const Session& session) {
  const auto& band = session.band;
  const Key key = key_of(session);
  if (following_in_use(band))
    if (auto heard = davud_band::theory::progression(band.following.chords, key)) return *heard;
  // True for an empty string as well, so both empty and whitespace-only text lead to the style.
  bool blank = std::all_of(band.chords.begin(), band.chords.end(),
                           [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
  if (!blank)
    if (auto own = davud_band::theory::progression(band.chords, key)) return *own;
  const auto* style = davud_band::styles::style(band.style);
  return davud_band::style_progression(style ? *style : davud_band::styles::fallback(), key, band.seed);
}

// Starts are counted from song_start, while first_bar is a session bar number. Taking the length
// as the distance to the next bar's start makes the bars follow meter changes in the tempo map.
std::vector<davud_band::Bar> bars_of(const Session& session, std::int64_t first_bar, std::int64_t song_start,
                                     std::size_t count) {
  std::vector<davud_band::Bar> bars;
  bars.reserve(count);
  const auto& tempo = session.tempo;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t bar = first_bar + static_cast<std::int64_t>(i);
    const std::int64_t s = tempo.bar_start_tick(bar);
    const std::int64_t e = tempo.bar_start_tick(bar + 1);
    std::uint32_t numerator = 4, denominator = 4;
    if (!tempo.meters.empty()) {
      const davud_time::tempo::MeterEvent* chosen = &tempo.meters.front();
      // Keeps the last event in list order at or before the bar, which relies on meters being
      // sorted by tick. A bar ahead of the first event uses that first event.
      for (const auto& m : tempo.meters)
        if (m.tick <= s) chosen = &m;
      numerator = chosen->numerator == 0 ? 1 : chosen->numerator;
      // Zero is replaced because 3840 is divided by the denominator just below: 4 gives 960 and 8
      // gives 480.
      denominator = chosen->denominator == 0 ? 1 : chosen->denominator;
    }
    bars.push_back({s - song_start, std::max<std::int64_t>(1, e - s),
                    std::max<std::int64_t>(1, 3840 / static_cast<std::int64_t>(denominator)),
                    static_cast<std::int64_t>(numerator)});
  }
  return bars;
}

// Builds the song afresh from the session on each call. The energy is layered in a fixed order:
// the curve, then the sections that overwrite it, then the heard dynamics that shift the result.
davud_band::Song song_of(const Session& session) {
  const auto& band = session.band;
  davud_band::Song song;
  const auto* style = davud_band::styles::style(band.style);
  song.style = style ? style : &davud_band::styles::fallback();
  const std::int64_t first = std::max<std::int64_t>(1, band.start_bar);
  song.start = session.tempo.bar_start_tick(first);
  // At least one bar, so a band with zero bars still gives a song with a valid first bar.
  const std::size_t n = std::max<std::size_t>(1, band.bars);
  song.bars = bars_of(session, first, song.start, n);
  song.phrase = n < 16 ? 4 : 8;
  song.energy = davud_band::energy_curve(n, song.phrase, band.energy);

  struct Section {
    std::size_t bar;
    float offset;
  };
  std::vector<Section> sections;
  const std::uint32_t rate = session.sample_rate.hz;
  for (const auto& marker : session.markers) {
    auto offset = section_offset(marker.name);
    if (!offset) continue;
    // Markers are stored in samples, so they are turned into ticks counted from the song's start
    // to compare with the bars.
    const std::int64_t tick = session.tempo.samples_to_ticks(marker.start, rate) - song.start;
    for (std::size_t i = 0; i < song.bars.size(); ++i) {
      const auto& b = song.bars[i];
      // Snaps a marker to the nearest bar start. With bars of 3840 ticks, the second bar takes
      // ticks 1920 to 5759. A marker more than half a bar before the song, or past the middle of
      // its last bar, matches no bar and is dropped.
      if (b.start - b.length / 2 <= tick && tick < b.start + b.length / 2) {
        sections.push_back({i, *offset});
        break;
      }
    }
  }
  // Stable, so markers on the same bar keep their session order. The earlier one then spans no
  // bars and the later one sets the level.
  std::stable_sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) { return a.bar < b.bar; });
  for (std::size_t s = 0; s < sections.size(); ++s) {
    const std::size_t until = s + 1 < sections.size() ? sections[s + 1].bar : n;
    // A section lasts until the next one or the song's end and is flat: band energy 0.6 in a
    // chorus gives 0.82. Bars before the first section keep the curve.
    for (std::size_t i = sections[s].bar; i < until; ++i)
      song.energy[i] = std::clamp(band.energy + sections[s].offset, 0.0F, 1.0F);
  }

  const auto& heard = band.following.energy;
  if (following_in_use(band) && band.following.dynamics && !heard.empty()) {
    for (std::size_t i = 0; i < n; ++i) {
      // When the song is longer than what was heard, the last heard value holds for the remaining
      // bars; the emptiness test above makes back() valid.
      const float h = std::clamp(i < heard.size() ? heard[i] : heard.back(), 0.0F, 1.0F);
      // A heard level of 0.6 leaves the bar as it was, and 1.0 adds 0.28. Below 0.08 the result is
      // quartered: 0.05 on a bar of 0.5 gives 0.115, then about 0.029.
      const float v = std::clamp((h - 0.6F) * 0.7F + song.energy[i], 0.02F, 1.0F);
      song.energy[i] = h < 0.08F ? v * 0.25F : v;
    }
  }
  song.chords = davud_band::lay_out(progression_of(session), n);
  song.key = key_of(session);
  song.swing = std::clamp(band.swing, 50.0F, 75.0F);
  song.human = std::clamp(band.human, 0.0F, 1.0F);
  return song;
}

}  // namespace davud_engine::band
