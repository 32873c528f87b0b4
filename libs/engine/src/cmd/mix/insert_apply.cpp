/*
 * Prints an insert into audio: each chosen range of the track is rendered through that insert
 * alone, and the results replace the live effect as new clips. Rendering works on a private copy
 * of the session, and the pieces are collected before the real session is opened for writing. A
 * refusal during the checks or the renders therefore leaves the session as it was. Afterwards the
 * slot is emptied, its automation is removed and the new clips become the selection.
 */
#include "davud/engine/cmd/mix/insert_apply.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/audio-io/buffer.h"
#include "davud/engine/cmd/mix/inserts.h"
#include "davud/engine/io/print_refusal.h"
#include "davud/engine/cmd/mix/readers.h"
#include "davud/engine/cmd/mix/automation.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/render_limit.h"
#include "davud/mix/offline_render.h"
#include "davud/mix/track_render.h"
#include "davud/model/automation.h"
#include "davud/model/clip.h"
#include "davud/model/insert.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"
#include "davud/time/units.h"
#include "davud/model/text.h"

namespace davud_engine::cmd::mix {

namespace {

using davud_model::TrackId;
using davud_model::automation::AutomationLane;
using davud_model::automation::AutoParam;
using davud_model::clip::Clip;
using davud_model::mixer::Insert;
using davud_model::session::Session;
using davud_model::track::Track;
using Channels = std::vector<std::vector<float>>;

constexpr std::string_view kId = "mix.insert_apply";
constexpr std::string_view kFallbackName = "Audio";

// A rendered range waiting to be placed. Pieces are gathered so that no clip is placed until the
// last range has been rendered.
struct Piece {
  davud_time::Range range;
  std::string name;
  Channels audio;
};

// A plug-in lane belongs to a slot by its index, not by the plug-in in it.
bool is_slot_lane(const AutomationLane& lane, std::size_t slot) {
  return lane.param.kind == AutoParam::Kind::Plugin && lane.param.index == slot;
}

// The session the insert is rendered from: the track active, only this insert
// (never bypassed) in its strip, the console and input stage neutral, and no
// automation but the insert's own.
Session render_copy(const Session& session, TrackId track, std::size_t slot, const Insert& insert) {
  Session copy = session;
  const auto index = copy.track_index(track);
  // An unknown track gives back the plain copy, with nothing isolated.
  if (!index) return copy;
  Track& owner = copy.tracks.mut(*index);
  owner.inactive = false;
  auto& inserts = owner.mixer.inserts;
  // The slots are blanked, not erased, so the printed insert keeps its slot number and its
  // automation lanes still match it.
  std::fill(inserts.begin(), inserts.end(), std::nullopt);
  if (inserts.size() <= slot) inserts.resize(slot + 1);
  Insert printed = insert;
  printed.bypass = false;
  inserts[slot] = std::move(printed);
  owner.mixer.channel = {};
  owner.mixer.trim_db = 0.0F;
  owner.mixer.phase_invert = false;
  owner.automation.retain([&](const AutomationLane& lane) { return is_slot_lane(lane, slot); });
  return copy;
}

// The name of the first audio clip of the track that overlaps the range.
std::string clip_name(const Track& track, davud_time::Range range) {
  // The first match in the order of track.clips() wins. The end is added with saturation, so a
  // very long clip cannot wrap round and miss the range.
  for (const Clip& clip : track.clips()) {
    if (!clip.audio_source()) continue;
    if (clip.start < range.end && range.start < davud_time::sat_add(clip.start, clip.length)) return clip.name;
  }
  return std::string(kFallbackName);
}

}  // namespace

CommandResult insert_apply(Engine& engine, const nlohmann::ordered_json& params) {
  const auto addressed = track_slot(engine, params, kId);
  if (!addressed) return std::unexpected(addressed.error());
  const auto [track, slot] = *addressed;

  const Session& current = engine.session();
  const Track* owner = current.track(track);
  if (owner == nullptr || slot >= owner->mixer.inserts.size() || !owner->mixer.inserts[slot]) {
    return std::unexpected(bad(kId, "empty slot"));
  }
  // A copy, because the slot itself is emptied at the end of the command.
  const Insert insert = *owner->mixer.inserts[slot];
  if (auto refused = io::refused_print(kId, insert.plugin, owner->name)) return std::unexpected(std::move(*refused));
  const std::vector<davud_time::Range> ranges = apply_ranges(current, track);
  if (ranges.empty()) return std::unexpected(bad(kId, "no audio selected"));
  // At least one channel, as the limit below is divided by this number.
  const std::uint32_t channels = std::max<std::uint32_t>(owner->channels(), 1);
  const auto info = clap::plugin_info(insert.plugin);
  const std::string label = info ? info->name : insert.plugin;

  // The render limit counts samples over all channels together, so a stereo track may render half
  // as many frames as a mono one.
  const std::int64_t limit = davud_mix::offline::kRenderLimitSamples / channels;
  std::vector<std::string> names;
  // Every range is measured before the first render, so one that is too long is refused before any
  // rendering time is spent. names runs parallel to ranges.
  for (const davud_time::Range& range : ranges) {
    names.push_back(clip_name(*owner, range));
    if (auto refused = io::render::refuse_longer(current, kId, names.back(), "apply the effect to",
                                                 davud_time::sat_sub(range.end, range.start), limit);
        !refused) {
      return std::unexpected(std::move(refused.error()));
    }
  }

  const Session copy = render_copy(current, track, slot, insert);
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    // At 48000 Hz the warm-up is 48000 samples when the limit leaves that much room. A range 10000
    // samples below the limit gets 10000, and one exactly at the limit gets none.
    const davud_time::Range range = ranges[i];
    // A second of warm-up for the effect, shortened where the render's cap
    // would otherwise cut the end of a range close to the limit.
    const std::int64_t preroll = std::clamp<std::int64_t>(
        limit - davud_time::sat_sub(range.end, range.start), 0, static_cast<std::int64_t>(current.sample_rate.hz));
    std::vector<davud_mix::SlotTrouble> troubles;
    // The render starts early by the warm-up, which is cut off again below, so the first sample
    // kept belongs to range.start.
    Channels audio = davud_mix::offline::render_track_pre_fader(copy, track, davud_time::sat_sub(range.start, preroll),
                                                                range.end, &troubles);
    if (auto refused = io::refused_failed_print(kId, owner->name, troubles)) {
      return std::unexpected(std::move(*refused));
    }
    // The minimum keeps the erase within a channel that came back shorter than the warm-up; such a
    // channel ends up empty.
    for (auto& channel : audio) {
      channel.erase(channel.begin(),
                    channel.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                          static_cast<std::size_t>(preroll), channel.size())));
    }
    // The same question as before the renders, asked again now that the plug-in has run for this
    // range.
    if (auto refused = io::refused_print(kId, insert.plugin, owner->name)) return std::unexpected(std::move(*refused));
    // A range that rendered to nothing is passed over. It becomes an error only when no range gave
    // any audio.
    if (audio.empty() || audio.front().empty()) continue;
    // The name comes from names[i], not from the number of pieces, because skipped ranges would
    // shift the two apart. The suffix is fitted within the longest name a session allows.
    pieces.push_back(
        Piece{range, davud_model::session::fit_with_suffix(names[i], "-" + label, davud_model::session::kMaxNameChars),
              std::move(audio)});
  }
  if (pieces.empty()) return std::unexpected(bad(kId, "no audio selected"));

  // Writing begins here, and nothing below reads `owner` or `current` again.
  Session& session = engine.session_mut();
  const std::uint32_t rate = session.sample_rate.hz;
  nlohmann::ordered_json made = nlohmann::ordered_json::array();
  std::vector<davud_model::ClipId> ids;
  for (Piece& piece : pieces) {
    // Counted before the audio is moved into the buffer on the next lines.
    const auto frames = static_cast<std::int64_t>(piece.audio.front().size());
    davud_audio_io::AudioBuffer buffer;
    buffer.channels = std::move(piece.audio);
    buffer.sample_rate = rate;
    const auto source = io::import::add_source(session, piece.name, std::move(buffer), std::nullopt);
    if (!source) return std::unexpected(source.error());
    // The clip plays its new source from offset 0 at the start of the range. Its length is what
    // was actually rendered, and at least one sample.
    const davud_model::ClipId id = session.new_clip_id();
    ::davud_engine::edit::place_clip(
        session, track, Clip::audio(id, piece.name, *source, 0, piece.range.start, std::max<std::int64_t>(frames, 1)));
    ids.push_back(id);
    made.push_back(id.value);
  }

  if (const auto index = session.track_index(track)) {
    Track& changed = session.tracks.mut(*index);
    // The slot is emptied in place, so the inserts after it keep their numbers and their lanes.
    // This slot's own lanes go too, or they would stay tied to whatever is inserted there next.
    changed.mixer.inserts[slot] = std::nullopt;
    changed.automation.retain([&](const AutomationLane& lane) { return !is_slot_lane(lane, slot); });
  }
  session.edit.selected_clips = std::move(ids);
  return nlohmann::ordered_json{{"clips", std::move(made)}, {"effect", label}};
}

}  // namespace davud_engine::cmd::mix
