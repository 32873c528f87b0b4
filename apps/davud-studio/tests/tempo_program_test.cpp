// A tempo change given to the real program through its control server: the
// MIDI part of an instrument track (musical time) stays on its bar while the
// audio clip (time in samples) stays where it is in time.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/model/session.h"
#include "program_fixture.h"

namespace tempo_program_test {

using namespace program_test;

constexpr std::int64_t kBarThree = 2 * 96000;  // at 120 BPM and 48 kHz

// A project of an instrument track "Keys" with a one-bar MIDI part on bar 3
// and an audio track "Loop" with a clip at the same sample.
void make_project(const fs::path& file) {
  davud_model::session::Session session = davud_model::session::Session::create("Tempo", 48000);
  session.add_track(davud_model::track::TrackKind::Instrument, davud_model::mixer::ChannelFormat::stereo(),
                    std::string("Keys"));
  session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(),
                    std::string("Loop"));
  davud_midi::sequence::Sequence notes;
  notes.notes.push_back({});
  notes.notes.back().length = 960;
  auto& keys = session.tracks.mut(0);
  keys.clipsets[keys.active_clipset].clips.push_back(
      davud_model::clip::Clip::midi(session.new_clip_id(), "part", kBarThree, 96000, std::move(notes)));
  davud_model::source::Source source;
  source.id = davud_model::SourceId{session.alloc()};
  source.name = "loop";
  source.path = "Audio Files/loop.wav";
  source.channels = 1;
  source.frames = 96000;
  source.sample_rate = 48000;
  session.sources.push_back(source);
  auto& loop = session.tracks.mut(1);
  loop.clipsets[loop.active_clipset].clips.push_back(
      davud_model::clip::Clip::audio(session.new_clip_id(), "loop", source.id, 0, kBarThree, 96000));
  const auto text = session.to_json();
  ASSERT_TRUE(text.has_value());
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << *text;
}

const json* track_named(const json& inspected, const std::string& name) {
  for (const json& track : inspected["tracks"]) {
    if (track.value("name", "") == name) return &track;
  }
  return nullptr;
}

TEST_F(ProgramTest, ATempoChangeKeepsTheMidiPartOnItsBar) {
  const fs::path project = dir_ / "home" / "Tempo" / "Tempo.kelx";
  make_project(project);
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const ProgramRun run = run_windowed({"--no-audio", project.string()}, env,
                                      {call("event.tempo", {{"bpm", 100}}), {{"id", 2}, {"method", "session.inspect"}}});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 3u) << run.err;
  ASSERT_TRUE(run.replies[0].value("ok", false)) << run.replies[0].dump();
  ASSERT_TRUE(run.replies[1].value("ok", false)) << run.replies[1].dump();
  const json& inspected = run.replies[1]["result"];
  const json* keys = track_named(inspected, "Keys");
  const json* loop = track_named(inspected, "Loop");
  ASSERT_TRUE(keys != nullptr && loop != nullptr) << inspected.dump().substr(0, 400);
  ASSERT_EQ((*keys)["clips"].size(), 1u);
  ASSERT_EQ((*loop)["clips"].size(), 1u);
  // Bar 3 at 100 BPM: 8 beats of 0.6 s; the part still lasts its bar.
  EXPECT_EQ((*keys)["clips"][0]["start"], 8 * 28800);
  EXPECT_EQ((*keys)["clips"][0]["length"], 4 * 28800);
  EXPECT_EQ((*loop)["clips"][0]["start"], kBarThree);
  EXPECT_EQ((*loop)["clips"][0]["length"], 96000);
}

}  // namespace tempo_program_test
