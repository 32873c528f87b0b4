#pragma once
// Grid values: the step of the edit grid and of the nudge, and the pure
// functions that turn a step into sample positions (step length, the line at
// or before a position, the next line, snapping, the lines of a span, and
// stepping to a finer or coarser value).
//
// Musical steps follow the tempo and meter map; every other step is measured
// from sample position 0 and ignores the map. Nothing here keeps state or
// fails: out-of-range payloads are clamped where they are used, and every
// position saturates at the signed 64-bit limits. Only `lines` and `label`
// allocate.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "davud/time/saturating.h"
#include "davud/time/tempo.h"
#include "davud/time/timecode.h"

namespace davud_time::grid {

// A musical note length. Declaration order is the order from coarsest to finest.
enum class NoteValue : std::uint8_t {
  Bar,  // one bar of the meter in force
  Whole,
  Half,
  Quarter,
  Eighth,
  Sixteenth,
  ThirtySecond,
  SixtyFourth,
};

// A timecode grid unit, coarsest first.
enum class TimecodeValue : std::uint8_t {
  Second,  // the nominal frame rate's worth of frames
  FiveFrames,
  Frame,
  HalfFrame,
  QuarterFrame,
  SubFrame,  // 1/100 frame
};

// A film feet+frames grid unit (16 frames to the foot), coarsest first.
enum class FeetFramesValue : std::uint8_t {
  Foot,
  Frame,
  QuarterFrame,
  SubFrame,  // 1/100 frame
};

// The family a grid choice belongs to. The first five match the position
// formats; ClipsMarkers snaps to clip and marker edges and has no step.
enum class GridScale : std::uint8_t {
  BarsBeats,
  MinSecs,
  Timecode,
  FeetFrames,
  Samples,
  ClipsMarkers,
};

// Display labels: "1/4 note", "1/2 frame", "1 foot", "Bars & Beats", ...
std::string_view label(NoteValue value) noexcept;
std::string_view label(TimecodeValue value) noexcept;
std::string_view label(FeetFramesValue value) noexcept;
std::string_view label(GridScale scale) noexcept;

// Ids used by commands: "half_frame", "5_frames", "quarter_frame", "clips_markers", ...
std::string_view id(TimecodeValue value) noexcept;
std::string_view id(FeetFramesValue value) noexcept;
std::string_view id(GridScale scale) noexcept;

// The value's name as written in JSON: "Quarter", "HalfFrame", "Foot".
std::string_view name(NoteValue value) noexcept;
std::string_view name(TimecodeValue value) noexcept;
std::string_view name(FeetFramesValue value) noexcept;

// Reads an id (exact, case-sensitive) or a label (any ASCII case); none for
// any other text. Defined for TimecodeValue, FeetFramesValue and GridScale:
//   from_id<TimecodeValue>("1/2 FRAME") == TimecodeValue::HalfFrame
template <class E>
std::optional<E> from_id(std::string_view text) noexcept;
template <>
std::optional<TimecodeValue> from_id<TimecodeValue>(std::string_view text) noexcept;
template <>
std::optional<FeetFramesValue> from_id<FeetFramesValue>(std::string_view text) noexcept;
template <>
std::optional<GridScale> from_id<GridScale>(std::string_view text) noexcept;

// The length of one note value in ticks: the table value (a bar of
// `bar_ticks` for Bar), x1.5 when dotted, then x2/3 when triplet, at least 1.
std::int64_t note_step_ticks(NoteValue value, bool dotted, bool triplet,
                             std::int64_t bar_ticks) noexcept;

// --- feet+frames lines ---
// `start` is the film frame count shown at sample position 0, so lines fall
// where the frames since the start of the film are a whole multiple of the
// unit. A sample rate of 0 counts as 1 Hz. All arithmetic is exact.

// Index of the line at or before pos.
Int128 line_index(FeetFramesValue unit, std::int64_t pos, std::uint32_t sample_rate,
                  timecode::FrameRate rate, std::int64_t start) noexcept;
std::int64_t line_at_or_before(FeetFramesValue unit, std::int64_t pos, std::uint32_t sample_rate,
                               timecode::FrameRate rate, std::int64_t start) noexcept;
// The nearer of the line at or before pos and the next line; a tie goes to
// the earlier line.
std::int64_t snap(FeetFramesValue unit, std::int64_t pos, std::uint32_t sample_rate,
                  timecode::FrameRate rate, std::int64_t start) noexcept;
// Lines p with from <= p < to, ascending, at most max_count of them.
std::vector<std::int64_t> lines(FeetFramesValue unit, std::int64_t from, std::int64_t to,
                                std::uint32_t sample_rate, timecode::FrameRate rate,
                                std::int64_t start, std::size_t max_count);

// --- the kinds of grid value, each with its payload ---

struct Note {
  NoteValue value = NoteValue::Sixteenth;
  bool dotted = false;
  bool triplet = false;
  friend bool operator==(const Note&, const Note&) = default;
};

// Seconds per step; used clamped to 0.00001 to 3600.
struct Seconds {
  double value = 1.0;
  friend bool operator==(const Seconds&, const Seconds&) = default;
};

// Whole frames per step; used clamped to 1 to 1,000,000.
struct Frames {
  std::int64_t value = 1;
  friend bool operator==(const Frames&, const Frames&) = default;
};

struct Timecode {
  TimecodeValue value = TimecodeValue::Frame;
  friend bool operator==(const Timecode&, const Timecode&) = default;
};

struct FeetFrames {
  FeetFramesValue value = FeetFramesValue::Frame;
  friend bool operator==(const FeetFrames&, const FeetFrames&) = default;
};

// Samples per step; values below 1 count as 1.
struct Samples {
  std::int64_t value = 100;
  friend bool operator==(const Samples&, const Samples&) = default;
};

// A grid or nudge step. Equal when kind and payload are equal; seconds compare
// as floats, so a not-a-number step equals nothing. Payloads are stored as
// given and clamped only where they are used.
struct GridValue {
  using Payload = std::variant<Note, Seconds, Frames, Timecode, FeetFrames, Samples>;
  Payload payload;

  constexpr GridValue() noexcept = default;  // a sixteenth-note grid
  constexpr GridValue(Note v) noexcept : payload(v) {}
  constexpr GridValue(Seconds v) noexcept : payload(v) {}
  constexpr GridValue(Frames v) noexcept : payload(v) {}
  constexpr GridValue(Timecode v) noexcept : payload(v) {}
  constexpr GridValue(FeetFrames v) noexcept : payload(v) {}
  constexpr GridValue(Samples v) noexcept : payload(v) {}

  template <class K>
  bool is() const noexcept { return std::holds_alternative<K>(payload); }
  template <class K>
  const K* get_if() const noexcept { return std::get_if<K>(&payload); }

  // The family: Note -> BarsBeats, Seconds -> MinSecs, Frames and Timecode ->
  // Timecode, FeetFrames -> FeetFrames, Samples -> Samples.
  GridScale scale() const noexcept;

  // The length of one step at `at`, in samples, at least 1.
  std::int64_t step_samples(std::int64_t at, std::uint32_t sample_rate, const tempo::TempoMap& map,
                            timecode::FrameRate rate) const noexcept;
  // The last grid line at or before pos.
  std::int64_t line_at_or_before(std::int64_t pos, std::uint32_t sample_rate,
                                 const tempo::TempoMap& map, timecode::FrameRate rate) const noexcept;
  // The first grid line after pos (strictly greater unless pos saturates).
  std::int64_t next_line(std::int64_t pos, std::uint32_t sample_rate, const tempo::TempoMap& map,
                         timecode::FrameRate rate) const noexcept;
  // The nearer of the line at or before pos and the line after it; a tie
  // goes to the earlier line.
  std::int64_t snap(std::int64_t pos, std::uint32_t sample_rate, const tempo::TempoMap& map,
                    timecode::FrameRate rate) const noexcept;
  // Lines p with from <= p < to, ascending, at most max_count of them.
  std::vector<std::int64_t> lines(std::int64_t from, std::int64_t to, std::uint32_t sample_rate,
                                  const tempo::TempoMap& map, timecode::FrameRate rate,
                                  std::size_t max_count) const;

  // Time-based kinds number their lines from sample position 0 (line 0 at 0,
  // negative indices before it). Both give 0 for a Note value.
  std::int64_t abs_index_at_or_before(std::int64_t pos, std::uint32_t sample_rate,
                                      timecode::FrameRate rate) const noexcept;
  std::int64_t abs_line(std::int64_t index, std::uint32_t sample_rate,
                        timecode::FrameRate rate) const noexcept;

  // The next value of the same kind towards coarser (true) or finer (false)
  // steps; the same value at the end of its ladder.
  GridValue stepped(bool coarser) const noexcept;

  // "1/8 note dotted triplet", "2.5 seconds", "500 ms", "10 frames", "1 foot", ...
  std::string label() const;

  friend bool operator==(const GridValue&, const GridValue&) = default;
};

}  // namespace davud_time::grid

// JSON forms, defined with the grid; include "davud/json/codec.h" to use them.
//   NoteValue, TimecodeValue, FeetFramesValue   the value's name: "Quarter", "HalfFrame", "Foot"
//                                               ({"Quarter": null} reads the same)
//   GridValue   {"Note": {"value": "Sixteenth", "dotted": false, "triplet": false}}
//               (or {"Note": ["Sixteenth", false, false]}), {"Seconds": 0.5}, {"Frames": 10},
//               {"Timecode": "Frame"}, {"FeetFrames": "Foot"}, {"Samples": 1000}
namespace davud_json {

template <class T>
struct Codec;
class Writer;
class Reader;
struct Error;

template <>
struct Codec<davud_time::grid::NoteValue> {
  static void write(Writer& writer, davud_time::grid::NoteValue value);
  static std::expected<davud_time::grid::NoteValue, Error> read(Reader& reader);
};

template <>
struct Codec<davud_time::grid::TimecodeValue> {
  static void write(Writer& writer, davud_time::grid::TimecodeValue value);
  static std::expected<davud_time::grid::TimecodeValue, Error> read(Reader& reader);
};

template <>
struct Codec<davud_time::grid::FeetFramesValue> {
  static void write(Writer& writer, davud_time::grid::FeetFramesValue value);
  static std::expected<davud_time::grid::FeetFramesValue, Error> read(Reader& reader);
};

template <>
struct Codec<davud_time::grid::GridValue> {
  static void write(Writer& writer, const davud_time::grid::GridValue& value);
  static std::expected<davud_time::grid::GridValue, Error> read(Reader& reader);
};

}  // namespace davud_json
