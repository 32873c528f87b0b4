#include "davud/time/grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "davud/json/codec.h"
#include "davud/json/mapping.h"

namespace davud_time::grid {

namespace {

using timecode::FrameRate;

constexpr bool ascii_iequal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

struct NoteInfo {
  std::int64_t ticks;  // 0 for Bar: the bar of the meter in force
  std::string_view label;
  std::string_view name;
};

constexpr NoteInfo kNotes[] = {
    {0, "1 bar", "Bar"},
    {3840, "Whole note", "Whole"},
    {1920, "1/2 note", "Half"},
    {960, "1/4 note", "Quarter"},
    {480, "1/8 note", "Eighth"},
    {240, "1/16 note", "Sixteenth"},
    {120, "1/32 note", "ThirtySecond"},
    {60, "1/64 note", "SixtyFourth"},
};

// A unit measured in frames: the exact fraction num / den of one frame.
struct UnitInfo {
  std::int64_t frames_num;  // 0 for TimecodeValue::Second: the nominal rate
  std::int64_t frames_den;
  std::string_view id;
  std::string_view label;
  std::string_view name;
};

constexpr UnitInfo kTimecodeUnits[] = {
    {0, 1, "second", "1 second", "Second"},
    {5, 1, "5_frames", "5 frames", "FiveFrames"},
    {1, 1, "frame", "1 frame", "Frame"},
    {1, 2, "half_frame", "1/2 frame", "HalfFrame"},
    {1, 4, "quarter_frame", "1/4 frame", "QuarterFrame"},
    {1, 100, "subframe", "1 subframe", "SubFrame"},
};

constexpr UnitInfo kFeetFramesUnits[] = {
    {16, 1, "foot", "1 foot", "Foot"},
    {1, 1, "frame", "1 frame", "Frame"},
    {1, 4, "quarter_frame", "1/4 frame", "QuarterFrame"},
    {1, 100, "subframe", "1 subframe", "SubFrame"},
};

struct ScaleInfo {
  std::string_view id;
  std::string_view label;
};

constexpr ScaleInfo kScales[] = {
    {"bars_beats", "Bars & Beats"}, {"min_secs", "Time"},     {"timecode", "Timecode"},
    {"feet_frames", "Film Feet"},   {"samples", "Samples"},   {"clips_markers", "Clips/Markers"},
};

template <class Table>
constexpr const auto& entry(const Table& table, auto value) noexcept {
  const auto i = static_cast<std::size_t>(value);
  return table[i < std::size(table) ? i : 0];
}

const UnitInfo& unit_info(TimecodeValue v) noexcept { return entry(kTimecodeUnits, v); }
const UnitInfo& unit_info(FeetFramesValue v) noexcept { return entry(kFeetFramesUnits, v); }

// Reads an id exactly or a label in any ASCII case from a table with `id`
// and `label` members whose index is the enumeration's value.
template <class E, class Table>
std::optional<E> lookup_id(const Table& table, std::string_view text) noexcept {
  for (std::size_t i = 0; i < std::size(table); ++i) {
    if (table[i].id == text || ascii_iequal(table[i].label, text)) return static_cast<E>(i);
  }
  return std::nullopt;
}

constexpr double kMinSeconds = 0.00001;
constexpr double kMaxSeconds = 3600.0;
constexpr std::int64_t kMaxFrames = 1'000'000;

// NaN stays NaN; callers fold it into their 1-sample floor through fmax.
double clamped_seconds(double s) noexcept {
  if (std::isnan(s)) return s;
  return std::clamp(s, kMinSeconds, kMaxSeconds);
}

std::int64_t clamped_frames(std::int64_t n) noexcept { return std::clamp<std::int64_t>(n, 1, kMaxFrames); }

double samples_per_frame(std::uint32_t sample_rate, FrameRate rate) noexcept {
  return static_cast<double>(sample_rate) * timecode::denominator(rate) / timecode::numerator(rate);
}

// A float step in samples rounded to a whole step of at least one sample.
std::int64_t whole_step(double samples) noexcept {
  if (std::isnan(samples)) return 1;
  return std::max<std::int64_t>(round_to_i64(samples), 1);
}

// n / d rounded to nearest, halves away from zero; d > 0.
Int128 round_div(Int128 n, Int128 d) noexcept {
  const bool negative = n < 0;
  const UInt128 m = negative ? UInt128{0} - static_cast<UInt128>(n) : static_cast<UInt128>(n);
  const UInt128 ud = static_cast<UInt128>(d);
  UInt128 q = m / ud;
  const UInt128 r = m % ud;
  if (r >= ud - r) ++q;
  const Int128 sq = static_cast<Int128>(q);  // every caller divides by at least 24, so q fits
  return negative ? -sq : sq;
}

// n / d rounded toward minus infinity; d > 0.
Int128 floor_div128(Int128 n, Int128 d) noexcept {
  Int128 q = n / d;
  if (n % d != 0 && n < 0) --q;
  return q;
}

constexpr Int128 kInt128Max = static_cast<Int128>(~UInt128{0} >> 1);
constexpr Int128 kInt128Min = -kInt128Max - 1;

Int128 add128(Int128 a, Int128 b) noexcept {
  Int128 out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kInt128Max : kInt128Min;
  return out;
}

// --- feet+frames lines: all exact ---

struct FilmUnit {
  Int128 u_num;
  Int128 u_den;
  Int128 rate;  // samples per second, at least 1
  Int128 num;   // frame rate numerator
  Int128 den;   // frame rate denominator
};

FilmUnit film_unit(FeetFramesValue unit, std::uint32_t sample_rate, FrameRate rate) noexcept {
  const auto& u = unit_info(unit);
  return {u.frames_num, u.frames_den, std::max<std::uint32_t>(sample_rate, 1), timecode::numerator(rate),
          timecode::denominator(rate)};
}

// Line k lies at film frame k x unit, which is timeline frame k x unit - start.
// Products that leave 128 bits (only for indices far beyond any position)
// saturate.
std::int64_t film_line_position(const FilmUnit& f, Int128 k, std::int64_t start) noexcept {
  Int128 film = 0;
  Int128 product = 0;
  if (__builtin_mul_overflow(k, f.u_num, &film) || __builtin_sub_overflow(film, start * f.u_den, &film) ||
      __builtin_mul_overflow(film, f.rate * f.den, &product)) {
    return k < 0 ? kInt64Min : kInt64Max;
  }
  return saturate(round_div(product, f.u_den * f.num));
}

Int128 film_line_index(const FilmUnit& f, std::int64_t pos, std::int64_t start) noexcept {
  // |pos x num| < 2^81, |start x rate x den| < 2^106, x u_den < 2^113: no overflow.
  const Int128 n = (static_cast<Int128>(pos) * f.num + static_cast<Int128>(start) * f.rate * f.den) * f.u_den;
  Int128 k = floor_div128(n, f.rate * f.den * f.u_num);
  if (film_line_position(f, k + 1, start) <= pos) ++k;
  return k;
}

// The first line strictly after line `c` sits on, at least one sample on.
std::int64_t film_next_after(const FilmUnit& f, std::int64_t c, std::int64_t start) noexcept {
  return std::max(film_line_position(f, add128(film_line_index(f, c, start), 1), start), sat_add(c, 1));
}

// --- time grids ---

// Whole frames per line, or none for the fractional units and for drop-frame seconds.
std::optional<std::int64_t> whole_frames_per_line(const GridValue::Payload& p, FrameRate rate) noexcept {
  if (const auto* fr = std::get_if<Frames>(&p)) return clamped_frames(fr->value);
  if (const auto* tc = std::get_if<Timecode>(&p)) {
    switch (tc->value) {
      case TimecodeValue::Second:
        if (timecode::is_drop_frame(rate)) return std::nullopt;
        return timecode::nominal(rate);
      case TimecodeValue::FiveFrames: return 5;
      case TimecodeValue::Frame: return 1;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

bool is_drop_second(const GridValue::Payload& p, FrameRate rate) noexcept {
  const auto* tc = std::get_if<Timecode>(&p);
  return tc != nullptr && tc->value == TimecodeValue::Second && timecode::is_drop_frame(rate);
}

// The float distance between lines of the kinds whose lines are k x step.
double float_step(const GridValue::Payload& p, std::uint32_t sample_rate, FrameRate rate) noexcept {
  if (const auto* s = std::get_if<Seconds>(&p)) {
    return std::fmax(static_cast<double>(sample_rate) * clamped_seconds(s->value), 1.0);
  }
  double frames = 1.0;
  if (const auto whole = whole_frames_per_line(p, rate)) {
    frames = static_cast<double>(*whole);
  } else if (const auto* tc = std::get_if<Timecode>(&p)) {
    const auto& u = unit_info(tc->value);
    frames = static_cast<double>(u.frames_num) / static_cast<double>(u.frames_den);
  }
  return std::fmax(samples_per_frame(sample_rate, rate) * frames, 1.0);
}

// The first frame of timecode second |k| at a drop-frame rate (the frame
// labels 0 and 1, or 0 to 3, do not exist in minutes not divisible by ten).
std::int64_t drop_second_line(std::int64_t k, std::uint32_t sample_rate, FrameRate rate) noexcept {
  const std::uint64_t s = magnitude(k);
  timecode::Timecode tc;
  tc.hours = static_cast<std::int64_t>(s / 3600);
  tc.minutes = static_cast<std::int64_t>((s / 60) % 60);
  tc.seconds = static_cast<std::int64_t>(s % 60);
  const std::int64_t skipped = timecode::nominal(rate) < 60 ? 2 : 4;
  tc.frames = (tc.seconds == 0 && tc.minutes % 10 != 0) ? skipped : 0;
  tc.negative = k < 0;
  return timecode::samples_at_frame(rate, tc.to_frames(rate), sample_rate);
}

std::int64_t drop_second_index(const GridValue& g, std::int64_t pos, std::uint32_t sample_rate,
                               FrameRate rate) noexcept {
  const std::int64_t f = timecode::frames_at(rate, pos, sample_rate);
  const auto tc = timecode::Timecode::from_frames(f, rate);
  std::int64_t index = sat_add(sat_add(sat_mul(tc.hours, 3600), sat_mul(tc.minutes, 60)), tc.seconds);
  if (f < 0) index = sat_neg(index);
  // The estimate is off by at most a line, except where lines collapse onto
  // one position (a sample rate of 0, or saturation at the 64-bit limits);
  // stepping through a collapsed run would take up to 2^63 turns without
  // moving the line, so the walk stops as soon as the line stops moving.
  std::int64_t line = g.abs_line(index, sample_rate, rate);
  while (index != kInt64Min && pos < line) {
    const std::int64_t before = g.abs_line(index - 1, sample_rate, rate);
    if (before == line) break;
    --index;
    line = before;
  }
  while (index != kInt64Max) {
    const std::int64_t after = g.abs_line(index + 1, sample_rate, rate);
    if (pos < after || after == line) break;
    ++index;
    line = after;
  }
  return index;
}

// --- musical grid ---

std::int64_t note_step(const Note& n, const tempo::TempoMap& map, std::int64_t at_tick) noexcept {
  const std::int64_t bar =
      n.value == NoteValue::Bar ? map.meter_at_tick(at_tick).ticks_per_bar() : kTicksPerWhole;
  return note_step_ticks(n.value, n.dotted, n.triplet, bar);
}

std::int64_t note_step_samples(const Note& n, std::int64_t at, std::uint32_t sample_rate,
                               const tempo::TempoMap& map) noexcept {
  const std::int64_t t = map.samples_to_ticks(at, sample_rate);
  const std::int64_t w = note_step(n, map, t);
  const std::int64_t d = sat_sub(map.tick_to_samples(sat_add(t, w), sample_rate), map.tick_to_samples(t, sample_rate));
  return std::max<std::int64_t>(d, 1);
}

// The last tick whose sample position is at or before pos.
std::int64_t tick_at_or_before(std::int64_t pos, std::uint32_t sample_rate, const tempo::TempoMap& map) noexcept {
  std::int64_t t = floor_to_i64(map.samples_to_ticks_f(pos, sample_rate));
  if (map.tick_to_samples(t, sample_rate) > pos) {
    t = sat_sub(t, 1);
  } else if (map.tick_to_samples(sat_add(t, 1), sample_rate) <= pos) {
    t = sat_add(t, 1);
  }
  return t;
}

// The musical line at or before a tick and the line that follows it, both
// as ticks. Musical grids restart at every bar line; whole notes run on from
// tick 0 across bars of any length.
struct NoteLines {
  std::int64_t line;  // the last line at or before the tick
  std::int64_t next;  // the first line after it
};

NoteLines note_lines_around(const Note& n, std::int64_t t, const tempo::TempoMap& map) noexcept {
  if (n.value == NoteValue::Whole) {
    const std::int64_t w = note_step(n, map, 0);
    const std::int64_t line = sat_mul(w, floor_div(t, w));
    return {line, sat_add(line, w)};
  }
  const std::int64_t bar = map.bar_beat_at_tick(t).bar;
  const std::int64_t anchor = map.bar_start_tick(bar);
  const std::int64_t w = note_step(n, map, anchor);
  const std::int64_t line = sat_add(anchor, sat_mul(w, floor_div(sat_sub(t, anchor), w)));
  // A bar that is not a whole number of steps ends in a shorter gap, and a
  // step longer than the bar (a dotted bar) reaches past the bar line: the
  // next bar line comes first then.
  return {line, std::min(sat_add(line, w), map.bar_start_tick(sat_add(bar, 1)))};
}

std::int64_t note_line_at_or_before(const Note& n, std::int64_t pos, std::uint32_t sample_rate,
                                    const tempo::TempoMap& map) noexcept {
  const std::int64_t t = tick_at_or_before(pos, sample_rate, map);
  return map.tick_to_samples(note_lines_around(n, t, map).line, sample_rate);
}

// --- stepping ---

template <class E>
E step_enum(E value, bool coarser, std::size_t count) noexcept {
  const auto i = static_cast<std::size_t>(value);
  if (coarser) return i == 0 ? value : static_cast<E>(i - 1);
  return i + 1 >= count ? value : static_cast<E>(i + 1);
}

// The next ladder value strictly above (coarser) or below (finer) v; v itself
// when there is none. Comparisons with NaN fail, so NaN stays.
template <class T, std::size_t N>
T step_ladder(T v, bool coarser, const std::array<T, N>& ascending) noexcept {
  if (coarser) {
    for (T rung : ascending) {
      if (rung > v) return rung;
    }
  } else {
    for (auto it = ascending.rbegin(); it != ascending.rend(); ++it) {
      if (*it < v) return *it;
    }
  }
  return v;
}

constexpr std::array<double, 5> kSecondsLadder = {0.001, 0.01, 0.1, 0.5, 1.0};
constexpr std::array<std::int64_t, 3> kFramesLadder = {1, 10, 100};
constexpr std::array<std::int64_t, 6> kSamplesLadder = {1, 2, 10, 100, 1000, 10000};

std::string count_label(std::int64_t n, std::string_view unit) {
  std::string out = std::to_string(n);
  out += ' ';
  out += unit;
  if (n != 1) out += 's';
  return out;
}

}  // namespace

// --- names and ids ---

std::string_view label(NoteValue value) noexcept { return entry(kNotes, value).label; }
std::string_view label(TimecodeValue value) noexcept { return unit_info(value).label; }
std::string_view label(FeetFramesValue value) noexcept { return unit_info(value).label; }
std::string_view label(GridScale scale) noexcept { return entry(kScales, scale).label; }

std::string_view id(TimecodeValue value) noexcept { return unit_info(value).id; }
std::string_view id(FeetFramesValue value) noexcept { return unit_info(value).id; }
std::string_view id(GridScale scale) noexcept { return entry(kScales, scale).id; }

std::string_view name(NoteValue value) noexcept { return entry(kNotes, value).name; }
std::string_view name(TimecodeValue value) noexcept { return unit_info(value).name; }
std::string_view name(FeetFramesValue value) noexcept { return unit_info(value).name; }

template <>
std::optional<TimecodeValue> from_id<TimecodeValue>(std::string_view text) noexcept {
  return lookup_id<TimecodeValue>(kTimecodeUnits, text);
}

template <>
std::optional<FeetFramesValue> from_id<FeetFramesValue>(std::string_view text) noexcept {
  return lookup_id<FeetFramesValue>(kFeetFramesUnits, text);
}

template <>
std::optional<GridScale> from_id<GridScale>(std::string_view text) noexcept {
  return lookup_id<GridScale>(kScales, text);
}

std::int64_t note_step_ticks(NoteValue value, bool dotted, bool triplet, std::int64_t bar_ticks) noexcept {
  const std::int64_t table = entry(kNotes, value).ticks;
  std::int64_t t = value == NoteValue::Bar ? bar_ticks : table;
  if (dotted) t = sat_add(t, floor_div(t, 2));
  if (triplet) t = saturate(floor_div128(Int128{2} * t, 3));
  return std::max<std::int64_t>(t, 1);
}

// --- feet+frames lines ---

Int128 line_index(FeetFramesValue unit, std::int64_t pos, std::uint32_t sample_rate, timecode::FrameRate rate,
                  std::int64_t start) noexcept {
  return film_line_index(film_unit(unit, sample_rate, rate), pos, start);
}

std::int64_t line_at_or_before(FeetFramesValue unit, std::int64_t pos, std::uint32_t sample_rate,
                               timecode::FrameRate rate, std::int64_t start) noexcept {
  const auto f = film_unit(unit, sample_rate, rate);
  return film_line_position(f, film_line_index(f, pos, start), start);
}

std::int64_t snap(FeetFramesValue unit, std::int64_t pos, std::uint32_t sample_rate, timecode::FrameRate rate,
                  std::int64_t start) noexcept {
  const auto f = film_unit(unit, sample_rate, rate);
  const std::int64_t before = film_line_position(f, film_line_index(f, pos, start), start);
  const std::int64_t after = film_next_after(f, before, start);
  // Compared exactly: the distances may not fit in 64 bits.
  const Int128 to_after = static_cast<Int128>(after) - pos;
  const Int128 to_before = static_cast<Int128>(pos) - before;
  return to_after < to_before ? after : before;
}

std::vector<std::int64_t> lines(FeetFramesValue unit, std::int64_t from, std::int64_t to, std::uint32_t sample_rate,
                                timecode::FrameRate rate, std::int64_t start, std::size_t max_count) {
  std::vector<std::int64_t> out;
  if (from >= to || max_count == 0) return out;
  const auto f = film_unit(unit, sample_rate, rate);
  std::int64_t c = film_line_position(f, film_line_index(f, from, start), start);
  while (c < to && out.size() < max_count) {
    if (c >= from) out.push_back(c);
    c = film_next_after(f, c, start);  // c < to, so c + 1 does not saturate
  }
  return out;
}

// --- grid values ---

GridScale GridValue::scale() const noexcept {
  switch (payload.index()) {
    case 0: return GridScale::BarsBeats;
    case 1: return GridScale::MinSecs;
    case 2:
    case 3: return GridScale::Timecode;
    case 4: return GridScale::FeetFrames;
    default: return GridScale::Samples;
  }
}

std::int64_t GridValue::step_samples(std::int64_t at, std::uint32_t sample_rate, const tempo::TempoMap& map,
                                     timecode::FrameRate rate) const noexcept {
  if (const auto* n = std::get_if<Note>(&payload)) return note_step_samples(*n, at, sample_rate, map);
  if (const auto* s = std::get_if<Seconds>(&payload)) {
    return whole_step(static_cast<double>(sample_rate) * clamped_seconds(s->value));
  }
  if (const auto* sm = std::get_if<Samples>(&payload)) return std::max<std::int64_t>(sm->value, 1);
  const double spf = samples_per_frame(sample_rate, rate);
  if (const auto* fr = std::get_if<Frames>(&payload)) {
    return whole_step(static_cast<double>(clamped_frames(fr->value)) * spf);
  }
  const UnitInfo* u = nullptr;
  double frames = 0.0;
  if (const auto* tc = std::get_if<Timecode>(&payload)) {
    u = &unit_info(tc->value);
    frames = tc->value == TimecodeValue::Second ? static_cast<double>(timecode::nominal(rate)) : 0.0;
  } else {
    u = &unit_info(std::get<FeetFrames>(payload).value);
  }
  if (u->frames_num != 0) frames = static_cast<double>(u->frames_num) / static_cast<double>(u->frames_den);
  return whole_step(spf * frames);
}

std::int64_t GridValue::abs_line(std::int64_t index, std::uint32_t sample_rate,
                                 timecode::FrameRate rate) const noexcept {
  if (is<Note>()) return 0;
  if (const auto* sm = std::get_if<Samples>(&payload)) return sat_mul(index, std::max<std::int64_t>(sm->value, 1));
  if (const auto* ff = std::get_if<FeetFrames>(&payload)) {
    return film_line_position(film_unit(ff->value, sample_rate, rate), index, 0);
  }
  if (is_drop_second(payload, rate)) return drop_second_line(index, sample_rate, rate);
  if (const auto whole = whole_frames_per_line(payload, rate)) {
    return timecode::samples_at_frame(rate, sat_mul(index, *whole), sample_rate);
  }
  return round_to_i64(static_cast<double>(index) * float_step(payload, sample_rate, rate));
}

std::int64_t GridValue::abs_index_at_or_before(std::int64_t pos, std::uint32_t sample_rate,
                                               timecode::FrameRate rate) const noexcept {
  if (is<Note>()) return 0;
  if (const auto* sm = std::get_if<Samples>(&payload)) return floor_div(pos, std::max<std::int64_t>(sm->value, 1));
  if (const auto* ff = std::get_if<FeetFrames>(&payload)) {
    return saturate(film_line_index(film_unit(ff->value, sample_rate, rate), pos, 0));
  }
  if (is_drop_second(payload, rate)) return drop_second_index(*this, pos, sample_rate, rate);
  std::int64_t t = 0;
  if (const auto whole = whole_frames_per_line(payload, rate); whole && sample_rate != 0) {
    // Whole-frame lines sit at exact frame positions, so the estimate is
    // exact too; a float quotient drifts by more than the one-line
    // correction below can take up once |pos| passes 2^53.
    t = saturate(floor_div128(static_cast<Int128>(pos) * timecode::numerator(rate),
                              static_cast<Int128>(sample_rate) * timecode::denominator(rate) * *whole));
  } else {
    t = floor_to_i64(static_cast<double>(pos) / float_step(payload, sample_rate, rate));
  }
  if (pos < abs_line(t, sample_rate, rate)) return sat_sub(t, 1);
  if (pos >= abs_line(sat_add(t, 1), sample_rate, rate)) return sat_add(t, 1);
  return t;
}

std::int64_t GridValue::line_at_or_before(std::int64_t pos, std::uint32_t sample_rate, const tempo::TempoMap& map,
                                          timecode::FrameRate rate) const noexcept {
  if (const auto* n = std::get_if<Note>(&payload)) {
    return note_line_at_or_before(*n, pos, sample_rate, map);
  }
  if (const auto* ff = std::get_if<FeetFrames>(&payload)) {
    return grid::line_at_or_before(ff->value, pos, sample_rate, rate, 0);
  }
  return abs_line(abs_index_at_or_before(pos, sample_rate, rate), sample_rate, rate);
}

std::int64_t GridValue::next_line(std::int64_t pos, std::uint32_t sample_rate, const tempo::TempoMap& map,
                                  timecode::FrameRate rate) const noexcept {
  if (const auto* n = std::get_if<Note>(&payload)) {
    // The line that follows the one at or before pos. Looking one step
    // ahead of pos instead would pass over the line before a bar line
    // whenever the bar is not a whole number of steps (a quarter at tick
    // 2,500 of a 7/8 bar would go to 3,360 instead of 2,880).
    const std::int64_t t = tick_at_or_before(pos, sample_rate, map);
    const std::int64_t next = map.tick_to_samples(note_lines_around(*n, t, map).next, sample_rate);
    if (next > pos) return next;
    // Only where the tick conversion saturates: step on as a plain step would.
    const std::int64_t c = sat_add(pos, step_samples(pos, sample_rate, map, rate));
    const std::int64_t l = line_at_or_before(c, sample_rate, map, rate);
    return l > pos ? l : c;
  }
  if (const auto* ff = std::get_if<FeetFrames>(&payload)) {
    return film_next_after(film_unit(ff->value, sample_rate, rate), pos, 0);
  }
  const std::int64_t g = abs_line(sat_add(abs_index_at_or_before(pos, sample_rate, rate), 1), sample_rate, rate);
  return g > pos ? g : sat_add(pos, 1);
}

std::int64_t GridValue::snap(std::int64_t pos, std::uint32_t sample_rate, const tempo::TempoMap& map,
                             timecode::FrameRate rate) const noexcept {
  if (const auto* ff = std::get_if<FeetFrames>(&payload)) return grid::snap(ff->value, pos, sample_rate, rate, 0);
  const std::int64_t before = line_at_or_before(pos, sample_rate, map, rate);
  const std::int64_t after = next_line(before, sample_rate, map, rate);
  const Int128 to_before = static_cast<Int128>(pos) - before;
  const Int128 to_after = static_cast<Int128>(after) - pos;
  return to_before <= to_after ? before : after;
}

std::vector<std::int64_t> GridValue::lines(std::int64_t from, std::int64_t to, std::uint32_t sample_rate,
                                           const tempo::TempoMap& map, timecode::FrameRate rate,
                                           std::size_t max_count) const {
  if (const auto* ff = std::get_if<FeetFrames>(&payload)) {
    return grid::lines(ff->value, from, to, sample_rate, rate, 0, max_count);
  }
  std::vector<std::int64_t> out;
  if (from >= to || max_count == 0) return out;
  std::int64_t c = line_at_or_before(from, sample_rate, map, rate);
  while (c < to && out.size() < max_count) {
    if (c >= from) out.push_back(c);
    std::int64_t n = next_line(c, sample_rate, map, rate);
    // On a sound grid the line after the one at or before `from` is past
    // `from`. Where lines collapse onto one position (a sample rate of 0)
    // the walk would creep towards `from` one sample at a time, unbounded
    // by max_count; go straight to the first line at or after `from`.
    if (n < from) n = next_line(from - 1, sample_rate, map, rate);
    if (n <= c) break;
    c = n;
  }
  return out;
}

GridValue GridValue::stepped(bool coarser) const noexcept {
  struct Visitor {
    bool coarser;
    GridValue operator()(Note n) const {
      n.value = step_enum(n.value, coarser, std::size(kNotes));
      return n;
    }
    GridValue operator()(Seconds s) const { return Seconds{step_ladder(s.value, coarser, kSecondsLadder)}; }
    GridValue operator()(Frames f) const { return Frames{step_ladder(f.value, coarser, kFramesLadder)}; }
    GridValue operator()(Timecode t) const {
      return Timecode{step_enum(t.value, coarser, std::size(kTimecodeUnits))};
    }
    GridValue operator()(FeetFrames f) const {
      return FeetFrames{step_enum(f.value, coarser, std::size(kFeetFramesUnits))};
    }
    GridValue operator()(Samples s) const { return Samples{step_ladder(s.value, coarser, kSamplesLadder)}; }
  };
  return std::visit(Visitor{coarser}, payload);
}

std::string GridValue::label() const {
  struct Visitor {
    std::string operator()(const Note& n) const {
      std::string out(grid::label(n.value));
      if (n.dotted) out += " dotted";
      if (n.triplet) out += " triplet";
      return out;
    }
    std::string operator()(const Seconds& s) const {
      if (s.value >= 1.0) return format_bpm(s.value) + (s.value == 1.0 ? " second" : " seconds");
      return std::to_string(round_to_i64(s.value * 1000.0)) + " ms";
    }
    std::string operator()(const Frames& f) const { return count_label(f.value, "frame"); }
    std::string operator()(const Timecode& t) const { return std::string(grid::label(t.value)); }
    std::string operator()(const FeetFrames& f) const { return std::string(grid::label(f.value)); }
    std::string operator()(const Samples& s) const { return count_label(s.value, "sample"); }
  };
  return std::visit(Visitor{}, payload);
}

}  // namespace davud_time::grid

namespace davud_json {

namespace {

using namespace davud_time::grid;

constexpr std::array<std::string_view, 8> kNoteNames = {"Bar",     "Whole",     "Half",         "Quarter",
                                                        "Eighth",  "Sixteenth", "ThirtySecond", "SixtyFourth"};
constexpr std::array<std::string_view, 6> kTimecodeNames = {"Second",    "FiveFrames",   "Frame",
                                                            "HalfFrame", "QuarterFrame", "SubFrame"};
constexpr std::array<std::string_view, 4> kFeetFramesNames = {"Foot", "Frame", "QuarterFrame", "SubFrame"};

// In the order of GridValue::Payload.
constexpr std::array<Variant, 6> kKinds = {{
    {"Note", VariantShape::Struct},
    {"Seconds", VariantShape::Newtype},
    {"Frames", VariantShape::Newtype},
    {"Timecode", VariantShape::Newtype},
    {"FeetFrames", VariantShape::Newtype},
    {"Samples", VariantShape::Newtype},
}};

template <class E, std::size_t N>
Result<E> read_name(Reader& reader, const std::array<std::string_view, N>& names) {
  auto index = read_unit_variant(reader, names);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<E>(*index);
}

}  // namespace

template <>
struct Mapping<davud_time::grid::Note> {
  static constexpr std::string_view expecting = "struct variant GridValue::Note";
  static void map(auto& io, auto& note) {
    io.required("value", note.value);
    io.required("dotted", note.dotted);
    io.required("triplet", note.triplet);
  }
};

void Codec<davud_time::grid::NoteValue>::write(Writer& writer, davud_time::grid::NoteValue value) {
  write_unit_variant(writer, davud_time::grid::name(value));
}

Result<davud_time::grid::NoteValue> Codec<davud_time::grid::NoteValue>::read(Reader& reader) {
  return read_name<davud_time::grid::NoteValue>(reader, kNoteNames);
}

void Codec<davud_time::grid::TimecodeValue>::write(Writer& writer, davud_time::grid::TimecodeValue value) {
  write_unit_variant(writer, davud_time::grid::name(value));
}

Result<davud_time::grid::TimecodeValue> Codec<davud_time::grid::TimecodeValue>::read(Reader& reader) {
  return read_name<davud_time::grid::TimecodeValue>(reader, kTimecodeNames);
}

void Codec<davud_time::grid::FeetFramesValue>::write(Writer& writer, davud_time::grid::FeetFramesValue value) {
  write_unit_variant(writer, davud_time::grid::name(value));
}

Result<davud_time::grid::FeetFramesValue> Codec<davud_time::grid::FeetFramesValue>::read(Reader& reader) {
  return read_name<davud_time::grid::FeetFramesValue>(reader,
                                                                       kFeetFramesNames);
}

void Codec<davud_time::grid::GridValue>::write(Writer& writer, const davud_time::grid::GridValue& value) {
  using namespace davud_time::grid;
  struct Payload {
    Writer& w;
    void operator()(const Note& n) const { write_mapped(w, n); }
    void operator()(const Seconds& s) const { w.number(s.value); }
    void operator()(const Frames& f) const { w.integer(f.value); }
    void operator()(const Timecode& t) const { write_json(w, t.value); }
    void operator()(const FeetFrames& f) const { write_json(w, f.value); }
    void operator()(const Samples& s) const { w.integer(s.value); }
  };
  write_variant(writer, kKinds[value.payload.index()].name,
                [&](Writer& w) { std::visit(Payload{w}, value.payload); });
}

Result<davud_time::grid::GridValue> Codec<davud_time::grid::GridValue>::read(Reader& reader) {
  using namespace davud_time::grid;
  GridValue out;
  auto kind = read_variant(reader, kKinds, [&](std::size_t index, Reader& r) -> Result<void> {
    switch (index) {
      case 0: {
        auto note = read_mapped<Note>(r);
        if (!note) return std::unexpected(std::move(note.error()));
        out = *note;
        return {};
      }
      case 1: {
        auto seconds = r.read_f64();
        if (!seconds) return std::unexpected(std::move(seconds.error()));
        out = Seconds{*seconds};
        return {};
      }
      case 2:
      case 5: {
        auto count = r.read_i64();
        if (!count) return std::unexpected(std::move(count.error()));
        out = index == 2 ? GridValue(Frames{*count}) : GridValue(Samples{*count});
        return {};
      }
      case 3: {
        auto unit = read_json<TimecodeValue>(r);
        if (!unit) return std::unexpected(std::move(unit.error()));
        out = Timecode{*unit};
        return {};
      }
      default: {
        auto unit = read_json<FeetFramesValue>(r);
        if (!unit) return std::unexpected(std::move(unit.error()));
        out = FeetFrames{*unit};
        return {};
      }
    }
  });
  if (!kind) return std::unexpected(std::move(kind.error()));
  return out;
}

}  // namespace davud_json
