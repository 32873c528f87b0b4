// Capturing the last MIDI take as a clip.

#include "davud/engine/cmd/event/retro_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/event/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/midi/ops.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::event_more {

namespace {

// Builds a MIDI clip from a list of played notes and places it on the target track. The notes are
// first read with absolute tick positions, then moved relative to the start of the bar that holds
// the earliest one. If input quantize is on, the clip gets the quantized notes, while the notes as
// played go into session.midi_originals for the restore command. Errors are returned before the
// session is opened for writing, so a bad note leaves no half-made clip.
constexpr std::size_t kMaxNotes = 100'000;
constexpr std::int64_t kMaxLength = 983'040;
constexpr std::int64_t kMaxPosition = std::int64_t{1} << 40;
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

// The clamp comes before the narrowing cast, so 300 becomes the upper bound instead of wrapping.
// Callers must keep both bounds within 0 to 255.
std::uint8_t clamped(const Params& note, std::string_view key, std::int64_t fallback, std::int64_t low,
                     std::int64_t high) {
  return static_cast<std::uint8_t>(std::clamp(i64_or(note, key, fallback), low, high));
}

// A stored NaN or infinity counts as missing, which keeps it out of the clamps and casts that
// follow.
double stored_or(const davud_model::session::EditState& edit, const char* name, double fallback) {
  const auto it = edit.values.find(name);
  return it != edit.values.end() && std::isfinite(it->second) ? it->second : fallback;
}

}  // namespace

CommandResult retro_record(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.retrospective_record";
  // Having nothing to capture is an ordinary answer, not an error. It comes before the track
  // lookup, so it needs no MIDI track.
  if (!params.is_object() || !params.contains("notes") || !params["notes"].is_array() || params["notes"].empty()) {
    return nlohmann::ordered_json{{"recorded", 0}};
  }
  const auto target = midi_target(engine, params, kId);
  if (!target) return std::unexpected(target.error());
  const auto& session = engine.session();
  const std::uint32_t rate = session.sample_rate.hz;
  const auto& tempo = session.tempo;
  const std::int64_t far_tick = tempo.samples_to_ticks(kMaxPosition, rate);
  // The latest allowed start leaves room for the longest note before the far end of the timeline.
  // With a far tick of 1000000 the limit would be 16960; a smaller far tick than kMaxLength gives
  // 0.
  const std::int64_t limit = std::max<std::int64_t>(
      (far_tick == kI64Max ? kI64Max : far_tick) - kMaxLength, 0);

  const auto& list = params["notes"];
  // Absolute starts are kept beside the notes because the clip start is known only once the whole
  // list has been read. Until then each note's own start is 0.
  std::vector<std::pair<std::int64_t, davud_midi::sequence::Note>> taken;
  // Notes past the cap are left out, and the rest are still recorded.
  for (std::size_t i = 0; i < std::min(list.size(), kMaxNotes); ++i) {
    const auto& element = list[i];
    // An integer start_ticks wins over start when both are given. If it is another type, start
    // must be present.
    const bool has_ticks = element.is_object() && element.contains("start_ticks") &&
                           element["start_ticks"].is_number_integer();
    if (!element.is_object() || (!has_ticks && !element.contains("start"))) {
      return std::unexpected(bad(kId, "each note needs `start` or `start_ticks`"));
    }
    std::int64_t start = 0;
    if (has_ticks) {
      start = element["start_ticks"].is_number_unsigned() ? kI64Max : element["start_ticks"].get<std::int64_t>();
    } else {
      const auto position = position_param(engine, kId, element, "start");
      if (!position) return std::unexpected(position.error());
      if (!*position) return std::unexpected(bad(kId, "each note needs `start` or `start_ticks`"));
      start = tempo.samples_to_ticks(std::max<std::int64_t>(**position, 0), rate);
    }
    start = std::clamp<std::int64_t>(start, 0, limit);
    davud_midi::sequence::Note note;
    note.start = 0;
    note.length = std::clamp<std::int64_t>(i64_or(element, "length_ticks", 240), 1, kMaxLength);
    note.pitch = clamped(element, "pitch", 60, 0, 127);
    note.velocity = clamped(element, "velocity", 100, 1, 127);
    note.channel = clamped(element, "channel", 0, 0, 15);
    note.release_velocity = 64;
    taken.emplace_back(start, note);
  }

  // The list was checked to be non-empty, so these end as real ticks. The saturating add keeps a
  // late note's end from overflowing.
  std::int64_t earliest = kI64Max;
  std::int64_t latest = 0;
  for (const auto& [start, note] : taken) {
    earliest = std::min(earliest, start);
    latest = std::max(latest, davud_time::sat_add(start, note.length));
  }
  // The clip begins on a bar line, not on the first note. With 3840-tick bars from tick 0, an
  // earliest note at 5000 puts the clip at 3840 and the note at 1160 inside it.
  const std::int64_t clip_tick = std::max<std::int64_t>(tempo.bar_start_tick(tempo.bar_beat_at_tick(earliest).bar), 0);
  davud_midi::sequence::Sequence sequence;
  for (auto [start, note] : taken) {
    note.start = start - clip_tick;
    sequence.notes.push_back(note);
  }
  sequence.sort();
  // This copy must be taken before quantizing, as it is what the restore command brings back.
  const davud_midi::sequence::Sequence played = sequence;

  const auto& edit = session.edit;
  const bool quantized = edit.flag("midi.input_quantize");
  if (quantized) {
    davud_midi::ops::QuantizeOptions options;
    // The outer limits come before the cast because converting a double beyond the 64-bit range is
    // undefined. A stored 0.5 is cut to 0 and then raised to 1, so the grid is at least one tick.
    options.grid = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(std::trunc(std::clamp(stored_or(edit, "midi.input_quantize.grid_ticks", 240.0), -1e18, 1e18))),
        1, 15'360);
    // Settings are stored as percentages and used as fractions: 75 becomes 0.75 and 150 is held at
    // 1.
    options.strength = static_cast<float>(std::clamp(stored_or(edit, "midi.input_quantize.strength", 100.0) / 100.0, 0.0, 1.0));
    options.swing = static_cast<float>(std::clamp(stored_or(edit, "midi.input_quantize.swing", 0.0) / 100.0, 0.0, 1.0));
    options.window = 1.0F;
    options.exclusion = 0.0F;
    options.random = 0.0F;
    options.ends = false;
    options.keep_length = true;
    davud_midi::ops::quantize_with_seed(sequence.notes, options, davud_midi::ops::kDefaultSeed);
    // Quantizing can move starts past each other, so the order is set up again.
    sequence.sort();
  }

  const std::int64_t start_sample = tempo.tick_to_samples(clip_tick, rate);
  const std::int64_t end_sample = std::min(tempo.tick_to_samples(latest, rate), kMaxPosition);
  // The count is read here because the sequence is moved into the clip below.
  const std::size_t recorded = sequence.notes.size();

  auto& writable = engine.session_mut();
  const auto track = writable.track(*target);
  const auto id = writable.new_clip_id();
  // Rounding to samples could leave no length at all, so the clip gets at least one sample.
  auto clip = davud_model::clip::Clip::midi(id, track->name, start_sample,
                                            std::max<std::int64_t>(end_sample - start_sample, 1), std::move(sequence));
  davud_engine::edit::place_clip(writable, *target, std::move(clip));
  // Stored under the new clip's id, the key that performance() looks up, and also when quantize
  // was off.
  writable.midi_originals.insert_or_assign(id.value, davud_model::Cow<davud_midi::sequence::Sequence>(played));
  return nlohmann::ordered_json{{"clip", id.value}, {"quantized", quantized}, {"recorded", recorded}};
}

}  // namespace davud_engine::cmd::event_more
