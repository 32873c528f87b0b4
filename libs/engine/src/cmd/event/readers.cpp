// The readers the timing and MIDI edit commands share.

#include "davud/engine/cmd/event/readers.h"

#include <algorithm>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::event_more {

namespace {

// Turns loose command parameters into checked values for the timing and MIDI commands: tick
// ranges, note lengths, a target track and a list of MIDI clips. The readers take the engine as
// const and change nothing, so a command can run them before it opens the session for writing.
// Failures that the user can mend come back as errors carrying the command id given by the caller,
// while unusable note lengths fall back to a default.
constexpr std::int64_t kMaxNoteTicks = 61'440;

bool holds_midi(const davud_model::track::Track& track) {
  return track.kind == davud_model::track::TrackKind::Midi || track.kind == davud_model::track::TrackKind::Instrument;
}

std::string trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // Once a first visible character exists, a last one does too, so the second search cannot fail.
  // For " 1/8 " the positions are 1 and 3, which gives 3 characters.
  return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

}  // namespace

std::expected<TickRange, EngineError> selection_ticks(const Engine& engine, const Params& params, std::string_view id) {
  const auto range = range_param(engine, id, params);
  if (!range) return std::unexpected(range.error());
  // Rejects an empty range as well as a reversed one.
  if (range->start >= range->end) return std::unexpected(bad(id, "select a range on the timeline"));
  const auto& session = engine.session();
  const std::uint32_t rate = session.sample_rate.hz;
  TickRange out{range->start, range->end, session.tempo.samples_to_ticks(range->start, rate),
                session.tempo.samples_to_ticks(range->end, rate)};
  // A range that holds samples can still fall within one tick. At 120 BPM and 48 kHz a tick of a
  // 960-tick quarter lasts 25 samples, so a 5-sample selection may give equal ticks.
  if (out.end_tick <= out.start_tick) return std::unexpected(bad(id, "the selection is too short"));
  return out;
}

// The match is exact after trimming, so " 1/8t " gives 320 (two thirds of 480) but "Bar" gives
// nothing. The caller decides what an unknown name means.
std::optional<std::int64_t> named_note_value(std::string_view text) {
  struct Named {
    std::string_view text;
    std::int64_t ticks;
  };
  // The triplet quarter is two thirds of a quarter.
  static constexpr Named kNames[] = {
      {"1", 3840},   {"1/1", 3840},  {"bar", 3840}, {"1/2", 1920},   {"1/4", 960},  {"1/4t", 640},
      {"1/8", 480},  {"1/8t", 320},  {"1/16", 240}, {"1/16t", 160},  {"1/32", 120}, {"1/64", 60},
  };
  const std::string trimmed = trim(text);
  for (const auto& named : kNames) {
    if (named.text == trimmed) return named.ticks;
  }
  return std::nullopt;
}

// A missing value, an unknown name or another JSON type gives the fallback as it stands. Numbers
// are clamped: -5 becomes 1 and 100000 becomes 61440.
std::int64_t note_ticks(const nlohmann::ordered_json* value, std::int64_t fallback) {
  if (value == nullptr) return fallback;
  if (value->is_string()) return named_note_value(value->get_ref<const std::string&>()).value_or(fallback);
  if (value->is_number()) {
    std::int64_t ticks = fallback;
    // Unsigned is tested first because the JSON library also reports unsigned numbers as integers.
    // A value too large for a signed 64-bit integer keeps the fallback, and so does a fraction
    // such as 1.5.
    if (value->is_number_unsigned()) {
      const auto v = value->get<std::uint64_t>();
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) ticks = static_cast<std::int64_t>(v);
    } else if (value->is_number_integer()) {
      ticks = value->get<std::int64_t>();
    }
    return std::clamp<std::int64_t>(ticks, 1, kMaxNoteTicks);
  }
  return fallback;
}

std::expected<davud_model::TrackId, EngineError> midi_target(const Engine& engine, const Params& params,
                                                             std::string_view id) {
  const auto named = track_param(engine, id, params, "track");
  if (!named) return std::unexpected(named.error());
  const auto& session = engine.session();
  // A track named in the parameters must fit; the selection is not tried in its place, so the
  // notes cannot land on a track the user did not name.
  if (*named) {
    const auto* track = session.track(**named);
    if (track != nullptr && holds_midi(*track)) return **named;
    return std::unexpected(bad(id, "`track` is not a MIDI or instrument track"));
  }
  // Without a name, the first selected track that can hold MIDI wins, in the order of the
  // selection.
  for (const auto selected : session.edit.selected_tracks) {
    const auto* track = session.track(selected);
    if (track != nullptr && holds_midi(*track)) return selected;
  }
  return std::unexpected(bad(id, "select a MIDI or instrument track"));
}

// Pairs each clip with its track so that callers need no second lookup. Missing clips and clips
// with other content are skipped without an error, so an empty result is possible: select_split
// turns it into an error, while performance counts zero clips.
std::vector<std::pair<davud_model::TrackId, davud_model::ClipId>> midi_clip_ids(const Engine& engine,
                                                                                const Params& params) {
  std::vector<std::pair<davud_model::TrackId, davud_model::ClipId>> out;
  for (const auto id : clip_ids_param(engine, params)) {
    const auto found = engine.session().find_clip(id);
    if (found && std::holds_alternative<davud_model::clip::MidiContent>(found->clip->content)) {
      out.emplace_back(found->track, id);
    }
  }
  return out;
}

}  // namespace davud_engine::cmd::event_more
