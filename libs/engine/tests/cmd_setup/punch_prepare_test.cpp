// Preparing tracks for overwrite punch, through Engine::execute: which tracks
// are chosen, the range each is consolidated over, the flag, and refusals
// that leave the session as it was.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_track/track_fixture.h"

namespace punch_prepare_test {

using namespace track_fixture;

constexpr std::string_view kId = "options.prepare_dpe_tracks";

// Audio tracks A, B and C, a MIDI track M, an aux X; a stereo source of 60 s.
Session punch_session() {
  Session session = session_with({{TrackKind::Audio, "A"},
                                  {TrackKind::Audio, "B"},
                                  {TrackKind::Audio, "C"},
                                  {TrackKind::Midi, "M"},
                                  {TrackKind::Aux, "X"}});
  edit_fixture::add_source(session, kSource, "take", 2, 60 * kRate);
  edit_fixture::load_audio(session, kSource, [](std::int64_t f, std::size_t) { return f % 2 == 0 ? 0.5F : -0.5F; });
  return session;
}

class PunchPrepare : public TrackTest {
 protected:
  PunchPrepare() : TrackTest(punch_session()) {}

  void arm(const std::vector<std::string>& which) {
    for (const auto& name : which) {
      engine.runtime_session_mut().tracks.mut(*engine.session().track_index(id_of(name))).mixer.record_arm = true;
    }
  }
  std::vector<Extent> extents(std::string_view name) const {
    std::vector<Extent> out;
    for (const auto& clip : named(name).clips()) out.emplace_back(clip.start, clip.length);
    return out;
  }
};

TEST_F(PunchPrepare, EachTrackBecomesOneClipToASecondPastItsLastClip) {
  struct Case {
    std::int64_t a_end;        // where A's last clip ends
    std::int64_t content_end;  // where the session's content ends (on C)
    Extent a;
  };
  for (const Case& c : {Case{480'000, 2'000'000, {0, 528'000}}, Case{480'000, 500'000, {0, 500'000}}}) {
    reset(punch_session());
    add_clip(0, 100'000, c.a_end - 100'000);
    add_clip(0, 10'000, 20'000);
    add_clip(2, c.content_end - 1'000, 1'000);
    const Json result = run(kId, {{"tracks", {"A", "B"}}});
    EXPECT_EQ(result, (Json{{"prepared", 2}}));
    EXPECT_EQ(extents("A"), std::vector<Extent>{c.a});
    // B holds no clips: one second of silence, or less when the content ends first.
    EXPECT_EQ(extents("B"), (std::vector<Extent>{{0, std::min<std::int64_t>(kRate, c.content_end)}}));
    EXPECT_EQ(extents("C"), (std::vector<Extent>{{c.content_end - 1'000, 1'000}})) << "not chosen";
    EXPECT_TRUE(edit().flag("options.dpe_prepared"));
    EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Prepare Overwrite Punch Tracks"});
    // The gap between A's clips is silence in the new audio, the clips keep their samples.
    const auto audio = engine.session().pool.get(*named("A").clips()[0].audio_source());
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->channels()[0][5'000], 0.0F);
    EXPECT_EQ(audio->channels()[0][10'000], 0.5F);
  }
}

TEST_F(PunchPrepare, WithoutNamesTheArmedAudioTracksAreChosenInTrackOrder) {
  add_clip(0, 0, 1'000);
  add_clip(1, 0, 1'000);
  arm({"B", "M"});
  EXPECT_EQ(run(kId), (Json{{"prepared", 1}}));
  EXPECT_EQ(extents("A"), (std::vector<Extent>{{0, 1'000}})) << "not armed";
  EXPECT_EQ(extents("B"), (std::vector<Extent>{{0, 1'000}}));
  EXPECT_EQ(named("B").clips()[0].name, "B_consolidated");
}

TEST_F(PunchPrepare, ATrackEndingMoreThanASecondBeforeZeroIsNotCountedButTheFlagIsSet) {
  constexpr std::int64_t second = kRate;
  put_clip(0, Clip::audio(engine.session_mut().new_clip_id(), "early", kSource, 0, -3 * second, second));
  add_clip(1, 0, 1'000);
  EXPECT_EQ(run(kId, {{"track", "A"}}), (Json{{"prepared", 0}}));
  EXPECT_EQ(extents("A"), (std::vector<Extent>{{-3 * second, second}}));
  EXPECT_TRUE(edit().flag("options.dpe_prepared"));
}

TEST_F(PunchPrepare, RefusalsChangeNothing) {
  struct Case {
    Json params;
    std::string error;
  };
  // The content: an armed MIDI track with a clip only.
  arm({"M"});
  const Case no_audio[] = {
      {Json::object(), bad(kId, "record-enable (or pass) the audio tracks to prepare")},
      {Json::array(), bad(kId, "record-enable (or pass) the audio tracks to prepare")},
      {{{"tracks", {"M", "X"}}}, bad(kId, "record-enable (or pass) the audio tracks to prepare")},
      {{{"tracks", {"A", "Nope"}}}, bad(kId, "unknown track \"Nope\"")},
      {{{"track", "Nope"}}, bad(kId, "no track named `Nope`")},
      {{{"track", "A"}}, bad(kId, "there is no audio to prepare")},
  };
  for (const Case& c : no_audio) EXPECT_EQ(fail(kId, c.params), c.error) << c.params.dump();
  EXPECT_FALSE(edit().flag("options.dpe_prepared"));

  // A consolidation over the render limit, after another track was done,
  // takes that one back too.
  add_clip(0, 0, 1'000);
  add_clip(1, std::int64_t{1} << 28, 1'000);
  EXPECT_EQ(fail(kId, {{"tracks", {"A", "B"}}}),
            bad(kId, "selection is too long to consolidate on `B` (at most 5592 s)"));
  EXPECT_EQ(extents("A"), (std::vector<Extent>{{0, 1'000}}));
  EXPECT_FALSE(edit().flag("options.dpe_prepared"));
}

}  // namespace punch_prepare_test
