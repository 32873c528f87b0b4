#pragma once
// What the session assistant benchmarks share: a one-track project around
// mono audio, the audio written as a 16-bit WAV file for the peer tools, and
// the per-audio-second counters.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "davud/model/session.h"
#include "davud/model/track.h"

namespace bench_audio {

inline constexpr std::uint32_t kRate = 48000;

// A project whose one audio track plays `mono` from 0, its clip selected.
inline davud_model::session::Session project(const std::vector<float>& mono) {
  auto session = davud_model::session::Session::create("Bench", kRate);
  const auto id = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(),
                                    "Take");
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = kRate;
  buffer.channels = {mono};
  const davud_model::SourceId source{1000};
  session.pool.insert(source, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
  auto& track = session.tracks.mut(*session.track_index(id));
  const auto clip = session.new_clip_id();
  track.clipsets[track.active_clipset].clips.push_back(
      davud_model::clip::Clip::audio(clip, "Take", source, 0, 0, static_cast<std::int64_t>(mono.size())));
  session.edit.selected_clips = {clip};
  return session;
}

// `mono` as a 16-bit WAV file, through sox; empty when sox failed.
inline std::filesystem::path wav(const std::vector<float>& mono, const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path();
  const auto raw = dir / (name + ".f32");
  const auto out = dir / (name + ".wav");
  {
    std::FILE* file = std::fopen(raw.c_str(), "wb");
    if (file == nullptr) return {};
    std::fwrite(mono.data(), sizeof(float), mono.size(), file);
    std::fclose(file);
  }
  const std::string command = "sox -t f32 -r " + std::to_string(kRate) + " -c 1 '" + raw.string() + "' -b 16 '" +
                              out.string() + "' 2>/dev/null";
  const bool made = std::system(command.c_str()) == 0;
  std::filesystem::remove(raw);
  return made ? out : std::filesystem::path{};
}

inline void per_audio_second(benchmark::State& state, double seconds) {
  state.counters["audio_seconds"] = seconds;
  state.counters["time_per_audio_second"] =
      benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace bench_audio
