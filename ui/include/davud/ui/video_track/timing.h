#pragma once
// Where the timeline meets movie time: the movie and time shown at a
// timeline position, with the session's audio-to-video offset.

#include <cstdint>
#include <optional>
#include <string>

#include "davud/model/session.h"
#include "davud/ui/video_track/keys.h"

namespace davud_ui::video_track {

// The movie time at a timeline position of a clip, in seconds.
double movie_secs(const davud_model::session::Session& session, std::int64_t clip_start, std::int64_t offset,
                  std::int64_t position);
// False when the session's video is switched off.
bool online(const davud_model::session::Session& session);
// The offset between audio and video in samples; 0 when unset or not finite.
double sync_offset(const davud_model::session::Session& session);

struct PictureAt {
  bool available = true;  // false: `movie` holds why the movie is offline
  std::string movie;      // the path, or the reason
  MovieKey key;
  double seconds = 0.0;
  double frame_rate = 0.0;
};
// The movie and time under a timeline position: the first unmuted video
// clip there on an active Video track.
std::optional<PictureAt> picture_at(const davud_model::session::Session& session, std::int64_t position);

}  // namespace davud_ui::video_track
