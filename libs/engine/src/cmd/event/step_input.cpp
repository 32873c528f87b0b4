// Step input at the edit cursor and the input quantize settings.

#include "davud/engine/cmd/event/step_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/event/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::event_more {

namespace {

// Enters notes step by step at the edit cursor and keeps the input quantize settings. A step finds
// or makes a clip at the cursor, adds the pitches, lengthens the clip if needed and moves the
// cursor to the end of the step, so repeated calls write on in the same clip. The settings live in
// the session's edit state under these names; retro_record reads them by the same strings, so a
// name changed here must change there too.
constexpr std::string_view kFlag = "midi.input_quantize";
constexpr std::string_view kGrid = "midi.input_quantize.grid_ticks";
constexpr std::string_view kStrength = "midi.input_quantize.strength";
constexpr std::string_view kSwing = "midi.input_quantize.swing";
constexpr std::size_t kMaxPitches = 16;
constexpr std::int64_t kMaxClipLength = std::int64_t{1} << 40;

double stored_step_or(const davud_model::session::EditState& edit, std::string_view name, double fallback) {
  const auto it = edit.values.find(std::string(name));
  return it != edit.values.end() && std::isfinite(it->second) ? it->second : fallback;
}

// A pitches array takes the place of pitch even when it is empty, in which case the step writes no
// notes. Entries that are not integers are skipped and do not count towards the limit of 16.
std::vector<std::uint8_t> pitches_of(const Params& params) {
  std::vector<std::uint8_t> out;
  if (params.contains("pitches") && params["pitches"].is_array()) {
    for (const auto& element : params["pitches"]) {
      if (out.size() == kMaxPitches) break;
      if (!element.is_number_integer()) continue;
      // Large unsigned values stay at 127 without a conversion to a signed type, where the largest
      // would turn into -1 and end up as pitch 0.
      std::int64_t pitch = 127;
      if (!element.is_number_unsigned() || element.get<std::uint64_t>() <= 127) pitch = element.get<std::int64_t>();
      out.push_back(static_cast<std::uint8_t>(std::clamp<std::int64_t>(pitch, 0, 127)));
    }
    return out;
  }
  out.push_back(static_cast<std::uint8_t>(std::clamp<std::int64_t>(i64_or(params, "pitch", 60), 0, 127)));
  return out;
}

}  // namespace

nlohmann::ordered_json input_quantize_state(const davud_model::session::Session& session) {
  const auto& edit = session.edit;
  return nlohmann::ordered_json{{"enabled", edit.flag(kFlag)},
                                {"grid_ticks", stored_step_or(edit, kGrid, 240.0)},
                                {"strength", stored_step_or(edit, kStrength, 100.0)},
                                {"swing", stored_step_or(edit, kSwing, 0.0)}};
}

// Fields that are left out keep their stored setting, so a call with no fields just reads the
// state back. A value for enabled that is not a boolean is ignored too.
CommandResult input_quantize(Engine& engine, const nlohmann::ordered_json& params) {
  auto& session = engine.session_mut();
  auto& edit = session.edit;
  if (params.is_object()) {
    if (params.contains("enabled") && params["enabled"].is_boolean()) {
      if (params["enabled"].get<bool>()) {
        edit.flags.insert(std::string(kFlag));
      } else {
        edit.flags.erase(std::string(kFlag));
      }
    }
    if (params.contains("grid")) {
      // Names and ticks are both stored as ticks: "1/8" gives 480 and an unknown name gives 240.
      // retro_record narrows the grid to at most 15360 when it reads it.
      edit.values[std::string(kGrid)] = static_cast<double>(note_ticks(&params["grid"], 240));
    }
    more_util::store_value(edit, params, "strength", kStrength, 0.0, 100.0);
    more_util::store_value(edit, params, "swing", kSwing, 0.0, 100.0);
  }
  return input_quantize_state(session);
}

CommandResult midi_ops_window(Engine& engine, const nlohmann::ordered_json& /*params*/) {
  const auto& session = engine.session();
  return nlohmann::ordered_json{{"input_quantize", input_quantize_state(session)},
                                {"performances", session.midi_originals.size()},
                                {"rtp", more_util::values_with_prefix(session.edit, "rtp.")}};
}

CommandResult step_input(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.step_input";
  const auto target = midi_target(engine, params, kId);
  if (!target) return std::unexpected(target.error());
  const Params args = params.is_object() ? params : Params::object();
  // Points into args, the local copy, which must outlive the use on the next line.
  const auto* duration_value = args.contains("duration") ? &args["duration"] : nullptr;
  const std::int64_t duration = note_ticks(duration_value, 480);
  const auto velocity = static_cast<std::uint8_t>(std::clamp<std::int64_t>(i64_or(args, "velocity", 100), 1, 127));
  const bool rest = bool_or(args, "rest", false);
  // The cursor moves on unless advance is exactly false; a missing or mistyped value counts as
  // true.
  const bool advance = !(args.contains("advance") && args["advance"].is_boolean() && !args["advance"].get<bool>());
  const auto pitches = pitches_of(args);

  auto& session = engine.session_mut();
  const std::uint32_t rate = session.sample_rate.hz;
  const std::int64_t cursor = std::max<std::int64_t>(session.edit.selection.start, 0);
  const std::int64_t tick = session.tempo.samples_to_ticks(cursor, rate);
  // The step is measured in ticks and then turned into samples, so it follows the tempo. At 120
  // BPM and 48 kHz, 480 ticks from 0 end at sample 12000.
  const std::int64_t step_end = session.tempo.tick_to_samples(davud_time::sat_add(tick, duration), rate);

  const auto track_index = *session.track_index(*target);
  const auto& track = session.tracks[track_index];
  const auto* clipset = track.active();
  // An id is kept instead of a pointer because placing a clip may move the clips in memory.
  std::optional<davud_model::ClipId> chosen;
  if (clipset != nullptr) {
    for (const auto& clip : clipset->clips) {
      // A clip covers its start but not its end, so a cursor right at the end is left to the
      // second search.
      if (std::holds_alternative<davud_model::clip::MidiContent>(clip.content) && clip.start <= cursor &&
          cursor < clip.end()) {
        chosen = clip.id;
        break;
      }
    }
    // A clip ending exactly at the cursor is carried on, which lets one step follow another in the
    // same clip. This is a second pass so that a clip covering the cursor wins wherever it stands
    // in the list.
    if (!chosen) {
      for (const auto& clip : clipset->clips) {
        if (std::holds_alternative<davud_model::clip::MidiContent>(clip.content) && clip.end() == cursor) {
          chosen = clip.id;
          break;
        }
      }
    }
  }
  // A rest makes a clip too if none is at hand, so a phrase can begin with silence.
  if (!chosen) {
    const auto id = session.new_clip_id();
    auto clip = davud_model::clip::Clip::midi(id, track.name, cursor, std::max<std::int64_t>(step_end - cursor, 1), {});
    davud_engine::edit::place_clip(session, *target, std::move(clip));
    chosen = id;
  }

  // Lengthening stops at the next clip that starts after the cursor.
  std::int64_t new_end = step_end;
  // The active clips are looked up again, since a clip may just have been placed.
  if (const auto* active = session.tracks[track_index].active()) {
    for (const auto& clip : active->clips) {
      if (clip.id != *chosen && clip.start > cursor) new_end = std::min(new_end, clip.start);
    }
  }

  auto& clip = *session.find_clip_mut(*chosen);
  std::size_t written = 0;
  if (!rest) {
    auto& sequence = std::get<davud_model::clip::MidiContent>(clip.content).sequence.mut();
    // Notes count from the start of their clip: a cursor at tick 1440 in a clip that starts at
    // tick 960 gives 480.
    const std::int64_t relative = tick - session.tempo.samples_to_ticks(clip.start, rate);
    for (const auto pitch : pitches) {
      sequence.notes.push_back(davud_midi::sequence::Note{pitch, velocity, 64, 0, relative, duration});
    }
    sequence.sort();
    written = pitches.size();
  }
  // A step that ends inside the clip leaves its length alone. Otherwise, for a clip from 0 to
  // 12000 and a step ending at 24000, a neighbour at 20000 limits the length to 20000. The note
  // keeps its full duration.
  if (clip.end() < step_end) {
    clip.length = std::clamp<std::int64_t>(new_end - clip.start, 1, kMaxClipLength);
    // The snap point and the fades have to lie within the new length.
    if (clip.snap_point >= clip.length) clip.snap_point = 0;
    clip.fade_in.len = std::clamp<std::int64_t>(clip.fade_in.len, 0, clip.length);
    clip.fade_out.len = std::clamp<std::int64_t>(clip.fade_out.len, 0, clip.length);
  }
  // The cursor goes to the end of the step even when the clip had to stop earlier, and after a
  // rest as well.
  if (advance) session.edit.selection = davud_time::Range{step_end, step_end};
  return nlohmann::ordered_json{{"clip", chosen->value}, {"notes", written}, {"next", step_end}};
}

}  // namespace davud_engine::cmd::event_more
