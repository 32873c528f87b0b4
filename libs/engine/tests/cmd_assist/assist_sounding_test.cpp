// The assistants read the mix only where clips sound: on a project with
// sound at 0:00 and near 10:00 (and effects ringing on after their clips) their
// reports are those the whole windows gave when every silent second was rendered.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string_view>
#include <utility>

#include "assist_fixture.h"
#include "davud/engine/cmd/assist/actions.h"
#include "davud/engine/cmd/assist/measure.h"
#include "davud/engine/engine.h"

namespace assist_sounding_test {

namespace af = assist_fixture;
using Json = nlohmann::ordered_json;

// Inside the mix's 600-second window, so that both stretches of sound are measured.
constexpr std::int64_t kFar = std::int64_t{af::kRate} * 597;

af::Project near_and_far() {
  af::Project p;
  const char* names[] = {"Kick", "Bass", "Lead Vocal", "Keys"};
  const char* tones[] = {"synth 1 sine 60 vol 0.5", "synth 2 sawtooth 82 vol 0.2", "synth 1.5 sine 440 tremolo 5 vol 0.3",
                         "synth 1 square 330 vol 0.1"};
  for (int i = 0; i < 4; ++i) {
    const auto audio = af::sox(tones[i], std::string("sounding") + std::to_string(i));
    const auto id = p.add(names[i], audio, 0);
    auto& track = p.at(id);
    auto& clips = track.clipsets[track.active_clipset].clips;
    // The same audio again near ten minutes in.
    auto again = clips.front();
    again.id = p.session.new_clip_id();
    again.start = kFar + 4'800 * i;
    clips.push_back(again);
  }
  // Effects that hold a state from one clip to the next: a slow compressor
  // and a delayed copy ringing on after the keys.
  auto& keys = p.at(p.session.tracks[3].id);
  const std::pair<std::string_view, float> slow[] = {{"threshold", -30}, {"ratio", 4}, {"release", 2000}};
  const std::pair<std::string_view, float> later[] = {{"delay_ms", 900}};
  EXPECT_TRUE(davud_engine::cmd::assist::put_insert(keys.mixer.inserts, "compressor", slow));
  EXPECT_TRUE(davud_engine::cmd::assist::put_insert(keys.mixer.inserts, "time_shift", later));
  return p;
}

Json run(const af::Project& p, const char* command, const Json& params = Json::object()) {
  davud_engine::Engine engine(p.session);
  auto out = engine.execute(command, params);
  EXPECT_TRUE(out) << command << ": " << (out ? "" : out.error().display());
  return out ? *out : Json();
}

TEST(AssistSounding, ReportsOfSoundAtTheStartAndTenMinutesInAreThoseOfTheWholeWindows) {
  if (!af::have("sox")) GTEST_SKIP() << "sox is needed";
  const af::Project p = near_and_far();
  EXPECT_EQ(run(p, "assist.analyze").dump(), R"({"advice":["The mix peaks above -1 dBTP: lower the master or run Smart Master.","The mix is very loud already; leave headroom before mastering."],"mix":{"lufs":-9.7,"true_peak_db":-0.3},"tracks":[{"lufs":-10.3,"role":"kick","track":"Kick","true_peak_db":-6.0},{"lufs":-17.5,"role":"bass","track":"Bass","true_peak_db":-12.1},{"lufs":-13.4,"role":"lead vocal","track":"Lead Vocal","true_peak_db":-10.5},{"lufs":-25.7,"role":"keys","track":"Keys","true_peak_db":-19.0}]})");
  EXPECT_EQ(run(p, "assist.mix").dump(), R"({"tracks":[{"chain":["low cut 28 Hz","compressor 3:1"],"fader_db":-1.5,"role":"kick","track":"Kick"},{"chain":["low cut 28 Hz","compressor 4:1"],"fader_db":-1.9,"role":"bass","track":"Bass"},{"chain":["low cut 90 Hz","compressor 3:1"],"fader_db":0.0,"role":"lead vocal","track":"Lead Vocal"},{"chain":["low cut 70 Hz"],"fader_db":-0.9,"role":"keys","track":"Keys"}]})");
  EXPECT_EQ(run(p, "assist.master", {{"target", "spotify"}}).dump(), R"({"ceiling_dbtp":-1.0,"limiter_drive_db":0.0,"lufs":-13.3,"reached":true,"target":"Spotify","target_lufs":-14.0,"true_peak_db":-3.9})");
}

TEST(AssistSounding, TheMixReadWhereClipsSoundMeasuresAsTheWholeWindow) {
  if (!af::have("sox")) GTEST_SKIP() << "sox is needed";
  const af::Project p = near_and_far();
  namespace assist = davud_engine::cmd::assist;
  const std::int64_t end = kFar + 10 * std::int64_t{af::kRate};
  const auto whole = assist::measure_mix(p.session, 0, end, assist::Reading::Whole);
  const auto sounding = assist::measure_mix(p.session, 0, end, assist::Reading::WhereClipsSound);
  EXPECT_NEAR(sounding.lufs, whole.lufs, 1e-3);
  EXPECT_NEAR(sounding.true_peak_db, whole.true_peak_db, 1e-3);
  EXPECT_GT(whole.lufs, -30.0F);
}

// A mix on a clock of its own (a chorus) is read sample by sample from the
// window's start, but only until its last clip has rung out and it has stayed
// quiet: a clip far past the window (as at 2^40 samples) does not make it
// read ten minutes of silence. A generator that keeps sounding is read on.
TEST(AssistSounding, AMixOnAClockOfItsOwnIsReadUntilItHasRungOutNotToTheWindowsEnd) {
  if (!af::have("sox")) GTEST_SKIP() << "sox is needed";
  namespace assist = davud_engine::cmd::assist;
  af::Project p;
  const auto voice = p.add("Voice", af::sox("synth 1 sine 440 vol 0.3", "clocked0"), 0);
  p.add("Far", af::sox("synth 1 sine 220 vol 0.3", "clocked1"), std::int64_t{1} << 40);
  const std::pair<std::string_view, float> chorus[] = {{"mix", 50}};
  ASSERT_TRUE(assist::put_insert(p.at(voice).mixer.inserts, "chorus", chorus));
  const auto span = assist::mix_span(p.session);
  ASSERT_TRUE(span);
  const assist::Span w = assist::window(p.session, *span, assist::kMixWindowSeconds);
  ASSERT_EQ(w.end - w.start, std::int64_t{af::kRate} * 600);

  const auto whole = assist::measure_mix(p.session, w.start, w.end, assist::Reading::Whole);
  const auto read = assist::measure_mix(p.session, w.start, w.end);
  EXPECT_NEAR(read.lufs, whole.lufs, 1e-3);
  EXPECT_NEAR(read.true_peak_db, whole.true_peak_db, 1e-3);
  EXPECT_GT(whole.lufs, -40.0F);
  EXPECT_EQ(whole.rendered, w.end - w.start);
  EXPECT_LT(read.rendered, std::int64_t{af::kRate} * 10) << "frames read of a mix one second long";

  const std::pair<std::string_view, float> tone[] = {{"level", -20}};
  ASSERT_TRUE(assist::put_insert(p.at(voice).mixer.inserts, "signal_generator", tone));
  EXPECT_EQ(assist::measure_mix(p.session, w.start, w.end).rendered, w.end - w.start)
      << "a generator sounds on through the window";
}

}  // namespace assist_sounding_test
