/*
 * Finds the clip a command should work on and reads its sound. clip_param takes an optional id
 * from the request, choose_clip settles on that clip or falls back to the selection, sound_of
 * looks up the clip's source in the session's pool, and mono_mix averages the channels. The
 * pointers returned own nothing, so a caller that goes on to change the session should first copy
 * what it still needs.
 */
#include "davud/engine/cmd/assist_session/clip_audio.h"

#include <algorithm>
#include <cmath>

#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"

namespace davud_engine::cmd::assist_session {

namespace {

bool holds_audio(const davud_model::clip::Clip& clip) { return clip.audio_source().has_value(); }

}  // namespace

// Returns nothing both for a missing id and for one of the wrong form, such as -3 or a string, so
// choose_clip then goes by the selection.
std::optional<std::uint64_t> clip_param(const nlohmann::ordered_json& params) {
  if (!params.is_object()) return std::nullopt;
  const auto found = params.find("clip");
  if (found == params.end()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer()) {
    const auto value = found->get<std::int64_t>();
    return value >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(value)) : std::nullopt;
  }
  if (found->is_number_float()) {
    const double value = found->get<double>();
    // The bound lies just under 2^64, which keeps the cast defined. 7.0 is accepted as 7, while
    // 7.5 is not an id.
    if (std::isfinite(value) && value >= 0.0 && value < 1.8e19 && std::floor(value) == value)
      return static_cast<std::uint64_t>(value);
  }
  return std::nullopt;
}

std::optional<ChosenClip> choose_clip(const davud_model::session::Session& session, std::optional<std::uint64_t> wanted,
                                      bool from_tracks) {
  // A named clip is final: if it is not found the selection is not tried. It is not tested for
  // audio here; sound_of returns null for a clip without an audio source.
  if (wanted) {
    const auto found = session.find_clip(davud_model::ClipId{*wanted});
    if (!found) return std::nullopt;
    return ChosenClip{found->clip, found->track};
  }
  for (const auto id : session.edit.selected_clips) {
    const auto found = session.find_clip(id);
    if (found && holds_audio(*found->clip)) return ChosenClip{found->clip, found->track};
  }
  if (!from_tracks) return std::nullopt;
  // The first audio clip wins, taking tracks in selection order and clips in the track's own
  // order.
  for (const auto id : session.edit.selected_tracks) {
    const auto* track = session.track(id);
    if (track == nullptr) continue;
    for (const auto& clip : track->clips())
      if (holds_audio(clip)) return ChosenClip{&clip, track->id};
  }
  return std::nullopt;
}

const davud_model::source::SourceAudio* sound_of(const davud_model::session::Session& session,
                                                 const davud_model::clip::Clip& clip) {
  const auto source = clip.audio_source();
  if (!source) return nullptr;
  return session.pool.get(*source).get();
}

std::vector<float> mono_mix(const davud_model::source::SourceAudio& audio, std::int64_t offset, std::int64_t frames) {
  const auto from = static_cast<std::size_t>(std::max<std::int64_t>(offset, 0));
  const auto count = static_cast<std::size_t>(std::max<std::int64_t>(frames, 0));
  // The result has the requested length even when the source ends sooner; the remainder stays
  // silent.
  std::vector<float> out(count, 0.0F);
  const auto divisor = static_cast<float>(std::max<std::size_t>(audio.channel_count(), 1));
  for (std::size_t c = 0; c < audio.channel_count(); ++c) {
    const davud_audio_io::ChannelView channel = audio.view(c);
    // Guards the unsigned subtraction below against an offset past the channel's end.
    if (from >= channel.size()) continue;
    const std::size_t available = std::min(count, channel.size() - from);
    for (std::size_t i = 0; i < available; ++i) out[i] += channel[from + i];
  }
  for (auto& sample : out) sample /= divisor;
  return out;
}

}  // namespace davud_engine::cmd::assist_session
