// A soloed measurement renders only what can be heard under the solo: the
// result must equal, sample for sample, the render of the whole session with
// the same solo, on a session whose buses, sends, keys, instruments, muted
// delaying processors and master automation all bear on what is heard.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "../busy_mix.h"
#include "davud/engine/cmd/assist/measure.h"
#include "davud/midi/sequence.h"
#include "davud/mix/soloed.h"
#include "davud/mix/track_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace assist_soloed_test {
namespace assist_soloed_test_detail {

namespace as = davud_engine::cmd::assist;
using busy_mix::busy_mix;
using busy_mix::kFrames;
using busy_mix::Mix;
using davud_model::BusId;
using davud_model::TrackId;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Insert;
using davud_model::mixer::Route;
using davud_model::session::Session;
using davud_model::track::TrackKind;

struct Case {
  const char* soloed;
  bool unity;
  std::set<std::string> kept;
  std::set<std::string> emptied;  // kept without their clips and instrument
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // The reverb and the drum bus's compressor report no delay: unheard,
      // they go; the maximizer and the pitch shifter delay the mix and stay.
      {"Lead", false, {"Lead", "Verb Return", "Safe", "Pad", "Choir"}, {"Pad", "Choir"}},
      {"Kick", true, {"Kick", "Drum Bus", "Safe", "Pad", "Choir"}, {"Pad", "Choir"}},
      {"Bass", false, {"Bass", "Ghost", "Safe", "Pad", "Choir"}, {"Pad", "Choir"}},
      {"Keys", true, {"Keys", "Safe", "Pad", "Choir"}, {"Pad", "Choir"}},
      {"Pad", false, {"Pad", "Safe", "Choir"}, {"Choir"}},
  };
  return table;
}

TEST(AssistSoloed, KeepsWhatCanBeHeardKeysAndDelays) {
  const Mix m = busy_mix();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.soloed);
    Session copy = davud_mix::solo::soloed(m.session, m.name(c.soloed), c.unity);
    davud_mix::solo::keep_what_is_heard(copy);
    std::set<std::string> kept;
    std::set<std::string> emptied;
    for (const auto& track : copy.tracks) {
      kept.insert(track.name);
      const auto& before = *m.session.track(track.id);
      const bool had = !before.clips().empty() || before.instrument;
      if (had && track.clips().empty() && !track.instrument) emptied.insert(track.name);
      if (!emptied.contains(track.name)) {
        EXPECT_TRUE(track.clips() == before.clips()) << track.name;
      }
    }
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(emptied, c.emptied);
  }
}

TEST(AssistSoloed, AnotherMakersPlugInMayDelaySoItsStripStays) {
  Mix m = busy_mix();
  m.at(m.name("Drum Bus")).mixer.inserts[1] = Insert::create("clap:com.example.delay");
  Session copy = davud_mix::solo::soloed(m.session, m.name("Lead"), false);
  davud_mix::solo::keep_what_is_heard(copy);
  EXPECT_NE(copy.track(m.name("Drum Bus")), nullptr);
}

TEST(AssistSoloed, RendersWhatTheWholeSessionRenders) {
  const Mix m = busy_mix();
  constexpr std::int64_t kStart = 1000;
  constexpr std::int64_t kEnd = kFrames + 4000;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.soloed);
    const TrackId track = m.name(c.soloed);
    const Session whole = davud_mix::solo::soloed(m.session, track, c.unity);
    Session kept = whole;
    davud_mix::solo::keep_what_is_heard(kept);
    ASSERT_LT(kept.tracks.size(), whole.tracks.size());
    const auto expected = davud_mix::offline::render_range(whole, kStart, kEnd, 2048);
    const auto got = davud_mix::offline::render_range(kept, kStart, kEnd, 2048);
    ASSERT_EQ(got.size(), expected.size());
    double loudest = 0.0;
    for (std::size_t ch = 0; ch < got.size(); ++ch) {
      ASSERT_EQ(got[ch].size(), expected[ch].size());
      std::size_t differing = 0;
      for (std::size_t i = 0; i < got[ch].size(); ++i) {
        differing += got[ch][i] == expected[ch][i] ? 0 : 1;
        loudest = std::max(loudest, std::fabs(static_cast<double>(expected[ch][i])));
      }
      EXPECT_EQ(differing, 0U) << "channel " << ch;
    }
    EXPECT_GT(loudest, 1e-3);  // the soloed track is really heard

    const as::Measurement reference = as::measure_mix(whole, kStart, kEnd);
    const as::Measurement measured = as::measure(m.session, track, c.unity, kStart, kEnd);
    EXPECT_EQ(measured.lufs, reference.lufs);
    EXPECT_EQ(measured.true_peak_db, reference.true_peak_db);
  }
}

TEST(AssistSoloed, WithoutAHeardSoloNothingIsDropped) {
  Mix m = busy_mix();
  const TrackId lead = m.name("Lead");
  m.at(lead).inactive = true;  // a solo on an inactive track solos nothing
  Session copy = davud_mix::solo::soloed(m.session, lead, false);
  davud_mix::solo::keep_what_is_heard(copy);
  EXPECT_EQ(copy.tracks.size(), m.session.tracks.size());
  for (std::size_t i = 0; i < copy.tracks.size(); ++i) {
    if (copy.tracks[i].id != lead) {
      EXPECT_TRUE(copy.tracks[i] == m.session.tracks[i]) << copy.tracks[i].name;
    }
  }
}

}  // namespace assist_soloed_test_detail
}  // namespace assist_soloed_test
