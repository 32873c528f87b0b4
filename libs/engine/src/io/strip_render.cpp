/*
 * Sums a track's audio clips into one zero-filled buffer per channel, indexed from the start of
 * the asked range. Each clip is cut to the range and then walked frame by frame, except that a
 * stretch of constant gain is mixed in one pass. Both paths add to what is there, so overlapping
 * clips mix whatever their order.
 */
#include "strip_render.h"

#include <algorithm>
#include <variant>

#include "davud/time/saturating.h"

namespace davud_engine::io::strip_render {

namespace dm = davud_model;
namespace td = davud_time;

std::vector<std::vector<float>> render_clips(const dm::session::Session& session, dm::TrackId track, std::int64_t start,
                                             std::int64_t end) {
  const dm::track::Track* t = session.track(track);
  const std::size_t channels = t == nullptr ? 1 : std::max<std::size_t>(t->channels(), 1);
  const std::int64_t frames = end > start ? td::sat_sub(end, start) : 0;
  std::vector<std::vector<float>> out(channels, std::vector<float>(static_cast<std::size_t>(frames), 0.0F));
  // An unknown track still yields one channel of the asked length, so callers can index channel 0
  // without a check.
  if (t == nullptr || frames == 0) return out;

  for (const dm::clip::Clip& clip : t->clips()) {
    const auto* audio = std::get_if<dm::clip::AudioContent>(&clip.content);
    if (audio == nullptr || clip.muted) continue;
    const std::int64_t a = std::max(clip.start, start);
    const std::int64_t b = std::min(clip.end(), end);
    if (a >= b) continue;
    const dm::source::SharedAudio decoded = session.pool.get(audio->source);
    if (!decoded) continue;
    const auto& src = decoded->audio.channels;
    const std::int64_t src_frames = static_cast<std::int64_t>(decoded->frames());
    if (src.empty() || src_frames == 0) continue;
    const std::size_t src_channels = src.size();
    auto add_frame = [&](std::int64_t p, std::int64_t s, float gain) {
      const auto at = static_cast<std::size_t>(p - start);
      const auto si = static_cast<std::size_t>(s);
      for (std::size_t c = 0; c < channels; ++c) {
        // A mono source feeds every channel; a wider source feeds its own.
        const std::size_t from = src_channels == 1 ? 0 : c;
        if (from < src_channels) out[c][at] += src[from][si] * gain;
      }
    };

    // Between the fades of a clip without an envelope or stretch the gain is
    // one number and the source runs alongside the timeline: a plain loop.
    std::int64_t plain_a = b;
    std::int64_t plain_b = b;
    const bool unity = clip.stretch == 1.0;
    if (unity && clip.gain_env.empty()) {
      // A clip from 0 to 1000 with a fade-in of 100 and a fade-out of 200 gets the run 100 to 800.
      // Clamping the end to plain_a keeps the run from turning negative when the fades overlap.
      plain_a = std::clamp(td::sat_add(clip.start, clip.fade_in.len), a, b);
      plain_b = std::clamp(td::sat_sub(clip.end(), clip.fade_out.len), plain_a, b);
      // Keep the source inside its frames.
      const std::int64_t first_src = clip.audio_at(plain_a);
      // At unity stretch one timeline frame is one source frame, so a first source position of -30
      // moves the run 30 frames later. The end is trimmed likewise; it is exclusive, so a position
      // equal to src_frames is still allowed.
      if (first_src < 0) plain_a = std::min(plain_b, td::sat_sub(plain_a, first_src));
      const std::int64_t last_src = clip.audio_at(plain_b);
      if (last_src > src_frames) plain_b = std::max(plain_a, td::sat_sub(plain_b, last_src - src_frames));
    }
    dm::clip::EnvelopeCursor cursor;
    for (std::int64_t p = a; p < b; ++p) {
      // p starts at or before plain_a and moves by one, so it meets the run exactly once. The
      // bounds set above are what make the unchecked pointer reads below stay inside the source.
      if (p == plain_a && plain_a < plain_b) {
        const float gain = clip.gain_at(p - clip.start, cursor);
        const std::int64_t s0 = clip.audio_at(p);
        const auto n = static_cast<std::size_t>(plain_b - plain_a);
        const auto at = static_cast<std::size_t>(p - start);
        for (std::size_t c = 0; c < channels; ++c) {
          const std::size_t from = src_channels == 1 ? 0 : c;
          if (from >= src_channels) continue;
          const float* in = src[from].data() + s0;
          float* o = out[c].data() + at;
          for (std::size_t i = 0; i < n; ++i) o[i] += in[i] * gain;
        }
        // The loop's own increment then lands on plain_b, the first frame after the run.
        p = plain_b - 1;
        continue;
      }
      const std::int64_t s = clip.audio_at(p);
      // Frames the source does not cover add nothing, which leaves silence or the other clips
      // there.
      if (s < 0 || s >= src_frames) continue;
      add_frame(p, s, clip.gain_at(p - clip.start, cursor));
    }
  }
  return out;
}

}  // namespace davud_engine::io::strip_render
