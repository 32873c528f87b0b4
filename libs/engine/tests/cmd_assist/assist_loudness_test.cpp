// The assistant's loudness readings and the levels it sets, judged by
// ffmpeg's EBU R128 filter on renders of the same ranges of sox-made tracks.

#include <gtest/gtest.h>

#include <cmath>

#include "assist_fixture.h"
#include "davud/engine/cmd/assist/actions.h"
#include "davud/engine/cmd/assist/measure.h"
#include "davud/engine/cmd/assist/progress.h"
#include "davud/engine/engine.h"

namespace assist_loudness_test {

namespace as = davud_engine::cmd::assist;
namespace af = assist_fixture;
using Json = nlohmann::ordered_json;

// Pairs each engine figure with ffmpeg's reading of a render of the same range. Both tools are
// required, and a missing one fails the test before its body runs.
class AssistLoudnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(af::have("sox")) << "sox is needed for this test";
    ASSERT_TRUE(af::have("ffmpeg")) << "ffmpeg is needed for this test";
  }

  // ffmpeg's reading of [start, end) of the mix, or of one track soloed.
  af::Ebur128 judge(const af::Session& session, std::optional<af::TrackId> solo, std::int64_t start,
                    std::int64_t end, const std::string& name) {
    // A name used again overwrites its file, which does no harm because each render is read before
    // the next is written.
    const auto raw = af::fs::path(DAVUD_TEST_TMP) / (name + ".f32");
    const auto channels = af::bounce(session, solo, start, end, raw);
    const auto reading = af::ffmpeg_loudness(raw, channels);
    EXPECT_TRUE(reading.has_value()) << name;
    // With no reading the failure is already recorded and zeros are returned, so the test goes on
    // to its remaining cases.
    return reading.value_or(af::Ebur128{});
  }
};

TEST_F(AssistLoudnessTest, MeasureAgreesWithFfmpegOnTheSameRange) {
  af::Project p;
  const auto tone = p.add("Lead Vox", af::sox("synth 3 sine 1000 vol 0.2", "tone"), 0);
  // Starts at 24,000 samples, half a second in, and lasts 2.5 s, so it ends together with the tone
  // at 144,000.
  const auto noise = p.add("Drum Loop", af::sox("synth 2.5 pinknoise vol 0.3", "noise"), 24'000);
  // The render passes through this fader, so the measured value has to include it to agree with
  // ffmpeg.
  p.at(noise).mixer.volume_db = -4.0F;
  struct Case {
    std::optional<af::TrackId> track;
    std::int64_t start, end;
    const char* name;
  };
  // The last range, 1 s to 2.5 s, begins and ends inside both clips, which shows that only the
  // requested part is measured.
  const Case cases[] = {{tone, 0, 144'000, "tone"},
                        {noise, 24'000, 144'000, "noise"},
                        {std::nullopt, 0, 144'000, "mix"},
                        {std::nullopt, 48'000, 120'000, "mix part"}};
  for (const auto& c : cases) {
    const auto m = as::measure(p.session, c.track, false, c.start, c.end);
    const auto truth = judge(p.session, c.track, c.start, c.end, c.name);
    // ffmpeg prints its summary with one decimal, so rounding alone can use up 0.05 of this
    // tolerance.
    EXPECT_NEAR(m.lufs, truth.integrated, 0.1) << c.name;
    EXPECT_NEAR(m.true_peak_db, truth.true_peak, 0.2) << c.name << " lufs " << m.lufs << " vs " << truth.integrated;
  }
}

TEST_F(AssistLoudnessTest, AnalysisReportsTracksAndMix) {
  af::Project p;
  const auto vox = p.add("Lead Vox", af::sox("synth 3 sine 1000 vol 0.2", "vox"));
  // A factor of 0.0001 is -80 dB, well below the -70 LUFS absolute gate of EBU R128.
  p.add("Silence", af::sox("synth 3 sine 1000 vol 0.0001", "quiet"));
  p.add("Bus", af::sox("synth 3 sine 500 vol 0.1", "bus"), 0, davud_model::track::TrackKind::Aux);
  davud_engine::Engine engine(p.session);
  auto result = engine.execute("assist.analyze", Json::object());
  ASSERT_TRUE(result.has_value()) << result.error().display();
  const Json& report = *result;
  // Keys in sorted order, the near-silent track left out.
  EXPECT_EQ(report.begin().key(), "advice");
  ASSERT_EQ(report["tracks"].size(), 1U) << report.dump();
  const Json& entry = report["tracks"][0];
  // ordered_json iterates in the order keys were inserted, so this checks the order as the command
  // wrote it, not one imposed by the container.
  std::vector<std::string> keys;
  for (auto it = entry.begin(); it != entry.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"lufs", "role", "track", "true_peak_db"}));
  EXPECT_EQ(entry["role"], "lead vocal");
  const auto truth = judge(p.session, vox, 0, 144'000, "vox");
  EXPECT_NEAR(entry["lufs"].get<double>(), truth.integrated, 0.15);
  EXPECT_NEAR(entry["true_peak_db"].get<double>(), truth.true_peak, 0.25);
  // The Aux clip counts toward the mix but is not listed.
  const auto mix = judge(p.session, std::nullopt, 0, 144'000, "analysis mix");
  EXPECT_NEAR(report["mix"]["lufs"].get<double>(), mix.integrated, 0.15);
  EXPECT_TRUE(report["advice"].empty());
  // Analysis only reads, so it must not leave an undo step.
  EXPECT_TRUE(engine.undo_history().empty());
}

TEST_F(AssistLoudnessTest, AnalysisAdviceOnLoudMix) {
  af::Project p;
  // A peak of 0.98 is about -0.2 dBFS, above the -1 dBTP line, and the steady tone reads about as
  // high in LUFS, so both pieces of advice are due.
  p.add("Synth", af::sox("synth 2 sine 1000 vol 0.98", "loud"));
  as::Progress progress;
  const auto report = as::analyze_in(p.session, progress);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ((*report)["advice"],
            Json::parse(R"(["The mix peaks above -1 dBTP: lower the master or run Smart Master.",
                            "The mix is very loud already; leave headroom before mastering."])"));
  // The work here is one track plus the mix. The test of a track without clips ends at 1, the mix
  // alone.
  EXPECT_EQ(progress.done.load(), 2U);
  EXPECT_EQ(progress.total.load(), 2U);
}

TEST_F(AssistLoudnessTest, NoClipsGivesFloorValues) {
  af::Project p;
  p.add("Empty", {});
  as::Progress progress;
  const auto report = as::analyze_in(p.session, progress);
  ASSERT_TRUE(report.has_value());
  // Comparing the whole dump pins the key order, the -144.0 floor and the empty lists all at once.
  EXPECT_EQ(report->dump(), R"({"advice":[],"mix":{"lufs":-144.0,"true_peak_db":-144.0},"tracks":[]})");
  EXPECT_EQ(progress.total.load(), 1U);
  EXPECT_EQ(progress.done.load(), 1U);
}

TEST_F(AssistLoudnessTest, GainStagingReachesTheTarget) {
  af::Project p;
  // The tone reads about -26 LUFS, so some 8 dB of trim takes it to -18 with its peak also near
  // -18 dBFS, far from the peak limit.
  const auto quiet = p.add("Guitar", af::sox("synth 3 sine 1000 vol 0.05", "guitar"));
  const auto loud = p.add("Keys", af::sox("synth 3 pinknoise vol 0.5", "keys"));
  p.at(loud).mixer.volume_db = -10.0F;  // the fader is left out of the measurement
  davud_engine::Engine engine(p.session);
  auto result = engine.execute("assist.gain_stage", Json{{"target_lufs", -18}});
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ((*result)["target_lufs"], -18.0);
  ASSERT_EQ((*result)["tracks"].size(), 2U);
  EXPECT_EQ(engine.undo_history().back(), "Auto Gain Staging");
  EXPECT_EQ(engine.messages().back(), "DAVUD Assist: 2 tracks gain-staged to -18.0 LUFS");
  for (const auto id : {quiet, loud}) {
    // A copy of the session, so the engine keeps its faders. With the fader at 0 dB the render
    // shows what the trim alone achieved.
    auto session = engine.session();
    session.tracks.mut(*session.track_index(id)).mixer.volume_db = 0.0F;
    const auto truth = judge(session, id, 0, 144'000, "staged");
    // Trim may lift a track only until its peak reaches -3 dB. A peak below -3.2 means that limit
    // was not in play, so the loudness target must be met; otherwise the peak itself must sit at
    // the limit.
    if (truth.true_peak < -3.2) {
      EXPECT_NEAR(truth.integrated, -18.0, 0.2) << session.track(id)->name;
    } else {
      EXPECT_NEAR(truth.true_peak, -3.0, 0.2) << session.track(id)->name;  // the peak rule held it back
    }
  }
}

TEST_F(AssistLoudnessTest, SmartMixPlacesRoleChainAndFaders) {
  af::Project p;
  const auto bass = p.add("Bass DI", af::sox("synth 3 sine 110 vol 0.3", "bass"));
  const auto hats = p.add("Hi-Hat", af::sox("synth 3 whitenoise vol 0.1", "hats"));
  davud_engine::Engine engine(p.session);
  auto result = engine.execute("assist.mix", Json::object());
  ASSERT_TRUE(result.has_value()) << result.error().display();
  const Json& tracks = (*result)["tracks"];
  ASSERT_EQ(tracks.size(), 2U);
  // These texts describe the inserts checked at the end of the test: the low cut is the EQ's
  // hpf_freq in slot 0, and the compressor follows in slot 1.
  EXPECT_EQ(tracks[0]["chain"], Json::parse(R"(["low cut 28 Hz", "compressor 4:1"])"));
  EXPECT_EQ(tracks[0]["role"], "bass");
  EXPECT_EQ(tracks[1]["chain"], Json::parse(R"(["low cut 300 Hz"])"));
  EXPECT_EQ(tracks[1]["role"], "cymbals");
  EXPECT_EQ(engine.undo_history().back(), "Smart Mix");
  // Each fader puts its track where its role sits in the mix: kick -22 for bass, -29 for cymbals.
  const struct {
    af::TrackId id;
    double target;
  } judged[] = {{bass, -22.0}, {hats, -29.0}};
  // The soloed render runs through the new inserts and the fader together, so a fader worked out
  // without allowing for the low cut or the compressor would miss the target. The hats should end
  // up 7 dB below the bass.
  for (const auto& j : judged) {
    const double fader = engine.session().track(j.id)->mixer.volume_db;
    EXPECT_GE(fader, -40.0);
    EXPECT_LE(fader, 10.0);
    const auto truth = judge(engine.session(), j.id, 0, 144'000, "mixed");
    EXPECT_NEAR(truth.integrated, j.target, 0.3) << engine.session().track(j.id)->name;
  }
  const auto& slots = engine.session().track(bass)->mixer.inserts;
  EXPECT_EQ(slots[0]->plugin, "eq_7band");
  EXPECT_EQ(slots[0]->params.at("hpf_freq"), 28.0F);
  EXPECT_EQ(slots[1]->plugin, "compressor");
  EXPECT_EQ(slots[1]->params.at("knee"), 6.0F);
}

TEST_F(AssistLoudnessTest, SmartMasterReachesTheTarget) {
  af::Project p;
  p.add("Pad", af::sox("synth 4 pinknoise vol 0.08", "pad"));
  p.add("Lead", af::sox("synth 4 sine 660 vol 0.05", "lead"));
  davud_engine::Engine engine(p.session);
  // The trailing space is deliberate: the name is still recognised, and the report gives it back
  // without the space.
  auto result = engine.execute("assist.master", Json{{"target", "Spotify "}});
  ASSERT_TRUE(result.has_value()) << result.error().display();
  const Json& report = *result;
  EXPECT_EQ(report["target"], "Spotify");
  EXPECT_EQ(report["target_lufs"], -14.0);
  EXPECT_EQ(report["ceiling_dbtp"], -1.0);
  // Checked ahead of the render so that a target the command itself gave up on is told apart from
  // a wrong measurement.
  EXPECT_TRUE(report["reached"].get<bool>()) << report.dump();
  EXPECT_EQ(engine.undo_history().back(), "Smart Master");
  const auto& tracks = engine.session().tracks;
  // The project had no Master track, so the command made one, and it is the last in the list.
  const auto& master = tracks[tracks.size() - 1];
  EXPECT_EQ(master.kind, davud_model::track::TrackKind::Master);
  EXPECT_TRUE(master.name.starts_with("Master")) << master.name;  // the session numbers Master tracks
  // 192,000 samples are 4 s, the full length of both clips. The render includes the new Master
  // because no track is soloed.
  const auto truth = judge(engine.session(), std::nullopt, 0, 192'000, "mastered");
  // Two separate claims: the reported loudness matches the render, and the render lies at the
  // target. A report could be accurate about a level that missed.
  EXPECT_NEAR(truth.integrated, report["lufs"].get<double>(), 0.15);
  EXPECT_NEAR(truth.integrated, -14.0, 0.3) << report.dump();
  // The slack covers differences between two true-peak meters, so readings up to -0.8 dBTP pass.
  EXPECT_LE(truth.true_peak, -1.0 + 0.2);
}

}  // namespace assist_loudness_test
