/*
 * Builds sessions in memory, renders ranges of them to disk and reads the result back through
 * command-line tools, so tests can hold the engine's numbers against an outside judge. Samples
 * flow from sox() into Project::add, which pools them and lays a clip on a new track; bounce()
 * then renders a copy of the session and ffmpeg_loudness() parses the tool's report. The files in
 * between have no header, so the rate is kRate throughout and the channel count that bounce()
 * returns must be handed on to ffmpeg_loudness().
 */
#pragma once
// Small projects for the assistant tests: audio tracks playing sox-made
// signals from the session's pool, renders of a range written as raw
// floats, and ffmpeg's EBU R128 reading of such a render.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "davud/mix/range_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace assist_fixture {

namespace fs = std::filesystem;
using davud_model::TrackId;
using davud_model::session::Session;
using Channels = std::vector<std::vector<float>>;

inline constexpr std::uint32_t kRate = 48000;

inline std::string run(const std::string& command) {
  // Stays empty when the pipe can't be opened. The exit status is not kept, so a caller can judge
  // the command only by the text it printed.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

inline bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::vector<float> read_raw(const fs::path& file) {
  // Opening at the end makes tellg() the file size in bytes, and the division drops a trailing
  // partial sample: 10 bytes give 2 floats. The seek back to 0 is needed before reading.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<float> samples(static_cast<std::size_t>(in.tellg()) / sizeof(float));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  return samples;
}

// Stereo audio made by `sox -n ... <effects>`, e.g. "synth 3 sine 440 vol 0.3".
inline Channels sox(const std::string& effects, const std::string& name) {
  // The name becomes the file name, so reusing one overwrites the earlier file; the quotes in the
  // command allow names with spaces. -R keeps sox's noise the same from run to run.
  const fs::path raw = fs::path(DAVUD_TEST_TMP) / (name + ".f32");
  const std::string cmd = "sox -R -n -r " + std::to_string(kRate) + " -c 2 -t f32 '" + raw.string() + "' " + effects +
                          " 2>/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const auto interleaved = read_raw(raw);
  Channels out(2);
  // Testing i + 1 keeps to whole left/right pairs and copes with an empty file: 5 samples give 2
  // frames, 0 samples give none.
  for (std::size_t i = 0; i + 1 < interleaved.size(); i += 2) {
    out[0].push_back(interleaved[i]);
    out[1].push_back(interleaved[i + 1]);
  }
  return out;
}

struct Project {
  Session session = Session::create("Assist", kRate);
  std::uint64_t next_source = 100;

  // An audio track playing `audio` from `start`.
  TrackId add(const std::string& name, Channels audio, std::int64_t start = 0,
              davud_model::track::TrackKind kind = davud_model::track::TrackKind::Audio) {
    const TrackId id = session.add_track(kind, davud_model::mixer::ChannelFormat::stereo(), name);
    // Empty audio leaves a track without clips, which tests use when only the mixer strip matters.
    if (audio.empty() || audio[0].empty()) return id;
    const davud_model::SourceId source{next_source++};
    // The length must be read here, because the samples are moved into the buffer below.
    const auto frames = static_cast<std::int64_t>(audio[0].size());
    davud_audio_io::AudioBuffer buffer;
    buffer.sample_rate = kRate;
    buffer.channels = std::move(audio);
    // The pool holds the samples and the source record describes them. Both carry the same id,
    // which the clip then refers to.
    session.pool.insert(source, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
    davud_model::source::Source record;
    record.id = source;
    record.name = name;
    record.path = name + ".wav";
    record.channels = 2;
    record.frames = static_cast<std::uint64_t>(frames);
    record.sample_rate = kRate;
    session.sources.push_back(record);
    auto& track = session.tracks.mut(*session.track_index(id));
    auto& clips = track.clipsets[track.active_clipset].clips;
    clips.push_back(davud_model::clip::Clip::audio(session.new_clip_id(), name, source, 0, start, frames));
    return id;
  }

  // The id must belong to this session, as the lookup result is dereferenced unchecked.
  davud_model::track::Track& at(TrackId id) { return session.tracks.mut(*session.track_index(id)); }
};

// The main mix of [start, end), or one track soloed when given, written
// interleaved as raw floats; the channel count is returned.
inline std::size_t bounce(Session session, std::optional<TrackId> solo, std::int64_t start, std::int64_t end,
                          const fs::path& out) {
  // The session came in by value, so the caller's solo flags stay as they were. Every track is
  // written, which also clears a solo set earlier.
  if (solo) {
    for (std::size_t i = 0; i < session.tracks.size(); ++i)
      session.tracks.mut(i).mixer.solo = session.tracks[i].id == *solo;
  }
  davud_mix::offline::RangeRender render(session, std::nullopt, start, end, 1024);
  std::ofstream file(out, std::ios::binary);
  std::size_t channels = 0;
  std::vector<float> frame;
  // Samples go out frame by frame, as L0 R0 L1 R1 for stereo. Without a single block the returned
  // channel count is 0.
  while (auto block = render.next_block(session)) {
    channels = block->channels.size();
    for (std::size_t f = 0; f < block->frames; ++f)
      for (std::size_t c = 0; c < channels; ++c) file.write(reinterpret_cast<const char*>(&block->channels[c][f]), 4);
  }
  return channels;
}

struct Ebur128 {
  double integrated = 0.0;
  double true_peak = 0.0;  // dBFS of the 4x oversampled peak
};

// ffmpeg's ebur128 filter (true peak on) over a raw float file.
inline std::optional<Ebur128> ffmpeg_loudness(const fs::path& raw, std::size_t channels) {
  // ffmpeg logs to stderr, and run() sees only stdout, hence the 2>&1.
  const std::string cmd = "ffmpeg -hide_banner -nostats -f f32le -ar " + std::to_string(kRate) + " -ac " +
                          std::to_string(channels) + " -i '" + raw.string() +
                          "' -af ebur128=peak=true -f null - 2>&1";
  const std::string out = run(cmd);
  // The filter also logs running values while it works, so the search is confined to the text
  // after the last summary heading.
  const auto summary = out.rfind("Summary:");
  if (summary == std::string::npos) return std::nullopt;
  const std::string tail = out.substr(summary);
  std::smatch i, p;
  if (!std::regex_search(tail, i, std::regex(R"(I:\s+(-?[0-9.]+|-inf) LUFS)"))) return std::nullopt;
  if (!std::regex_search(tail, p, std::regex(R"(Peak:\s+(-?[0-9.]+|-inf) dBFS)"))) return std::nullopt;
  Ebur128 result;
  // Silence is reported as -inf, which is mapped to the same -144 floor the engine reports.
  result.integrated = i[1] == "-inf" ? -144.0 : std::stod(i[1]);
  result.true_peak = p[1] == "-inf" ? -144.0 : std::stod(p[1]);
  return result;
}

}  // namespace assist_fixture
