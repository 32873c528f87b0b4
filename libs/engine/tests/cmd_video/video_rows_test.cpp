// The video rows through Engine::execute: the online switch, moving a Video
// track's picture to a start, and the list of the project's movies.

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../autosave_fixture.h"
#include "../cmd_fixture.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace video_rows_test {

namespace fs = std::filesystem;
using davud_engine::Engine;
using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::session::Session;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;

// Stops short of a fatal failure: the error is recorded and a null value returned, so the
// comparison in the caller fails as well.
Json run(Engine& engine, std::string_view id, const Json& params) {
  auto result = engine.execute(id, params);
  EXPECT_TRUE(result.has_value()) << id << ": " << result.error().display();
  return result ? *result : Json();
}

// Puts a picture clip straight into the track's active version without running a command, so no
// undo step appears that the tests would have to discount. The movie id is not looked up; the
// offset tests use one that belongs to no movie in the session.
ClipId add_video_clip(Engine& engine, TrackId track, std::int64_t start, std::int64_t length, std::uint64_t movie) {
  const ClipId id = engine.session_mut().new_clip_id();
  auto& owner = cmd_test::track_mut(engine, track);
  auto& clipset = owner.clipsets[owner.active_clipset];
  clipset.clips.push_back(davud_model::clip::Clip::video(id, "picture", davud_model::SourceId{movie}, 0, start, length));
  // Clips are kept in order of their start, and appending alone would break that for a clip placed
  // before existing ones.
  clipset.sort();
  return id;
}

// Looks the clip up on each call, so it sees the state after the latest command. The id must
// exist, because the result is used without a check.
std::int64_t start_of(const Engine& engine, ClipId id) { return engine.session().find_clip(id)->clip->start; }

TEST(VideoOnlineTest, SetsOrTogglesTheProjectsPictureDecoding) {
  struct Step {
    // An absent value toggles, and so do "yes" and 1, which are not booleans. From online the
    // replies run off, on, on, off, off, on, off, on.
    Json params;
    bool online;
  };
  // One project, step after step: toggles, explicit values and values of other types.
  const Step steps[] = {
      {Json::object(), false}, {Json::object(), true},       {{{"value", true}}, true},   {{{"value", false}}, false},
      {{{"value", false}}, false}, {{{"value", "yes"}}, true}, {{{"value", 1}}, false},    {{{"value", true}}, true},
  };
  Engine engine(Session::create("Song", 48'000));
  // A copy from before the first step, for the comparison after the last one.
  const auto flags_online = engine.session().edit.flags;
  for (const Step& step : steps) {
    EXPECT_EQ(run(engine, "video.online", step.params), (Json{{"value", step.online}})) << step.params.dump();
    // The state is stored the other way round, as a flag for offline, so a project without that
    // flag is online.
    EXPECT_EQ(engine.session().edit.flag("video.offline"), !step.online);
  }
  // The last step ends online. The flags must then equal the starting ones, so switching back
  // leaves no entry behind.
  EXPECT_EQ(engine.session().edit.flags, flags_online);
  // The switch is no edit of the project and adds no undo step.
  EXPECT_TRUE(engine.undo_history().empty());
  EXPECT_EQ(run(engine, "video.list", Json::object())["online"], true);
}

TEST(VideoOffsetTest, MovesTheActiveVersionSoThePictureStartsThere) {
  Engine engine(Session::create("Song", 48'000));
  cmd_test::add_track(engine, "Gtr");
  const TrackId video = cmd_test::add_track(engine, "Picture", TrackKind::Video);
  const ClipId early_audio = cmd_test::add_clip(engine, video, 10'000, 500);  // not a picture, moved all the same
  // The first picture, and so the reference for the move, although the audio clip at 10,000 starts
  // earlier.
  const ClipId first = add_video_clip(engine, video, 48'000, 96'000, 7);
  const ClipId second = add_video_clip(engine, video, 200'000, 1'000, 7);
  auto& track = cmd_test::track_mut(engine, video);
  track.clipsets.push_back(track.clipsets[0]);  // another version that stays where it is
  // Copied by value before the move, so that it can serve as the reference afterwards.
  const auto other_version = track.clipsets[1].clips;

  // The shift is the wanted start minus the first picture's start, 0 - 48,000, and it is applied
  // to each clip of the active version.
  EXPECT_EQ(run(engine, "video.offset", {{"at", 0}}), (Json{{"moved_by", -48'000}, {"start", 0}, {"track", video.value}}));
  EXPECT_EQ(start_of(engine, first), 0);
  // 200,000 - 48,000: the distance between the two pictures is kept.
  EXPECT_EQ(start_of(engine, second), 152'000);
  // 10,000 - 48,000 would be -38,000.
  EXPECT_EQ(start_of(engine, early_audio), 0);  // stopped at the project start
  const auto& clips = engine.session().track(video)->clips();
  EXPECT_EQ(clips[0].start, 0);
  // Two clips now start at 0, and the list has to stay in order after the move.
  EXPECT_TRUE(std::is_sorted(clips.begin(), clips.end(), [](const auto& a, const auto& b) { return a.start < b.start; }));
  EXPECT_EQ(engine.session().track(video)->clipsets[1].clips, other_version);
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Set Video Start"});

  // By name, to a position in seconds, and a negative one held at 0.
  EXPECT_EQ(run(engine, "video.offset", {{"track", "Picture"}, {"at", {{"seconds", 2}}}})["moved_by"], 96'000);
  EXPECT_EQ(start_of(engine, first), 96'000);
  // The reply gives the position actually reached, 0, and the shift that led there, not the -5
  // that was asked for.
  EXPECT_EQ(run(engine, "video.offset", {{"track", video.value}, {"at", -5}}),
            (Json{{"moved_by", -96'000}, {"start", 0}, {"track", video.value}}));

  // Clips are never pushed past the latest clip start.
  constexpr std::int64_t kLatest = std::int64_t{1} << 40;
  run(engine, "video.offset", {{"at", kLatest}});
  EXPECT_EQ(start_of(engine, first), kLatest);
  // This clip was at 152,000, so the full shift would take it beyond the limit. It is held there
  // and the distance to the first clip is lost.
  EXPECT_EQ(start_of(engine, second), kLatest);
}

TEST(VideoOffsetTest, RefusalsChangeNothing) {
  struct Case {
    // Picks how the project is set up for the case; the parameters alone do not decide which
    // refusal comes.
    std::string what;
    Json params;
    std::string error;
  };
  const Case cases[] = {
      {"video", Json::object(), "`at` required"},
      {"video", {{"at", "nonsense"}}, "cannot parse position `nonsense`"},
      {"audio only", {{"at", 0}}, "the project has no Video track"},
      {"video", {{"at", 0}, {"track", "Gtr"}}, "`Gtr` is not a Video track"},
      {"video", {{"at", 0}, {"track", 999}}, "no track with id 999"},
      {"no version", {{"at", 0}}, "the track has no version"},
      {"no pictures", {{"at", 0}}, "the Video track has no clips"},
  };
  for (const Case& c : cases) {
    // A fresh project for each case, so no setup leaks into the next one.
    Engine engine(Session::create("Song", 48'000));
    const TrackId gtr = cmd_test::add_track(engine, "Gtr");
    cmd_test::add_clip(engine, gtr, 100, 100);
    if (c.what != "audio only") {
      const TrackId video = cmd_test::add_track(engine, "Picture", TrackKind::Video);
      // The index points past the track's versions, which leaves the track without an active one.
      if (c.what == "no version") cmd_test::track_mut(engine, video).active_clipset = 5;
      // The clip added here is not a picture, so the track counts as having no clips although it
      // holds one.
      if (c.what == "no pictures") cmd_test::add_clip(engine, video, 100, 100);
      if (c.what == "video") add_video_clip(engine, video, 1'000, 100, 3);
    }
    // Taken after the setup, so what it guards is the command alone.
    const auto before = engine.snapshot();
    auto result = engine.execute("video.offset", c.params);
    ASSERT_FALSE(result.has_value()) << c.error;
    EXPECT_EQ(result.error().display(), "bad parameters for `video.offset`: " + c.error);
    EXPECT_EQ(*engine.snapshot(), *before) << c.error;
    EXPECT_TRUE(engine.undo_history().empty());
  }
}

using VideoListTest = autosave_test::ScratchTest;

TEST_F(VideoListTest, ListsEveryMovieWithItsClipsAndWhetherItsFileIsThere) {
  Engine engine(Session::create("Song", 48'000));
  EXPECT_EQ(run(engine, "video.list", Json::object()), (Json{{"online", true}, {"videos", Json::array()}}));

  autosave_test::write_text(base_ / "here.mp4", "movie bytes");
  autosave_test::write_text(base_ / "deleted.mp4", "movie bytes");
  // Adds a movie entry directly to the session and returns its id. It writes no file; whether one
  // exists is decided by the lines around it.
  const auto movie = [&](std::string name, std::optional<std::string> offline, double duration) {
    davud_model::source::VideoSource v;
    v.id = engine.session_mut().alloc();
    v.name = name;
    v.path = (base_ / name).string();
    v.width = 640;
    v.height = 360;
    v.frame_rate = 25.0;
    v.duration = duration;
    v.codec = "h264";
    v.offline = std::move(offline);
    engine.session_mut().videos.push_back(v);
    return v.id;
  };
  const auto here = movie("here.mp4", std::nullopt, 10.0);
  // No file is written for this one. It has a reason for being offline and a duration that JSON
  // cannot express, which must be listed as null.
  const auto refused = movie("refused.mp4", "not opened: outside", std::numeric_limits<double>::quiet_NaN());
  movie("deleted.mp4", std::nullopt, 1.0);
  // Removed after its entry was made, so the list has to look at the disk and cannot rely on the
  // entry.
  fs::remove(base_ / "deleted.mp4");
  const TrackId video = cmd_test::add_track(engine, "Picture", TrackKind::Video);
  add_video_clip(engine, video, 0, 100, here);
  add_video_clip(engine, video, 1'000, 100, here);
  const TrackId other = cmd_test::add_track(engine, "Gtr");  // any kind of track counts
  add_video_clip(engine, other, 0, 100, here);
  auto& track = cmd_test::track_mut(engine, video);
  // The copy holds two more clips of the same movie. If they counted, the list would say 5 and not
  // 3.
  track.clipsets.push_back(track.clipsets[0]);  // clips of other versions do not count
  run(engine, "video.online", {{"value", false}});

  const Json listed = run(engine, "video.list", Json::object());
  EXPECT_EQ(listed["online"], false);
  ASSERT_EQ(listed["videos"].size(), 3U);
  // The whole object is compared, so a field added to or dropped from the reply fails here.
  EXPECT_EQ(listed["videos"][0],
            (Json{{"clips", 3}, {"codec", "h264"}, {"duration", 10.0}, {"file_found", true}, {"frame_rate", 25.0},
                  {"height", 360}, {"id", here}, {"name", "here.mp4"}, {"offline", nullptr},
                  {"path", (base_ / "here.mp4").string()}, {"width", 640}}));
  // Movies are listed in the order in which they were added.
  EXPECT_EQ(listed["videos"][1]["id"], refused);
  EXPECT_EQ(listed["videos"][1]["file_found"], false);
  EXPECT_EQ(listed["videos"][1]["offline"], "not opened: outside");
  EXPECT_TRUE(listed["videos"][1]["duration"].is_null());
  // A movie that no clip uses is still listed, with a count of zero.
  EXPECT_EQ(listed["videos"][1]["clips"], 0);
  EXPECT_EQ(listed["videos"][2]["file_found"], false);
  // A lost file alone gives no offline reason; the two fields are reported independently.
  EXPECT_TRUE(listed["videos"][2]["offline"].is_null());
}

}  // namespace video_rows_test
