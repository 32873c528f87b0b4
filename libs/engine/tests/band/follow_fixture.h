#pragma once
// A band session with helpers to put MIDI notes and recorded audio on tracks
// for the band to listen to.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "band_fixture.h"
#include "davud/engine/band/listen.h"

namespace band_test {

using davud_midi::sequence::Note;
using davud_model::track::TrackKind;

inline constexpr std::int64_t kBar = 3840;  // ticks of a 4/4 bar

class Listening : public BandTest {
 protected:
  davud_model::TrackId track(const char* name, TrackKind kind = TrackKind::Midi) {
    return engine.session_mut().add_track(kind, davud_model::mixer::ChannelFormat::stereo(), name);
  }
  davud_model::track::Track& mut(davud_model::TrackId id) {
    auto& s = engine.session_mut();
    return s.tracks.mut(*s.track_index(id));
  }
  // A MIDI clip from the timeline start holding `notes` (ticks from its start).
  void notes(davud_model::TrackId id, std::vector<Note> list, std::int64_t length_ticks) {
    auto& s = engine.session_mut();
    const auto clip_id = s.new_clip_id();
    const std::int64_t length = s.tempo.tick_to_samples(length_ticks, s.sample_rate.hz);
    davud_midi::sequence::Sequence sequence;
    sequence.notes = std::move(list);
    auto& t = mut(id);
    t.clipsets[t.active_clipset].clips.push_back(
        davud_model::clip::Clip::midi(clip_id, "notes", 0, length, std::move(sequence)));
  }
  // Sustained notes of one chord from `bar` (0-based) for `bars` bars.
  static void chord(std::vector<Note>& into, std::initializer_list<int> pitches, std::int64_t bar, std::int64_t bars = 1,
                    std::uint8_t channel = 0) {
    for (int p : pitches)
      into.push_back(Note{static_cast<std::uint8_t>(p), 100, 64, channel, bar * kBar, bars * kBar});
  }
  // An audio track playing the mono 48 kHz float file `raw` from `start` (samples).
  davud_model::TrackId audio(const char* name, const std::filesystem::path& raw, std::uint64_t source_id,
                             std::int64_t start = 0) {
    std::ifstream in(raw, std::ios::binary);
    davud_audio_io::AudioBuffer buffer;
    buffer.sample_rate = 48000;
    buffer.channels.emplace_back();
    float v = 0;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) buffer.channels[0].push_back(v);
    const auto frames = static_cast<std::int64_t>(buffer.channels[0].size());
    EXPECT_GT(frames, 0) << raw;
    const davud_model::SourceId source{source_id};
    auto& session = engine.session_mut();
    session.sources.push_back(davud_model::source::Source{source, name, std::string("Audio Files/") + name + ".wav"});
    session.pool.insert(source, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
    const auto id = track(name, TrackKind::Audio);
    const auto clip_id = session.new_clip_id();
    auto& t = mut(id);
    t.clipsets[t.active_clipset].clips.push_back(
        davud_model::clip::Clip::audio(clip_id, name, source, 0, start, frames));
    return id;
  }
};

// Runs a shell command; a test that needs a tool fails loudly without it.
inline void shell(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

inline std::filesystem::path scratch_dir(const char* name) {
  const auto dir = std::filesystem::path(DAVUD_TEST_TMP) / name;
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace band_test
