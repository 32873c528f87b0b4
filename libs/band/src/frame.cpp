/*
 * Turns playing words and song data into the values a part is built from. Words are edited with
 * add_touch and change_playing, which keep contradicting ones apart, and Touches::from_words later
 * reads the list into typed settings. Song answers questions about bars, steps and chords by
 * position. A part then passes each exact tick and float velocity through humanize, whose result
 * goes into note for the final range limits. Random draws come from the caller's generator, so the
 * order of calls decides what is played.
 */
#include "davud/band/frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace davud_band {
namespace {

// A name's position is the numeric value of its Role, because the lookups below cast between the
// two. The outer order of playing_tables depends on the same numbering.
constexpr std::array<std::string_view, kRoleCount> kRoleIds = {"drums", "bass", "keys", "guitar", "strings"};

// Built on first use and kept for the life of the program, so spans and references into it stay
// valid. Entry 0 of each role carries no words and is the fallback in playing, so it has to stay
// first.
const std::array<std::vector<PlayingStyle>, kRoleCount>& playing_tables() {
  static const std::array<std::vector<PlayingStyle>, kRoleCount> tables = {{
      {{"style", "As the style plays", {}},
       {"tight", "Tight", {"no_ghosts", "no_fills", "no_percussion"}},
       {"busy", "Busy", {"ghosts", "fills", "percussion"}},
       {"half_time", "Half time", {"half_time"}},
       {"ride", "On the ride", {"ride"}},
       {"minimal", "Minimal", {"fewer_kicks", "soft_hats", "no_ghosts", "no_percussion"}}},
      {{"style", "As the style plays", {}},
       {"root", "Roots", {"simple", "follow_kick"}},
       {"walking", "Walking", {"walking"}},
       {"melodic", "Melodic", {"jazzy"}},
       {"short", "Short notes", {"staccato"}},
       {"long", "Long notes", {"legato"}}},
      {{"style", "As the style plays", {}},
       {"block", "Block chords", {"block"}},
       {"open", "Open voicings", {"open"}},
       {"pad", "Pads", {"pad"}},
       {"arpeggio", "Arpeggios", {"arpeggio"}},
       {"jazz", "Jazz voicings", {"jazzy"}},
       {"sparse", "Sparse", {"sparse"}}},
      {{"style", "As the style plays", {}},
       {"strum", "Strummed", {"strum"}},
       {"picking", "Fingerpicked", {"picking"}},
       {"power", "Power chords", {"power"}},
       {"funk", "Funk", {"scratch"}},
       {"muted", "Palm muted", {"muted"}}},
      {{"style", "As the style plays", {}},
       {"sustain", "Sustained", {"sustain"}},
       {"pulse", "Pulse", {"pulse"}},
       {"pizzicato", "Pizzicato", {"pizzicato"}},
       {"melody", "Melody on top", {"melody"}}},
  }};
  return tables;
}

// One-way rule: adding word erases the entries in removes. Mutual exclusion therefore needs a row
// for each side, as with "ghosts" and "no_ghosts".
struct Opposites {
  std::string_view word;
  std::vector<std::string_view> removes;
};

// A row with an empty list acts in add_touch just like a word that has no row: nothing is erased.
const std::vector<Opposites>& vocabulary() {
  static const std::vector<Opposites> table = {
      {"ghosts", {"no_ghosts"}},       {"no_ghosts", {"ghosts"}},
      {"ride", {"hats"}},              {"hats", {"ride"}},
      {"fewer_kicks", {}},             {"half_time", {}},
      {"walking", {}},                 {"sparse", {}},
      {"muted", {}},                   {"fills", {"no_fills"}},
      {"no_fills", {"fills"}},         {"percussion", {"no_percussion"}},
      {"no_percussion", {"percussion"}}, {"soft_hats", {"loud_hats"}},
      {"loud_hats", {"soft_hats"}},    {"follow_kick", {"no_follow"}},
      {"no_follow", {"follow_kick"}},  {"open", {"close"}},
      {"close", {"open"}},             {"jazzy", {"simple"}},
      {"simple", {"jazzy"}},           {"staccato", {"legato"}},
      {"legato", {"staccato"}},        {"arpeggio", {"pad", "block"}},
      {"pad", {"arpeggio", "block"}},  {"block", {"arpeggio", "pad"}},
      {"strum", {"picking", "power", "scratch"}},
      {"picking", {"strum", "power", "scratch"}},
      {"power", {"strum", "picking", "scratch"}},
      {"scratch", {"strum", "picking", "power"}},
      {"sustain", {"pulse", "pizzicato", "melody"}},
      {"pulse", {"sustain", "pizzicato", "melody"}},
      {"pizzicato", {"sustain", "pulse", "melody"}},
      {"melody", {"sustain", "pulse", "pizzicato"}},
  };
  return table;
}

// substr cuts at the end of the text, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Decimal digits only; none when empty of digits is not allowed or it overflows.
std::optional<std::uint64_t> digits(std::string_view text, bool empty_is_zero) {
  if (text.empty()) return empty_is_zero ? std::optional<std::uint64_t>(0) : std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Checked before the multiplication, so that value * 10 + 9 still fits whatever the next digit
    // is.
    if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

std::optional<Role> role_from_id(std::string_view id) {
  for (std::size_t i = 0; i < kRoleCount; ++i)
    if (kRoleIds[i] == id) return static_cast<Role>(i);
  return std::nullopt;
}

std::string_view role_id(Role role) { return kRoleIds[static_cast<std::size_t>(role)]; }

std::span<const PlayingStyle> playing_of(Role role) { return playing_tables()[static_cast<std::size_t>(role)]; }

// An unknown id gives the role's first entry, so callers always get a valid reference.
const PlayingStyle& playing(Role role, std::string_view id) {
  auto table = playing_of(role);
  for (const PlayingStyle& p : table)
    if (p.id == id) return p;
  return table.front();
}

// Words are read from left to right, so the later of two rival words wins: "legato" then
// "staccato" leaves 0.55. Fill bars add up instead. Words with no branch, such as "hats", "block"
// or "close", change nothing here; their effect is to push out their opposites in add_touch.
Touches Touches::from_words(std::span<const std::string> words) {
  Touches t;
  for (const std::string& word : words) {
    std::string_view w = word;
    if (starts_with(w, "fill:")) {
      std::string_view rest = w.substr(5);
      if (starts_with(rest, "+")) rest.remove_prefix(1);
      // Bars are written from one and stored from zero: "fill:5" and "fill:+5" store 4. "fill:"
      // and "fill:0" both store 0, and "fill:x" stores nothing.
      if (auto n = digits(rest, true)) t.fill_bars.push_back(*n == 0 ? 0 : static_cast<std::size_t>(*n - 1));
      continue;
    }
    if (starts_with(w, "octave:")) {
      std::string_view rest = w.substr(7);
      bool negative = false;
      if (starts_with(rest, "+") || starts_with(rest, "-")) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
      }
      auto n = digits(rest, false);
      // The signed 8-bit range is tested before the clamp, so "octave:100" becomes 2 while
      // "octave:200" is ignored and leaves the octave as it was.
      if (n && *n <= (negative ? 128U : 127U)) {
        std::int64_t value = negative ? -static_cast<std::int64_t>(*n) : static_cast<std::int64_t>(*n);
        t.octave = static_cast<std::int8_t>(std::clamp<std::int64_t>(value, -2, 2));
      }
      continue;
    }
    if (w == "legato") t.length_scale = 1.6F;
    else if (w == "staccato") t.length_scale = 0.55F;
    else if (w == "ride") t.ride = true;
    else if (w == "fewer_kicks") t.fewer_kicks = true;
    else if (w == "half_time") t.half_time = true;
    else if (w == "soft_hats") t.soft_hats = true;
    else if (w == "loud_hats") t.loud_hats = true;
    else if (w == "walking") t.walking = true;
    else if (w == "open") t.open = true;
    else if (w == "jazzy") t.jazzy = true;
    else if (w == "simple") t.simple = true;
    else if (w == "arpeggio") t.arpeggio = true;
    else if (w == "pad") t.pad = true;
    else if (w == "sparse") t.sparse = true;
    else if (w == "muted") t.muted = true;
    else if (w == "ghosts") t.ghosts = true;
    else if (w == "no_ghosts") t.ghosts = false;
    else if (w == "fills") t.fills = true;
    else if (w == "no_fills") t.fills = false;
    else if (w == "percussion") t.percussion = true;
    else if (w == "no_percussion") t.percussion = false;
    else if (w == "follow_kick") t.follow_kick = true;
    else if (w == "no_follow") t.follow_kick = false;
    else if (w == "strum") t.stroke = Stroke::Strum;
    else if (w == "picking") t.stroke = Stroke::Picking;
    else if (w == "power") t.stroke = Stroke::Power;
    else if (w == "scratch") t.stroke = Stroke::Scratch;
    else if (w == "sustain") t.bowing = Bowing::Sustain;
    else if (w == "pulse") t.bowing = Bowing::Pulse;
    else if (w == "pizzicato") t.bowing = Bowing::Pizzicato;
    else if (w == "melody") t.bowing = Bowing::Melody;
  }
  return t;
}

// Keeps at most one octave word, and appends a word only when it is not there yet. "octave:0" is
// never stored; it just clears the earlier one.
void add_touch(std::vector<std::string>& words, std::string_view word) {
  if (starts_with(word, "octave:")) {
    std::erase_if(words, [](const std::string& w) { return starts_with(w, "octave:"); });
    if (word != "octave:0") words.emplace_back(word);
    return;
  }
  for (const Opposites& row : vocabulary()) {
    if (row.word != word) continue;
    std::erase_if(words, [&](const std::string& w) {
      return std::find(row.removes.begin(), row.removes.end(), w) != row.removes.end();
    });
    break;
  }
  if (std::find(words.begin(), words.end(), word) == words.end()) words.emplace_back(word);
}

// Takes away every word of the old way, even one that was also added by hand, then adds the new
// ones through add_touch so their opposites go too. Changing to "style" only removes.
void change_playing(std::vector<std::string>& words, Role role, std::string_view old_id, std::string_view new_id) {
  const PlayingStyle& old_way = playing(role, old_id);
  std::erase_if(words, [&](const std::string& w) {
    return std::find(old_way.words.begin(), old_way.words.end(), w) != old_way.words.end();
  });
  for (std::string_view w : playing(role, new_id).words) add_touch(words, w);
}

// Relies on the bars being in time order, since only the last one is looked at.
std::int64_t Song::end() const { return bars.empty() ? 0 : bars.back().start + bars.back().length; }

// Three triplet steps span the same 960 ticks as four straight ones. style must be set, as it is
// read without a check.
std::int64_t Song::step() const { return style->triplet ? 320 : 240; }

// A bar of 3840 ticks has 16 straight or 12 triplet steps. A very short bar still counts as one
// step, and a bar past the end as none.
std::int64_t Song::steps_in(std::size_t bar) const {
  if (bar >= bars.size()) return 0;
  return std::max<std::int64_t>(bars[bar].length / step(), 1);
}

// A phrase of 0 is treated as 1, which avoids a modulo by zero.
std::size_t Song::in_phrase(std::size_t bar) const { return bar % (phrase == 0 ? 1 : phrase); }

namespace {
// The small offset makes a chord that starts exactly on the tick count as begun despite float
// rounding: tick 1920 of 3840 gives 0.5001, past a change at 0.5.
float fraction(const Bar& bar, std::int64_t tick) {
  if (bar.length <= 0) return 0.0001F;
  return static_cast<float>(tick) / static_cast<float>(bar.length) + 0.0001F;
}
}  // namespace

// The last entry that has begun wins, so each bar's chords must be sorted by position. A tick
// before the first entry still gets the first chord.
std::optional<Chord> Song::chord_at(std::size_t bar, std::int64_t tick) const {
  if (bar >= bars.size() || bar >= chords.size() || chords[bar].empty()) return std::nullopt;
  float f = fraction(bars[bar], tick);
  const Chord* found = nullptr;
  for (const TimedChord& c : chords[bar])
    if (c.first <= f) found = &c.second;
  return found ? *found : chords[bar].front().second;
}

// Gives the next entry in the list, which may hold the same chord again. In a bar starting at 3840
// with length 3840, a change at 0.5 is reported at tick 5760.
std::optional<std::pair<Chord, std::int64_t>> Song::next_change(std::size_t bar, std::int64_t tick) const {
  if (bar >= bars.size() || bar >= chords.size()) return std::nullopt;
  const Bar& b = bars[bar];
  float f = fraction(b, tick);
  for (const TimedChord& c : chords[bar])
    if (c.first > f)
      return std::pair{c.second, b.start + static_cast<std::int64_t>(std::trunc(c.first * static_cast<float>(b.length)))};
  std::size_t next = bar + 1;
  // After the last listed bar the chords wrap round to the first, but the tick does not: it stays
  // at the end of the current bar when no further bar exists.
  const auto& list = next < chords.size() ? chords[next] : chords[0];
  if (list.empty()) return std::nullopt;
  std::int64_t at = next < bars.size() ? bars[next].start : b.start + b.length;
  return std::pair{list.front().second, at};
}

// Velocity stops at 1 because MIDI reads a note-on with velocity 0 as a note-off. The length is at
// least one tick.
Note note(std::int32_t pitch, std::int64_t start, std::int64_t length, std::int32_t velocity, std::uint8_t channel) {
  Note n;
  n.pitch = static_cast<std::uint8_t>(std::clamp(pitch, 0, 127));
  n.velocity = static_cast<std::uint8_t>(std::clamp(velocity, 1, 127));
  n.release_velocity = 64;
  n.channel = channel;
  n.start = start;
  n.length = std::max<std::int64_t>(length, 1);
  return n;
}

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN and huge values are caught first
// because casting them to an integer is undefined.
std::int64_t round_away(double value) {
  if (std::isnan(value)) return 0;
  double r = std::round(value);
  if (r >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

std::pair<std::int64_t, std::uint8_t> humanize(rng::Rng& rng, const Song& song, const Performer& performer,
                                               std::int64_t tick, float velocity, float energy, float lean) {
  float h = std::clamp(song.human, 0.0F, 1.0F);
  float push = std::clamp(0.6F * song.style->feel + performer.feel, -1.0F, 1.0F);
  // All four draws are made even when human is 0, so each call advances the generator equally and
  // the notes after it keep their random values.
  float u1 = rng.next_f32();
  float u2 = rng.next_f32();
  float u3 = rng.next_f32();
  float u4 = rng.next_f32();
  // Draws of 0.5 and 0.5 cancel out, leaving push and lean. A push of 0.5 alone moves the note 7
  // ticks later; lean has no effect when human is 0.
  float shift = (u1 + u2 - 1.0F) * h * 22.0F + 14.0F * push + lean * h * 1.5F;
  std::int64_t at = tick + round_away(shift);
  if (at < 0) at = 0;
  // Energy scales the velocity from 0.8 to 1.1 times, so 100 becomes 80 at no energy and 110 at
  // full energy before the random part.
  float v = velocity * (0.8F + 0.3F * energy) + (u3 + u4 - 1.0F) * h * 10.0F;
  auto vel = std::clamp<std::int64_t>(round_away(v), 1, 127);
  return {at, static_cast<std::uint8_t>(vel)};
}

// Bars without an energy value count as 0.5.
float energy_of(const Song& song, const Performer& performer, std::size_t bar) {
  float base = bar < song.energy.size() ? song.energy[bar] : 0.5F;
  return std::clamp(base + performer.energy, 0.0F, 1.0F);
}

// Repeats the progression until the bars are filled: with four bars of chords, bar 5 takes entry
// 1. An empty progression gives each bar one default chord, so chord lookups still find something.
std::vector<std::vector<TimedChord>> lay_out(const theory::Bars& progression, std::size_t bars) {
  std::vector<std::vector<TimedChord>> out;
  out.reserve(bars);
  for (std::size_t i = 0; i < bars; ++i) {
    if (progression.empty())
      out.push_back({{0.0F, Chord{}}});
    else
      out.push_back(progression[i % progression.size()]);
  }
  return out;
}

// The same seed, style and key pick the same entry. An empty list, or an entry that
// theory::progression turns down, gives a single bar with a default chord.
theory::Bars style_progression(const styles::Style& style, Key key, std::uint64_t seed) {
  const auto& list = key.minor ? style.minor : style.major;
  if (!list.empty()) {
    std::uint64_t index = rng::mix((seed ^ rng::kGolden) + rng::kGolden) % list.size();
    if (auto bars = theory::progression(list[index], key)) return *bars;
  }
  return {{{0.0F, Chord{}}}};
}

}  // namespace davud_band
