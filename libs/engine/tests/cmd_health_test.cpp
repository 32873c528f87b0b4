// The audio health report: every audio clip of every clip set checked against
// its source record and its loaded audio.

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd_fixture.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace cmd_health_test_detail {

using davud_engine::Engine;
using davud_model::SourceId;
using Json = nlohmann::ordered_json;

// Builds small sessions inside a real engine, runs the session.audio_health command on them and
// compares the issue codes and summary values it returns. Source records live in the session's
// source list and decoded audio in its pool, so add_source can supply either one without the
// other. Clips reach a source only through its id, which means a clip may be placed before its
// source exists. GoogleTest builds a new fixture object for each test, so source ids and clips do
// not carry over between tests.
class HealthTest : public ::testing::Test {
 protected:
  HealthTest() { track = cmd_test::add_track(engine, "Vox"); }

  // A source record (optional) and loaded audio with these channel lengths (optional).
  void add_source(SourceId id, bool record, std::vector<std::size_t> channels, std::uint32_t rate = 48000) {
    auto& session = engine.session_mut();
    if (record) session.sources.push_back(davud_model::source::Source{id, "src", "Audio Files/src.wav"});
    if (channels.empty() && !record) return;
    // An empty channel list at the default rate leaves the pool untouched, which is how a test
    // gets a source that has a record but no loaded audio.
    if (!channels.empty() || rate != 48000) {
      davud_audio_io::AudioBuffer buffer;
      buffer.sample_rate = rate;
      for (std::size_t frames : channels) buffer.channels.emplace_back(frames, 0.0F);
      session.pool.insert(id, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
    }
  }

  // The check is EXPECT because ASSERT returns without a value and cannot be used in a function
  // that returns Json. A failed command therefore yields a null value here.
  Json report() {
    auto result = engine.execute("session.audio_health", Json::object());
    EXPECT_TRUE(result.has_value());
    return result ? *result : Json();
  }

  std::vector<std::string> codes() {
    std::vector<std::string> out;
    // The report is held in a named variable because looping directly over report()["issues"]
    // would leave the loop with a reference into a destroyed temporary.
    const Json whole = report();
    for (const Json& issue : whole["issues"]) out.push_back(issue["code"]);
    return out;
  }

  Engine engine;
  davud_model::TrackId track;
};

// Uses its own engine, since the fixture would already have added a track. Comparing dumped text
// also pins the order of the keys, which ordered_json keeps as inserted.
TEST(HealthReportTest, EmptyProjectsAndAZeroRate) {
  Engine engine;
  auto result = engine.execute("session.audio_health", Json::object());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->dump(),
            R"({"active_audio_end_samples":0,"active_audio_end_seconds":0.0,"audio_clips":0,"healthy":true,)"
            R"("issue_count":0,"issues":[],"scope":"All versions; loaded audio availability and clip bounds only. )"
            R"(Does not check files on disk, signal levels, plugins or routing."})");
  // Running the report must leave no entry in the journal.
  EXPECT_EQ(engine.journal().size(), 0U);

  // With a rate of zero the end cannot be turned into seconds, so that field is expected to be
  // null, not 0.0. The issue belongs to the project and carries none of the clip fields.
  engine.session_mut().sample_rate.hz = 0;
  const Json zero = *engine.execute("session.audio_health", Json::object());
  EXPECT_EQ(zero["healthy"], false);
  EXPECT_EQ(zero["issue_count"], 1);
  EXPECT_TRUE(zero["active_audio_end_seconds"].is_null());
  EXPECT_EQ(zero["issues"][0].dump(),
            "{\"active\":true,\"code\":\"invalid_sample_rate\",\"message\":\"The project sample rate is zero. Make a "
            "new project with a valid rate (File \u203a New Project) before playback.\",\"track\":\"Project\"}");
}

// One clip whose source has neither record nor audio yields two issues, the record first. Adding
// just the record removes the first issue and fills in the path of the other.
TEST_F(HealthTest, MissingRecordsAndUnloadedAudio) {
  const auto lost = cmd_test::add_clip(engine, track, 0, 100, SourceId{1});
  const Json first = report();
  ASSERT_EQ(first["issue_count"], 2);
  EXPECT_EQ(first["issues"][0]["code"], "missing_source");
  EXPECT_EQ(first["issues"][1]["code"], "unavailable_audio");
  EXPECT_TRUE(first["issues"][0]["path"].is_null());
  EXPECT_EQ(first["issues"][0]["clip_id"], lost.value);
  EXPECT_EQ(first["issues"][0]["track"], "Vox");
  EXPECT_EQ(first["issues"][0]["track_id"], track.value);
  EXPECT_EQ(first["issues"][0]["source_id"], 1);
  EXPECT_EQ(first["issues"][0]["active"], true);
  EXPECT_EQ(first["issues"][0].size(), 10U);

  add_source(SourceId{1}, true, {});
  const Json second = report();
  ASSERT_EQ(second["issue_count"], 1);
  EXPECT_EQ(second["issues"][0]["code"], "unavailable_audio");
  EXPECT_EQ(second["issues"][0]["path"], "Audio Files/src.wav");
}

TEST_F(HealthTest, BoundsAgainstTheLoadedAudio) {
  add_source(SourceId{1}, true, {48000});
  // The frames a clip reads are its length divided by its stretch, counted from the offset. So
  // 96000 at stretch 2 reads exactly the 48000 loaded frames, 96001 runs past them, and offset 1
  // with length 48000 ends at 48001. A stretch of zero or NaN is reported as an invalid clip with
  // no bounds issue beside it.
  const struct {
    std::int64_t offset, length;
    double stretch;
    std::vector<std::string> codes;
  } cases[] = {
      {0, 48000, 1.0, {}},
      {0, 48001, 1.0, {"source_bounds"}},
      {1, 48000, 1.0, {"source_bounds"}},
      {0, 96000, 2.0, {}},
      {0, 96001, 2.0, {"source_bounds"}},
      {-1, 10, 1.0, {"source_bounds"}},
      {0, 100, 0.0, {"invalid_clip"}},
      {0, 100, std::numeric_limits<double>::quiet_NaN(), {"invalid_clip"}},
  };
  for (const auto& c : cases) {
    auto& clips = cmd_test::track_mut(engine, track).clipsets[0].clips;
    // Earlier clips must go, or their issues would be added to those of the current case.
    clips.clear();
    const auto id = cmd_test::add_clip(engine, track, 0, c.length, SourceId{1}, c.offset);
    engine.session_mut().find_clip_mut(id)->stretch = c.stretch;
    EXPECT_EQ(codes(), c.codes) << c.offset << " " << c.length << " " << c.stretch;
  }
}

TEST_F(HealthTest, RateChannelsAndEmptyAudio) {
  add_source(SourceId{1}, true, {48000, 47999});
  add_source(SourceId{2}, true, {100}, 44100);
  // Both channels exist but hold no frames. The clip on this source gets empty_audio alone,
  // without a bounds issue for its 10 samples.
  add_source(SourceId{3}, true, {0, 0});
  cmd_test::add_clip(engine, track, 0, 48000, SourceId{1});  // reads frame 47,999: past the shorter channel
  cmd_test::add_clip(engine, track, 50000, 10, SourceId{2});
  cmd_test::add_clip(engine, track, 60000, 10, SourceId{3});
  EXPECT_EQ(codes(), (std::vector<std::string>{"uneven_channels", "source_bounds", "sample_rate_mismatch",
                                               "empty_audio"}));
  const Json out = report();
  EXPECT_EQ(out["audio_clips"], 3);
  // The last clip ends at 60000 + 10, and it counts towards the end although its audio is empty.
  EXPECT_EQ(out["active_audio_end_samples"], 60010);
  EXPECT_DOUBLE_EQ(out["active_audio_end_seconds"].get<double>(), 60010.0 / 48000.0);
  EXPECT_EQ(out["healthy"], false);
}

TEST_F(HealthTest, InactiveVersionsAndOtherContent) {
  add_source(SourceId{1}, true, {1000});
  auto& owner = cmd_test::track_mut(engine, track);
  owner.clipsets.push_back(davud_model::track::Clipset::create("take 2"));
  // add_clip writes to whichever set is active, so the index is switched before each call to aim
  // the clip.
  owner.active_clipset = 1;
  cmd_test::add_clip(engine, track, 0, 500, SourceId{1});  // on the active version
  owner.active_clipset = 0;
  cmd_test::add_clip(engine, track, 2000, 5000, SourceId{1});  // too long, on the version that will not play
  auto& session = engine.session_mut();
  // The MIDI clip is pushed in directly because the helper makes only audio clips. It must not
  // raise the audio clip count above 2.
  session.tracks.mut(0).clipsets[0].clips.push_back(
      davud_model::clip::Clip::midi(session.new_clip_id(), "notes", 0, 100000, {}));
  cmd_test::track_mut(engine, track).active_clipset = 1;

  const Json out = report();
  EXPECT_EQ(out["audio_clips"], 2);
  // The inactive clip would end at 7000, but only the active set's clip, 0 to 500, decides the
  // end. The inactive one is still checked: 5000 frames asked of 1000 loaded.
  EXPECT_EQ(out["active_audio_end_samples"], 500);
  ASSERT_EQ(out["issue_count"], 1);
  EXPECT_EQ(out["issues"][0]["active"], false);
  EXPECT_EQ(out["issues"][0]["clipset"], "Vox");
}

}  // namespace cmd_health_test_detail
