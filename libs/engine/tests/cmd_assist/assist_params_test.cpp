// How the slow actions read their parameters and refuse what they cannot
// do: target clamping, delivery targets, and the error texts.

#include <gtest/gtest.h>

#include "assist_fixture.h"
#include "davud/engine/cmd/assist/actions.h"
#include "davud/engine/cmd/assist/measure.h"
#include "davud/engine/cmd/assist/progress.h"
#include "davud/engine/engine.h"

namespace assist_params_test {

namespace as = davud_engine::cmd::assist;
namespace af = assist_fixture;
using Json = nlohmann::ordered_json;

// Checks the slow actions along two paths. Calling gain_stage_in or master_in on a copy of the
// session gives direct access to the report, the bare error text and the Progress counters. Going
// through an Engine by command name shows what a caller of the command sees: the displayed error,
// the undo history and the session afterwards. Nearly all the audio is made by sox, so the fatal
// assertion in SetUp stops a test before its body when sox is absent.
class AssistParamsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(af::have("sox")) << "sox is needed for this test"; }
};

TEST_F(AssistParamsTest, GainStageTargetIsClamped) {
  af::Project p;
  const auto id = p.add("Vox", af::sox("synth 0.8 sine 1000 vol 0.1", "params vox"));
  struct Case {
    Json params;
    double target;
  };
  // Values outside -30 to -10 are pulled to the nearer end: -40 gives -30 and -5 gives -10. A
  // string or null counts as no value, so it gives the same -20 as an empty object instead of an
  // error. -24.5 comes back as it is, so the target is not rounded to whole numbers.
  const Case cases[] = {{Json{{"target_lufs", -40}}, -30.0}, {Json{{"target_lufs", -5}}, -10.0},
                        {Json{{"target_lufs", "x"}}, -20.0}, {Json{{"target_lufs", nullptr}}, -20.0},
                        {Json::object(), -20.0},             {Json{{"target_lufs", -24.5}}, -24.5}};
  for (const auto& c : cases) {
    // Each case works on its own copy, so gain staged for one target cannot alter what the next
    // case measures.
    af::Session copy = p.session;
    as::Progress progress;
    const std::vector<af::TrackId> ids{id};
    const auto report = as::gain_stage_in(copy, ids, c.params, progress);
    ASSERT_TRUE(report.has_value()) << c.params.dump();
    // Exact comparison of doubles works here because each expected value, -24.5 included, has an
    // exact binary form.
    EXPECT_EQ((*report)["target_lufs"].get<double>(), c.target) << c.params.dump();
  }
}

TEST_F(AssistParamsTest, GainStageSkipsWhatCannotBeMeasured) {
  af::Project p;
  const auto muted = p.add("Muted Vox", af::sox("synth 0.8 sine 1000 vol 0.03", "muted vox"));
  p.at(muted).mixer.mute = true;
  p.add("Empty", {});
  davud_engine::Engine engine(p.session);
  // The default set leaves the muted track out, so nothing has audio.
  auto refused = engine.execute("assist.gain_stage", Json::object());
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().display().find("no track has audio to measure"), std::string::npos);
  // A refused command must leave no undo step, or the user could undo something that never
  // happened.
  EXPECT_TRUE(engine.undo_history().empty());
  // Named explicitly, the muted track is staged.
  auto named = engine.execute("assist.gain_stage", Json{{"tracks", Json::array({"Muted Vox"})}});
  ASSERT_TRUE(named.has_value()) << named.error().display();
  EXPECT_EQ((*named)["tracks"].size(), 1U);
  // The trim needed is about -20 - (-30) = 10 dB. The bound of 5 proves a real raise without tying
  // the test to the exact loudness measured.
  EXPECT_GT(engine.session().track(muted)->mixer.trim_db, 5.0F);  // about -30 LUFS raised to -20
  auto unknown = engine.execute("assist.gain_stage", Json{{"tracks", Json::array({"Nobody"})}});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_NE(unknown.error().display().find("unknown track"), std::string::npos) << unknown.error().display();
}

TEST_F(AssistParamsTest, MasterTargetsAndRefusals) {
  af::Project p;
  p.add("Pad", af::sox("synth 0.8 pinknoise vol 0.2", "params pad"));
  struct Case {
    Json params;
    const char* label;
    double lufs;
    double ceiling;
  };
  // An explicit lufs or ceiling replaces the one that comes with the target, then is clamped: -30
  // becomes -24 and -2 becomes -6, while a ceiling of 1 becomes 0 and -9 becomes -3. A target that
  // is not a string falls back to streaming at -14 and -1. The accented spelling must still find
  // Apple Music and its -16.
  const Case cases[] = {
      {Json{{"target", "amazon"}, {"lufs", -30}, {"ceiling", 1}}, "Amazon Music", -24.0, 0.0},
      {Json{{"target", 5}}, "streaming", -14.0, -1.0},
      {Json{{"target", "Àpple"}}, "Apple Music", -16.0, -1.0},
      {Json{{"lufs", -2}, {"ceiling", -9}}, "streaming", -6.0, -3.0},
  };
  for (const auto& c : cases) {
    af::Session copy = p.session;
    as::Progress progress;
    const auto report = as::master_in(copy, c.params, progress);
    ASSERT_TRUE(report.has_value()) << c.params.dump() << report.error();
    EXPECT_EQ((*report)["target"], c.label) << c.params.dump();
    EXPECT_EQ((*report)["target_lufs"].get<double>(), c.lufs) << c.params.dump();
    EXPECT_EQ((*report)["ceiling_dbtp"].get<double>(), c.ceiling) << c.params.dump();
    // A finished run must have counted every step it announced, so that a progress display reaches
    // its end.
    EXPECT_EQ(progress.done.load(), progress.total.load());
  }
  davud_engine::Engine engine(p.session);
  auto unknown = engine.execute("assist.master", Json{{"target", "Vinyl Club"}});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_NE(unknown.error().display().find("unknown target `Vinyl Club`"), std::string::npos);
  EXPECT_EQ(engine.session().tracks.size(), 1U);  // no Master made on a refusal

  // A track without clips and a clip that is all but inaudible are refused with different texts,
  // so each gets a project of its own.
  af::Project empty;
  empty.add("Nothing", {});
  davud_engine::Engine bare(empty.session);
  auto no_clips = bare.execute("assist.master", Json::object());
  ASSERT_FALSE(no_clips.has_value());
  EXPECT_NE(no_clips.error().display().find("the project has no clips to master"), std::string::npos);

  af::Project silent;
  // A gain of 0.00001 is 20 * log10(0.00001) = -100 dB: the clip exists, yet the mix must still be
  // refused as silent.
  silent.add("Quiet", af::sox("synth 0.8 sine 1000 vol 0.00001", "params quiet"));
  davud_engine::Engine hush(silent.session);
  auto quiet = hush.execute("assist.master", Json::object());
  ASSERT_FALSE(quiet.has_value());
  EXPECT_NE(quiet.error().display().find("the mix is silent"), std::string::npos);
  EXPECT_EQ(hush.session().tracks.size(), 1U);
}

// A mix whose every clip plays digital silence is told without rendering it,
// so Smart Master refuses at once; anything that may sound is rendered.
TEST_F(AssistParamsTest, ASilentMixIsToldWithoutRenderingIt) {
  const af::Channels silence{std::vector<float>(48000, 0.0F)};
  struct Case {
    const char* name;
    bool tone;
    bool muted_tone;
    bool silent;
  };
  // A muted clip counts as silence, so the third case is as silent as the first, although its
  // audio holds a tone.
  const Case cases[] = {
      {"only silence", false, false, true},
      {"a tone beside it", true, false, false},
      {"a muted tone beside it", false, true, true},
  };
  for (const auto& c : cases) {
    af::Project p;
    p.add("Quiet", silence);
    if (c.tone || c.muted_tone) {
      const auto tone = p.add("Tone", af::sox("synth 0.8 sine 440 vol 0.3", "silent mix tone"));
      // The mute is set on the clip and not on the track's mixer, so this case covers clip mutes
      // alone.
      if (c.muted_tone) p.at(tone).clipsets[p.at(tone).active_clipset].clips.mut(0).muted = true;
    }
    EXPECT_EQ(as::cannot_sound(p.session), c.silent) << c.name;
  }
  af::Project p;
  p.add("Quiet", silence);
  af::Session copy = p.session;
  as::Progress progress;
  const auto report = as::master_in(copy, Json::object(), progress);
  ASSERT_FALSE(report.has_value());
  // The direct call returns the bare text, so it can be compared whole. Errors read through an
  // Engine are searched for the phrase instead, since display() may put more around it.
  EXPECT_EQ(report.error(), "the mix is silent");
  EXPECT_EQ(progress.total.load(), 0U) << "refused before any step began";
}

TEST_F(AssistParamsTest, MasterChainKeepsOtherInsertsAndFillsFreeSlots) {
  af::Project p;
  p.add("Pad", {});
  const auto master = p.add("Master", {}, 0, davud_model::track::TrackKind::Master);
  auto& slots = p.at(master).mixer.inserts;
  // The existing EQ is reused in place, with its 300 Hz low cut set to 25. Slots 1 and 9 belong to
  // the user, so the compressor and tape machine go to the free slots 2 and 3, and the maximizer
  // to slot 8.
  slots[0] = davud_model::mixer::Insert::create("eq_7band");
  slots[0]->params["hpf_freq"] = 300.0F;
  slots[1] = davud_model::mixer::Insert::create("plate_reverb");
  slots[9] = davud_model::mixer::Insert::create("chorus");
  p.at(master).mixer.volume_db = -7.0F;
  as::master_chain(p.session, master, -1.0F, 40.0F);
  const auto& strip = p.session.track(master)->mixer;
  // The fader started at -7 dB, so 0 here shows that master_chain resets it.
  EXPECT_EQ(strip.volume_db, 0.0F);
  std::vector<std::string> plugins;
  // An empty string stands for a free slot, which lets one comparison check both the plugins and
  // their positions.
  for (const auto& slot : strip.inserts) plugins.push_back(slot ? slot->plugin : "");
  EXPECT_EQ(plugins, (std::vector<std::string>{"eq_7band", "plate_reverb", "compressor", "tape_machine", "", "", "",
                                               "", "maximizer", "chorus"}));
  EXPECT_EQ(strip.inserts[0]->params.at("hpf_freq"), 25.0F);
  EXPECT_EQ(strip.inserts[8]->params.at("threshold"), -30.0F);  // the drive is held to 30 dB
  EXPECT_EQ(strip.inserts[8]->params.at("ceiling"), -1.0F);
}

}  // namespace assist_params_test
