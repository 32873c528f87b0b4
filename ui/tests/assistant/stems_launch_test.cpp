// Choosing the clip a stem separation works on, the names its files take,
// and the refusals of "ui.stems_start".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/plugins/stems_job.h"
#include "davud/ui/jobs/stems_launch.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/sound_app.h"

namespace stems_launch_test {

namespace su = davud_ui::stems_ui;
using davud_model::ClipId;
using davud_model::TrackId;
using Json = nlohmann::ordered_json;

// Tracks 1..3; clips given as (track, clip id, length, audio or MIDI).
struct ClipRow {
  // Must be 1 to 3: session_of turns this id into a track index by taking one off.
  std::uint64_t track;
  std::uint64_t clip;
  std::int64_t length;
  bool audio = true;
};

// Builds the session directly, without an application or commands. Clips go to the active clipset
// of their track in row order, so rows decide the order within a track and track ids the order
// between tracks.
davud_engine::Session session_of(const std::vector<ClipRow>& rows) {
  auto session = davud_engine::Session::create("Song", 48000);
  using davud_model::track::TrackKind;
  for (std::uint64_t id = 1; id <= 3; ++id) {
    session.tracks.push_back(davud_model::track::Track::create(TrackId{id}, "T" + std::to_string(id), TrackKind::Audio,
                                                               davud_model::mixer::ChannelFormat::stereo(), {1, 2, 3}));
  }
  for (const auto& row : rows) {
    auto& track = session.tracks.mut(row.track - 1);
    // The audio clips name source 1, but no source is added here: these tests look at kind, length
    // and place, not at sound.
    auto clip = row.audio ? davud_model::clip::Clip::audio(ClipId{row.clip}, "c", davud_model::SourceId{1}, 0, 0,
                                                           row.length)
                          : davud_model::clip::Clip::midi(ClipId{row.clip}, "m", 0, row.length, {});
    track.clipsets[track.active_clipset].clips.push_back(std::move(clip));
  }
  return session;
}

// The choice goes through three stages: selected audio clips, then audio clips on selected tracks,
// then all audio clips. A stage that holds no audio is passed over, and within a stage the longest
// clip wins.
TEST(StemsClipChoice, SelectedClipsThenSelectedTracksThenAll) {
  struct Case {
    std::string what;
    std::vector<ClipRow> rows;
    std::vector<std::uint64_t> clips_selected;
    std::vector<std::uint64_t> tracks_selected;
    std::optional<std::uint64_t> chosen;
  };
  // With track 1 selected, clips of 100 and 150 stand against one of 300 on track 2: clip 4 with
  // 150 is chosen, since the longer one is outside the stage. For two clips of 300 the later one,
  // clip 2, wins.
  const std::vector<Case> cases = {
      {"no clips", {}, {}, {}, std::nullopt},
      {"only MIDI", {{1, 1, 100, false}}, {}, {}, std::nullopt},
      {"longest of all", {{1, 1, 100}, {2, 2, 300}, {3, 3, 200}}, {}, {}, 2},
      {"equal lengths: the later", {{1, 1, 300}, {2, 2, 300}}, {}, {}, 2},
      {"a selected clip beats a longer one", {{1, 1, 100}, {2, 2, 300}}, {1}, {}, 1},
      {"a selected MIDI clip does not count", {{1, 1, 100, false}, {2, 2, 300}}, {1}, {}, 2},
      {"clips on selected tracks", {{1, 1, 100}, {1, 4, 150}, {2, 2, 300}}, {}, {1}, 4},
      {"selected clips go before selected tracks", {{1, 1, 100}, {2, 2, 300}}, {1}, {2}, 1},
      {"a selected track without audio falls back to all", {{1, 1, 100}, {2, 2, 300}}, {}, {3}, 2},
      {"MIDI longest is skipped", {{1, 1, 900, false}, {2, 2, 300}}, {}, {}, 2},
  };
  for (const auto& c : cases) {
    auto session = session_of(c.rows);
    // Selections are written straight into the edit state, after the clips exist, so no command
    // can adjust them on the way.
    for (auto id : c.clips_selected) session.edit.selected_clips.push_back(ClipId{id});
    for (auto id : c.tracks_selected) session.edit.selected_tracks.push_back(TrackId{id});
    const auto candidates = su::audio_clips(session);
    const auto chosen = su::default_clip(session, candidates);
    // The id is unwrapped to a plain number so that "no clip" and a wrong clip are compared, and
    // printed on failure, in the same way.
    EXPECT_EQ(chosen ? std::optional<std::uint64_t>(chosen->value) : std::nullopt, c.chosen) << c.what;
  }
}

TEST(StemsClipChoice, CandidatesInSessionOrderWithTheirTracks) {
  // The row for track 2 is given first and the MIDI clip stands before the audio clip on track 1.
  // The result must follow the tracks, 4 and then 7, and leave out clip 3.
  const auto session = session_of({{2, 7, 50}, {1, 3, 10, false}, {1, 4, 20}});
  const auto candidates = su::audio_clips(session);
  ASSERT_EQ(candidates.size(), 2U);
  EXPECT_EQ(candidates[0].clip, ClipId{4});
  EXPECT_EQ(candidates[0].track, TrackId{1});
  EXPECT_EQ(candidates[0].length, 20);
  EXPECT_EQ(candidates[1].clip, ClipId{7});
  EXPECT_EQ(candidates[1].track, TrackId{2});
}

TEST(StemsFileNames, NumberedNames) {
  struct Case {
    std::uint32_t n;
    std::string name;
  };
  // Zero means the plain name without a number; from 1 on, the number follows after a space and
  // before the extension.
  const std::vector<Case> cases = {{0, "Chorus (Vocals).wav"}, {1, "Chorus (Vocals) 1.wav"},
                                   {2, "Chorus (Vocals) 2.wav"}, {9999, "Chorus (Vocals) 9999.wav"}};
  for (const auto& c : cases) EXPECT_EQ(su::unique("/s", "Chorus (Vocals)", c.n), std::filesystem::path("/s") / c.name);
}

TEST(StemsStartCommand, RefusalsBeforeAnyJob) {
  // The engine is empty, so the default choice finds nothing and the first refusal comes from the
  // launch itself.
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // No audio clip in the project and none named.
  EXPECT_EQ(app.run("ui.stems_start", Json::object()), std::unexpected(std::string("pick a clip first")));
  // A named clip that is not there is passed on and refused by the job.
  EXPECT_EQ(app.run("ui.stems_start", Json{{"clip", 41}}),
            std::unexpected(std::string("that clip is no longer in the project")));
  // A negative id is no clip: the default (none) is taken.
  EXPECT_EQ(app.run("ui.stems_start", Json{{"clip", -3}}), std::unexpected(std::string("pick a clip first")));
  // A refusal must leave no job behind, whether it came before or after the clip was looked up.
  EXPECT_FALSE(app.passes->stems.job().has_value());
}

}  // namespace stems_launch_test
