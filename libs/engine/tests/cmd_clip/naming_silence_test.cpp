// Auto rename schemes and the remove-silence scan and preview.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip_fixture.h"
#include "davud/engine/cmd/clip/remove_silence.h"

namespace clip_naming_silence_test {

using namespace clip_fixture;  // NOLINT

// Two fixtures share one clip test base. The first checks that clip.auto_rename stores a naming
// scheme in the session and links clips to it by key; the second checks the scan behind
// edit.remove_silence_preview. Session state is built directly with helpers such as add_clip and
// track_mut, then commands go in as JSON through run, which gives the answer, or fail, which gives
// the refusal text. Two of the silence tests call remove_silence_scan themselves, to read the
// settings from the job it returns or to set its stop flag before running it.
class AutoRename : public ClipTest {
 protected:
  AutoRename() : ClipTest(split_fade_session()) {}
};

TEST_F(AutoRename, OneSchemeForAllTheClipsEveryVersion) {
  const ClipId a = add_clip(kA, 0, 100), b = add_clip(kB, 0, 100);
  auto& owner = track_mut(kB);
  // Track B now has two versions holding the same clip id, with the copy active, so a rename that
  // walked only the active version would leave clipsets[0] without the key.
  owner.clipsets.push_back(owner.clipsets[0]);
  owner.active_clipset = 1;
  // The scheme is stored under the session's next free id, so that id must be read before the
  // command uses it up.
  const std::uint64_t key = engine.session().next_id;
  // Clip b is listed twice but counted once, which is why three ids answer with 2 clips.
  EXPECT_EQ(run("clip.auto_rename", Json{{"clips", Json{b.value, b.value, a.value}}, {"name", "Take"}, {"zeros", 2}, {"number", 7}, {"suffix", "-a"}}),
            (Json{{"clips", 2}, {"named", true}}));
  ASSERT_TRUE(engine.session().auto_names.contains(key));
  const auto& scheme = engine.session().auto_names.at(key);
  EXPECT_EQ(scheme.name, "Take");
  EXPECT_EQ(scheme.number, 7U);
  EXPECT_EQ(scheme.zeros, 2U);
  EXPECT_EQ(scheme.suffix, "-a");
  EXPECT_NE(scheme.id, 0U);
  EXPECT_EQ(clip(a).auto_name, key);
  EXPECT_EQ(track_at(kB).clipsets[0].clips[0].auto_name, key);  // the inactive version too
  EXPECT_EQ(track_at(kB).clipsets[1].clips[0].auto_name, key);

  // Naming a clip again adds a second scheme under its own key instead of changing the first one.
  run("clip.auto_rename", Json{{"clips", Json{a.value}}, {"name", "Other"}});
  EXPECT_EQ(engine.session().auto_names.size(), 2U);
  EXPECT_NE(clip(a).auto_name, key);

  // A blank name takes the schemes off; the schemes stay in the session.
  EXPECT_EQ(run("clip.auto_rename", Json{{"clips", Json{a.value}}, {"name", "   "}}), (Json{{"clips", 1}, {"named", false}}));
  EXPECT_FALSE(clip(a).auto_name.has_value());
  EXPECT_EQ(engine.session().auto_names.size(), 2U);

  // Without clips, the Clip Library's selection.
  edit_mut().selected_clips = {a};
  EXPECT_EQ(run("clip.auto_rename", Json{{"name", "Sel"}})["clips"], 1);
}

TEST_F(AutoRename, Refusals) {
  const ClipId a = add_clip(kA, 0, 100);
  struct Case {
    Json params;
    const char* message;
  };
  // The `number` and `zeros` rows are each one step over their limit. An explicit empty array gets
  // a different message from leaving `clips` out, which is checked after the loop.
  const std::vector<Case> cases = {
      {Json{{"clips", 5}}, "`clips` must be an array of ids"},
      {Json{{"clips", Json::array()}}, "select a clip in the Clip Library, or pass `clips`"},
      {Json{{"clips", Json{a.value, 99'999}}}, "no clip with id 99999"},
      {Json{{"clips", Json{a.value}}, {"zeros", 2}}, "`number`, `zeros` and `suffix` need a `name`"},
      {Json{{"clips", Json{a.value}}, {"name", "x"}, {"number", 1'000'000'000}},
       "`number` must be a whole number from 0 to 999999999"},
      {Json{{"clips", Json{a.value}}, {"name", "x"}, {"zeros", 10}}, "`zeros` must be a whole number from 0 to 9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fail("clip.auto_rename", c.params), bad("clip.auto_rename", c.message)) << c.params.dump();
  }
  // Without clips named or selected the row is not offered at all.
  EXPECT_EQ(fail("clip.auto_rename", Json::object()),
            "`clip.auto_rename` is not available: select a clip in the Clip Library");
}

class SilencePreview : public ClipTest {
 protected:
  SilencePreview() : ClipTest(split_fade_session()) {
    // Sound from 1 s to 2 s of the source, silence around it.
    load_audio([](std::int64_t f, std::size_t) { return f >= kRate && f < 2 * kRate ? 0.5F : 0.0F; });
    // The clip starts at 0 and plays the first three seconds of the source, so source positions
    // and timeline positions are the same numbers in these tests.
    add_clip(kA, 0, 3 * kRate);
  }
};

TEST_F(SilencePreview, SettingsAndTheirLimits) {
  namespace rs = davud_engine::cmd::remove_silence;
  struct Case {
    Json params;
    float threshold;
    std::int64_t min_length, pad_before, pad_after;
  };
  // Lengths come out in samples, 48 to the millisecond: 12.5 ms is 600. Numbers out of range are
  // clamped, so -120 dB becomes -96, 20,000 ms becomes 480,000 samples (10 s) and -5 ms becomes 0.
  // A value that is not a number, such as "9", leaves the default in place.
  const std::vector<Case> cases = {
      {Json::object(), -48.0F, 2'400, 240, 960},
      {Json{{"threshold_db", -120}, {"min_length_ms", 20'000}}, -96.0F, 480'000, 240, 960},
      {Json{{"threshold_db", 6}, {"min_length_ms", -5}, {"pad_after_ms", "9"}}, 0.0F, 0, 240, 960},
      {Json{{"threshold_db", "loud"}, {"min_length_ms", 12.5}, {"pad_before_ms", 1}}, -48.0F, 600, 48, 960},
  };
  for (const Case& c : cases) {
    Json params = c.params;
    params["track"] = "A";
    params["start"] = 0;
    // A short range will do, because the job is only inspected here and not run.
    params["end"] = 1'000;
    const auto job = rs::remove_silence_scan(engine, params);
    ASSERT_TRUE(job.has_value()) << c.params.dump();
    EXPECT_EQ(job->threshold_db, c.threshold) << c.params.dump();
    EXPECT_EQ(job->min_length, c.min_length) << c.params.dump();
    EXPECT_EQ(job->pad_before, c.pad_before) << c.params.dump();
    EXPECT_EQ(job->pad_after, c.pad_after) << c.params.dump();
    EXPECT_EQ(job->session, engine.snapshot());
    EXPECT_FALSE(job->stop->load());
  }
  EXPECT_EQ(fail("edit.remove_silence_preview", Json{{"start", 0}, {"end", 10}}),
            bad("edit.remove_silence_preview", "no tracks: pass `track`/`tracks` or select tracks"));
}

TEST_F(SilencePreview, PreviewListsTheRangesAndChangesNothing) {
  const Unchanged unchanged(engine);
  const std::size_t journal = engine.journal().entries().size();
  // The range runs to 100 s although the clip ends at 3 s; the empty stretch behind it must not
  // add a range.
  const Json answer = run("edit.remove_silence_preview", Json{{"track", "A"}, {"start", 0}, {"end", 100 * kRate}});
  ASSERT_EQ(answer["tracks"].size(), 1U);
  EXPECT_EQ(answer["tracks"][0]["track"], track(kA).value);
  const Json& ranges = answer["tracks"][0]["ranges"];
  ASSERT_EQ(ranges.size(), 1U);
  // A range covers the sound with its padding, not the silence: 48,000 - 240 = 47,760 to 96,000 +
  // 960 = 96,960. Each tolerance equals the padding, so an edge may lie anywhere from the bare
  // sound to twice the padding.
  EXPECT_NEAR(ranges[0][0].get<double>(), kRate - 240, 240);
  EXPECT_NEAR(ranges[0][1].get<double>(), 2 * kRate + 960, 960);
  EXPECT_TRUE(unchanged.still(engine));
  EXPECT_EQ(engine.journal().entries().size(), journal);
  EXPECT_TRUE(engine.undo_list().empty());
}

TEST_F(SilencePreview, AStoppedScanSaysSo) {
  auto job = davud_engine::cmd::remove_silence::remove_silence_scan(engine, Json{{"track", "A"}, {"start", 0}, {"end", 3 * kRate}});
  ASSERT_TRUE(job.has_value());
  // The flag is raised before run starts, so the outcome does not depend on timing between
  // threads.
  job->stop->store(true);
  const auto result = job->run();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), "`edit.remove_silence_preview` is not available: the scan was stopped");
}

}  // namespace clip_naming_silence_test
