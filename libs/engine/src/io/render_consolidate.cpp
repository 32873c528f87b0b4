/*
 * Renders what a track's clips play in a time range into one new source, then puts a single clip
 * of it in their place. The range is clamped and measured against the render limit before any
 * audio is read, and the session is changed only after the render has proved to have the right
 * length. False means there was nothing to do: no such audio or video track, or an empty range.
 */
#include "davud/engine/io/render_consolidate.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "davud/audio-io/buffer.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/render_reads.h"
#include "davud/mix/offline_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/model/text.h"

namespace davud_engine::io::render {

std::expected<bool, EngineError> consolidate(Engine& engine, std::string_view id, davud_model::TrackId track,
                                             std::int64_t start, std::int64_t end) {
  using davud_model::track::TrackKind;
  const Session& session = engine.session();
  const davud_model::track::Track* found = session.track(track);
  if (found == nullptr || (found->kind != TrackKind::Audio && found->kind != TrackKind::Video)) return false;
  // A range from -500 to 1000 becomes 0 to 1000; one that ends at or before 0 is empty and returns
  // false.
  start = std::max<std::int64_t>(start, 0);
  if (start >= end) return false;

  const std::int64_t length = end - start;  // start >= 0, so this cannot overflow
  const std::int64_t limit = render_limit(found->format.channels());
  if (length > limit) {
    // The limit is in frames per channel, so dividing by the rate gives seconds; a rate of 0
    // counts as 1.
    const double seconds = static_cast<double>(limit) / static_cast<double>(std::max<std::uint32_t>(session.sample_rate.hz, 1));
    return std::unexpected(
        cmd::bad(id, fmt::format("selection is too long to consolidate on `{}` (at most {:.0f} s)", found->name, seconds)));
  }

  // The cached audio it reads is checked first: audio changed on disk is made again from its file.
  auto checked = render_reads::made_whole(session, track, start, end);
  if (!checked) return std::unexpected(EngineError::failed(found->name + " was not consolidated: " + checked.error()));
  davud_audio_io::AudioBuffer audio;
  audio.channels = davud_mix::offline::render_clips(*checked ? **checked : session, track, start, end);
  audio.sample_rate = session.sample_rate.hz;
  // The new clip is given `length` frames, so a channel of another length is refused before the
  // session changes.
  const bool whole = std::all_of(audio.channels.begin(), audio.channels.end(), [&](const std::vector<float>& c) {
    return static_cast<std::int64_t>(c.size()) == length;
  });
  if (!whole) return std::unexpected(EngineError::internal(id, "consolidate rendered the wrong length"));

  // Built before session_mut(), so `found` is not used once the session may change.
  const std::string name =
      davud_model::session::fit_with_suffix(found->name, "_consolidated", davud_model::session::kMaxNameChars);
  Session& writable = engine.session_mut();
  const auto source = import::add_source(writable, name, std::move(audio), std::nullopt);
  if (!source) return std::unexpected(source.error());
  // Cleared only after the source was added: a failed import returns above with the old clips
  // still in place.
  edit::clear_under_render(writable, track, start, end);
  auto clip = davud_model::clip::Clip::audio(writable.new_clip_id(), name, *source, 0, start, std::max<std::int64_t>(length, 1));
  edit::place_clip(writable, track, std::move(clip));
  return true;
}

}  // namespace davud_engine::io::render
