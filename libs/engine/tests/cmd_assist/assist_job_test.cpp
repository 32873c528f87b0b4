// Background assistant jobs and assist.apply: the changes object a job
// leaves, applying it as one undo step, cancelling, the refusal of bad
// entries, and spotting edits made while a job ran.

#include <gtest/gtest.h>

#include <thread>

#include "assist_fixture.h"
#include "davud/engine/cmd/assist/job.h"
#include "davud/engine/cmd/assist/progress.h"
#include "davud/engine/engine.h"
#include "davud/json/value_codec.h"

namespace assist_job_test {

namespace as = davud_engine::cmd::assist;
namespace af = assist_fixture;
using Json = nlohmann::ordered_json;
using davud_model::track::TrackKind;

// Builds one entry in the shape assist.apply reads. The levels are Json rather than numbers so
// that a case can also pass null or a string.
Json strip(std::uint64_t id, Json trim, Json volume, Json inserts = Json::array()) {
  Json out = Json::object();
  out["id"] = id;
  out["trim_db"] = std::move(trim);
  out["volume_db"] = std::move(volume);
  out["inserts"] = std::move(inserts);
  return out;
}

// Gives each test an engine over two tracks without clips; the strips alone are under test, so no
// audio tool is needed.
class AssistApplyTest : public ::testing::Test {
 protected:
  AssistApplyTest() {
    a_ = p_.add("A", {});
    b_ = p_.add("B", {});
    engine_.emplace(p_.session);
  }
  af::Project p_;
  af::TrackId a_, b_;
  // Optional because the engine can be built only after the constructor body has added the tracks
  // to the session.
  std::optional<davud_engine::Engine> engine_;
};

TEST_F(AssistApplyTest, SetsStripsClampsAndCountsAsOneStep) {
  const Json eq = davud_json::to_value(davud_model::mixer::Insert::create("eq_7band"));
  Json params = Json::object();
  // Four entries but three count: id 999 matches no track and is passed over, while B counts
  // twice. For A, 30 is clamped to 24 and -200 to -144, and the leading null keeps slot 0 empty so
  // the EQ lands in slot 1.
  params["tracks"] = Json::array({strip(a_.value, 30, -200, Json::array({nullptr, eq})), strip(999, 1, 1),
                                  strip(b_.value, -3.5, 2), strip(b_.value, -1, 1)});
  auto result = engine_->execute("assist.apply", params);
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ(result->dump(), R"({"applied":3})");
  const auto& a = engine_->session().track(a_)->mixer;
  EXPECT_EQ(a.trim_db, 24.0F);
  EXPECT_EQ(a.volume_db, -144.0F);
  ASSERT_EQ(a.inserts.size(), davud_model::mixer::kInsertSlots);  // sanitized back to ten slots
  EXPECT_FALSE(a.inserts[0].has_value());
  EXPECT_EQ(a.inserts[1]->plugin, "eq_7band");
  EXPECT_EQ(engine_->session().track(b_)->mixer.trim_db, -1.0F);  // later entries last
  EXPECT_EQ(engine_->undo_history(), (std::vector<std::string>{"DAVUD Assist"}));
  // One undo has to take back the whole batch, so A goes from 24 dB to its initial 0 dB.
  ASSERT_TRUE(engine_->undo());
  EXPECT_EQ(engine_->session().track(a_)->mixer.trim_db, 0.0F);
}

TEST_F(AssistApplyTest, RefusalsChangeNothing) {
  struct Case {
    Json params;
    const char* message;
  };
  // Drops the key altogether, which is a different case from an empty list: an empty list is
  // valid.
  Json no_inserts = strip(1, 0, 0);
  no_inserts.erase("inserts");
  // Messages are matched as substrings, so "bad inserts: " stands for any detail that follows it.
  // Ids must be whole and not negative, which rules out -1 and 2.5. The case with "loud" puts a
  // valid entry for A ahead of the bad one for B, to prove that all entries are checked before any
  // is written.
  const Case cases[] = {
      {Json::object(), "nothing to apply"},
      {Json{{"tracks", Json::array()}}, "nothing to apply"},
      {Json{{"tracks", "x"}}, "nothing to apply"},
      {Json{{"tracks", Json::array({strip(a_.value, 1, 1), strip(b_.value, 1, "loud")})}},
       "`volume_db` must be a number"},
      {Json{{"tracks", Json::array({strip(a_.value, nullptr, 1)})}}, "`trim_db` must be a number"},
      {Json{{"tracks", Json::array({Json{{"id", -1}, {"trim_db", 0}, {"volume_db", 0}, {"inserts", Json::array()}}})}},
       "each track needs an `id`"},
      {Json{{"tracks", Json::array({Json{{"id", 2.5}, {"trim_db", 0}, {"volume_db", 0}, {"inserts", Json::array()}}})}},
       "each track needs an `id`"},
      {Json{{"tracks", Json::array({no_inserts})}}, "bad inserts: "},
      {Json{{"master", Json{{"trim_db", 0}, {"volume_db", 0}, {"inserts", 5}}}}, "bad inserts: "},
  };
  for (const auto& c : cases) {
    const auto before = engine_->snapshot();
    auto result = engine_->execute("assist.apply", c.params);
    ASSERT_FALSE(result.has_value()) << c.params.dump();
    EXPECT_NE(result.error().display().find(c.message), std::string::npos) << result.error().display();
    EXPECT_NE(result.error().display().find("assist.apply"), std::string::npos);
    // tracks[0] is A, the track whose valid entry precedes a bad one; writing entries as they are
    // read would show up here as a trim of 1 dB.
    EXPECT_EQ(engine_->session().tracks[0].mixer, before->tracks[0].mixer);
    // Guards the master case: a Master track must not be created before its inserts have been
    // accepted.
    EXPECT_EQ(engine_->session().tracks.size(), before->tracks.size());
  }
  // All cases ran on the same engine, so a step left behind by any one of them would show.
  EXPECT_TRUE(engine_->undo_history().empty());
}

TEST_F(AssistApplyTest, MasterEntryMakesTheMaster) {
  Json params = Json::object();
  // No track has id 77, yet the entry is applied: a master entry doesn't depend on its id matching
  // a track. The new Master counts as one applied strip and ends up last in the track list.
  params["master"] = strip(77, -2, -6);
  auto result = engine_->execute("assist.apply", params);
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ((*result)["applied"], 1);
  const auto& last = engine_->session().tracks[engine_->session().tracks.size() - 1];
  EXPECT_EQ(last.kind, TrackKind::Master);
  EXPECT_TRUE(last.name.starts_with("Master")) << last.name;  // the session numbers Master tracks
  EXPECT_EQ(last.channels(), 2U);
  EXPECT_EQ(last.mixer.volume_db, -6.0F);
}

class AssistJobTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a machine without sox gets this
  // message instead of confusing level errors.
  void SetUp() override { ASSERT_TRUE(af::have("sox")) << "sox is needed for this test"; }
};

TEST_F(AssistJobTest, GainStageJobOnAWorkerThenApply) {
  af::Project p;
  // A peak of 0.05 is about -26 dBFS, and a 1 kHz sine at that level on both channels reads about
  // -26 LUFS. The 6 dB of trim expected at the end therefore brings it to about -20 LUFS.
  const auto vox = p.add("Vox", af::sox("synth 1.5 sine 1000 vol 0.05", "job vox"));
  p.add("Room", {});
  davud_engine::Engine engine(p.session);
  const auto start = engine.snapshot();
  as::Progress progress;
  // Starts as an error, so the test can't pass on a result the worker never wrote.
  std::expected<as::JobResult, std::string> result = std::unexpected(std::string("not run"));
  std::thread worker([&] { result = as::job(start, "assist.gain_stage", Json::object(), progress); });
  // The join must come before any check: it makes the worker's write to the result visible here,
  // and a fatal check that returned earlier would destroy a joinable thread and end the process.
  worker.join();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(engine.snapshot(), start);  // the job worked on its own copy
  EXPECT_EQ(engine.session().track(vox)->mixer.trim_db, 0.0F);
  EXPECT_FLOAT_EQ(progress.fraction(), 1.0F);
  ASSERT_TRUE(result->changes.has_value());
  const Json& changes = *result->changes;
  // Room has no clips and so gets no entry.
  ASSERT_EQ(changes["tracks"].size(), 1U);  // only the changed strip
  EXPECT_FALSE(changes.contains("master"));
  EXPECT_EQ(changes["tracks"][0]["id"], vox.value);
  // Has to be asked before applying, since assist.apply itself moves the strip away from the
  // snapshot.
  EXPECT_TRUE(as::edited_meanwhile(*start, engine.session(), changes).empty());
  auto applied = engine.execute("assist.apply", changes);
  ASSERT_TRUE(applied.has_value()) << applied.error().display();
  EXPECT_NEAR(engine.session().track(vox)->mixer.trim_db, 6.0F, 0.3F);
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"DAVUD Assist"}));
}

TEST_F(AssistJobTest, MasterJobWithoutMasterCarriesOne) {
  af::Project p;
  p.add("Pad", af::sox("synth 1.5 pinknoise vol 0.1", "job pad"));
  // A job needs only a shared, constant session, not an engine; the engine made further down
  // serves just to apply the changes.
  const auto start = std::make_shared<const af::Session>(p.session);
  as::Progress progress;
  auto result = as::job(start, "assist.master", Json{{"target", "podcast"}}, progress);
  ASSERT_TRUE(result.has_value()) << result.error();
  const Json& changes = *result->changes;
  ASSERT_TRUE(changes.contains("master"));
  // The tracks key is present even with nothing in it, and mastering leaves the other strips
  // alone.
  EXPECT_TRUE(changes["tracks"].empty());
  EXPECT_EQ(changes["master"]["volume_db"], 0.0);
  davud_engine::Engine engine(p.session);
  ASSERT_TRUE(engine.execute("assist.apply", changes).has_value());
  const auto& last = engine.session().tracks[engine.session().tracks.size() - 1];
  EXPECT_EQ(last.kind, TrackKind::Master);
  // With ten slots this is index 9, the end of the strip's insert list.
  EXPECT_EQ(last.mixer.inserts[davud_model::mixer::kInsertSlots - 1]->plugin, "maximizer");
}

TEST_F(AssistJobTest, CancelledAndUnknownJobs) {
  af::Project p;
  p.add("Vox", af::sox("synth 1 sine 1000 vol 0.1", "cancel vox"));
  const auto start = std::make_shared<const af::Session>(p.session);
  for (const char* action : {"assist.analyze", "assist.gain_stage", "assist.mix", "assist.master"}) {
    // A fresh Progress for each action, cancelled before the job starts, so every action has to
    // notice the request by itself instead of returning a result.
    as::Progress progress;
    progress.cancel();
    auto result = as::job(start, action, Json::object(), progress);
    ASSERT_FALSE(result.has_value()) << action;
    EXPECT_EQ(result.error(), "cancelled") << action;
  }
  // Not cancelled, so the error that comes back is about the action's name and not "cancelled".
  as::Progress progress;
  auto unknown = as::job(start, "assist.routing", Json::object(), progress);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "`assist.routing` is not an Assist action");
  EXPECT_EQ(start->tracks[0].mixer, p.session.tracks[0].mixer);
}

TEST_F(AssistJobTest, AnalysisLeavesNoChangesAndEmptyChangesApplyNothing) {
  af::Project p;
  p.add("Vox", af::sox("synth 1 sine 1000 vol 0.1", "vox nothing"));
  const auto start = std::make_shared<const af::Session>(p.session);
  as::Progress progress;
  const auto report = as::job(start, "assist.analyze", Json::object(), progress);
  ASSERT_TRUE(report.has_value());
  // An analysis leaves no changes object at all, which differs from a changes object with an empty
  // track list, tried next.
  EXPECT_FALSE(report->changes.has_value());
  davud_engine::Engine engine(p.session);
  auto applied = engine.execute("assist.apply", Json{{"tracks", Json::array()}});
  ASSERT_FALSE(applied.has_value());
  EXPECT_NE(applied.error().display().find("nothing to apply"), std::string::npos);
}

// Edits made while a job ran must not be silently undone: the tracks whose
// strips moved since the job's snapshot are named, so nothing is applied.
TEST(AssistEditedMeanwhileTest, NamesTracksChangedSinceTheSnapshot) {
  af::Project p;
  const auto a = p.add("A", {});
  const auto b = p.add("B", {});
  const auto gone = p.add("Gone", {});
  // The state as the job saw it. Later edits are made on copies of the project, so this one stays
  // put.
  const af::Session start = p.session;
  Json changes = Json::object();
  // These levels differ from the snapshot on purpose: the comparison is between snapshot and
  // current session, so the "nothing" case must still name no track.
  changes["tracks"] = Json::array({strip(a.value, 3, 0), strip(b.value, 2, 0), strip(gone.value, 1, 0)});
  struct Case {
    const char* what;
    std::function<void(af::Project&)> edit;
    std::vector<std::string> names;
  };
  // A deleted track is not named, as it has no strip left to overwrite, and a new name alone
  // doesn't count because it is not part of the strip.
  const Case cases[] = {
      {"nothing", [](af::Project&) {}, {}},
      {"fader of B", [&](af::Project& q) { q.at(b).mixer.volume_db = -3.0F; }, {"B"}},
      {"insert on A", [&](af::Project& q) { q.at(a).mixer.inserts[4] = davud_model::mixer::Insert::create("chorus"); },
       {"A"}},
      {"mute of A and trim of B",
       [&](af::Project& q) {
         // Mute counts as an edit although the entries built by strip() carry only trim, volume
         // and inserts. Two changed tracks are named in the order of the changes.
         q.at(a).mixer.mute = true;
         q.at(b).mixer.trim_db = 1.0F;
       },
       {"A", "B"}},
      {"deleted track", [&](af::Project& q) { q.session.tracks.erase(*q.session.track_index(gone)); }, {}},
      {"name only", [&](af::Project& q) { q.at(a).name = "A2"; }, {}},
  };
  for (const auto& c : cases) {
    // Copying the project keeps its track ids, so a, b and gone stay valid in every copy, and no
    // case sees the edit of the one before.
    af::Project now = p;
    c.edit(now);
    EXPECT_EQ(as::edited_meanwhile(start, now.session, changes), c.names) << c.what;
  }
  Json with_master = Json{{"tracks", Json::array()}, {"master", strip(0, 0, 0)}};
  af::Project now = p;
  now.session.add_track(TrackKind::Master, davud_model::mixer::ChannelFormat::stereo(), "Main");
  // The snapshot had no Master, so one added since then counts as an edit when the changes carry a
  // master entry.
  EXPECT_EQ(as::edited_meanwhile(start, now.session, with_master), (std::vector<std::string>{"Main"}));
  // With no Master on either side there is nothing to protect, and the master entry alone raises
  // no objection.
  EXPECT_TRUE(as::edited_meanwhile(start, p.session, with_master).empty());
}

}  // namespace assist_job_test
