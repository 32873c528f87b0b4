/*
 * Prints a clip's level into its audio: the clip is rendered alone over its own span, the result
 * is added as a new source, and the clip is pointed at it with its gain, gain envelope and stretch
 * reset. The rendering works on a copy of the session, so the engine's session is first opened for
 * change once the audio is ready. False means there was no audio clip to render; errors carry a
 * refusal or failure.
 */
#include "davud/engine/io/render_clip.h"

#include <string>
#include <utility>

#include "davud/audio-io/buffer.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/render_consolidate.h"
#include "davud/engine/io/render_limit.h"
#include "davud/engine/io/render_reads.h"
#include "davud/mix/offline_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/model/text.h"

namespace davud_engine::io::render {

std::expected<bool, EngineError> render_clip_level(Engine& engine, std::string_view command,
                                                   davud_model::ClipId clip_id) {
  const davud_model::session::Session& session = engine.session();
  const auto found = session.find_clip(clip_id);
  if (!found || !found->clip->audio_source()) return false;
  // Copied by value, as its name and span are still read after the session is opened for change.
  const davud_model::clip::Clip clip = *found->clip;
  const davud_model::TrackId track = found->track;
  const auto index = session.track_index(track);
  if (!index) return false;
  const std::int64_t limit = render_limit(session.tracks[*index].channels());
  if (auto refused = refuse_longer(session, command, clip.name, "render", clip.length, limit); !refused) {
    return std::unexpected(std::move(refused.error()));
  }

  // The track sounds only this clip, its fades off; the mute is the
  // playback's business, not part of the audio being printed.
  davud_model::session::Session alone = session;
  auto& owner = alone.tracks.mut(*index);
  davud_model::clip::Clip heard = clip;
  heard.fade_in.len = 0;
  heard.fade_out.len = 0;
  heard.muted = false;
  if (owner.active_clipset < owner.clipsets.size()) {
    owner.clipsets[owner.active_clipset].clips = davud_model::CowList<davud_model::clip::Clip>{std::move(heard)};
  }
  // The cached audio it reads is checked first: audio changed on disk is made again from its file.
  auto whole = render_reads::made_whole(alone, track, clip.start, clip.end());
  if (!whole) return std::unexpected(EngineError::failed(clip.name + " was not rendered: " + whole.error()));
  davud_audio_io::AudioBuffer audio;
  // An empty optional from made_whole means nothing had to be replaced, so `alone` is rendered as
  // it is.
  audio.channels = davud_mix::offline::render_clips(*whole ? **whole : alone, track, clip.start, clip.end());
  audio.sample_rate = session.sample_rate.hz;

  auto& writable = engine.session_mut();
  const auto source = import::add_source(
      writable, davud_model::session::fit_with_suffix(clip.name, "_gain", davud_model::session::kMaxNameChars),
      std::move(audio), std::nullopt);
  if (!source) return std::unexpected(source.error());
  // Reached only with the new source added, so a failure above leaves the clip untouched.
  if (auto* target = writable.find_clip_mut(clip_id)) {
    // Offset 0, because the rendered audio begins at the clip's own start. What is printed into it
    // must be neutral below, or it would be applied twice; fades and mute were left out of the
    // render and so stay on the clip.
    target->content = davud_model::clip::AudioContent{*source, 0};
    target->gain_db = 0.0F;
    target->gain_env.clear();
    target->stretch = 1.0;
  }
  return true;
}

}  // namespace davud_engine::io::render
