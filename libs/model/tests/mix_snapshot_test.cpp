// Mix snapshots: equality, stored form and the repair limits.

#include <gtest/gtest.h>

#include <string>

#include "davud/model/mix_snapshot.h"
#include "davud/model/session.h"
#include "mixer_test_support.h"

namespace mix_snapshot_test {

using davud_mixer_test::compact;
using davud_mixer_test::error_of;
using davud_mixer_test::read_ok;
using davud_model::TrackId;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Mixer;
using davud_model::mixer::MixSnapshot;

// A stereo strip that differs from a newly created one only in its volume.
Mixer strip(float volume) {
  Mixer m = Mixer::create(ChannelFormat::stereo());
  m.volume_db = volume;
  return m;
}

TEST(MixSnapshot, JsonForm) {
  const MixSnapshot empty{"Empty", {}};
  EXPECT_EQ(compact(empty), R"({"name":"Empty","tracks":[]})");
  EXPECT_EQ(read_ok<MixSnapshot>(compact(empty)), empty);

  // Track ids are out of numeric order on purpose: tracks are stored as [id, strip] pairs in the
  // order given, not sorted.
  MixSnapshot two{"Verse", {{TrackId{7}, strip(-3.0F)}, {TrackId{2}, strip(1.5F)}}};
  const std::string text = compact(two);
  EXPECT_TRUE(text.starts_with(R"({"name":"Verse","tracks":[[7,{"volume_db":-3.0,)")) << text;
  EXPECT_EQ(read_ok<MixSnapshot>(text), two);
  // The live switches are never stored.
  MixSnapshot armed = two;
  // The text is written with record_arm on, but what is read back equals the unarmed snapshot.
  armed.tracks[0].second.record_arm = true;
  EXPECT_EQ(read_ok<MixSnapshot>(compact(armed)), two);
  // A snapshot also reads from an array in field order; in an object the keys may come in any
  // order and an unknown one ("note") is passed over.
  EXPECT_EQ(read_ok<MixSnapshot>(R"(["Empty", []])"), empty);
  EXPECT_EQ(read_ok<MixSnapshot>(R"({"tracks": [], "name": "Empty", "note": 1})"), empty);
}

TEST(MixSnapshot, Equality) {
  const MixSnapshot a{"A", {{TrackId{1}, strip(0.0F)}, {TrackId{2}, strip(-1.0F)}}};
  // The same pairs in another order make a different snapshot, so equality is by position and not
  // by track id.
  const MixSnapshot swapped{"A", {a.tracks[1], a.tracks[0]}};
  EXPECT_NE(a, swapped);
  MixSnapshot renamed = a;
  renamed.name = "B";
  EXPECT_NE(a, renamed);
  MixSnapshot other_strip = a;
  other_strip.tracks[1].second.mute = true;
  EXPECT_NE(a, other_strip);
  EXPECT_EQ(a, MixSnapshot(a));
}

TEST(MixSnapshot, ReadingErrors) {
  // A valid strip to splice into the three-element tuple below, so that its extra element is the
  // only thing wrong.
  const std::string s = compact(strip(0.0F));
  const std::pair<std::string, std::string> cases[] = {
      {R"({"tracks": []})", "missing field `name`"},
      {R"({"name": "A"})", "missing field `tracks`"},
      {R"({"name": "A", "name": "B", "tracks": []})", "duplicate field `name`"},
      {R"({"name": "A", "tracks": [[7]]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"name": "A", "tracks": [[7, )" + s + ", 1]]}", "invalid length 3, expected fewer elements in array"},
      {R"({"name": "A", "tracks": [[7, {}]]})", "missing field `volume_db`"},
      {R"(["A"])", "invalid length 1, expected struct MixSnapshot with 2 elements"},
      {R"("A")", "invalid type: string \"A\", expected struct MixSnapshot"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(error_of<MixSnapshot>(text), error) << text;
}

TEST(MixSnapshot, RepairLimits) {
  std::string long_name;
  // Two bytes a character tell a limit in characters from one in bytes: cutting 300 characters to
  // 256 must leave 512 bytes, with no character split.
  for (int i = 0; i < 300; ++i) long_name += "\xc3\xa9";  // 300 characters, 600 bytes
  MixSnapshot snapshot{long_name, {{TrackId{1}, strip(40.0F)}}};
  // Repair works both ways: the volume comes down from 40 to 12 dB, while the insert list, cut to
  // 2 here, is filled up to 10 again.
  snapshot.tracks[0].second.inserts.resize(2);
  snapshot.sanitize();
  EXPECT_EQ(davud_model::session::count_chars(snapshot.name), 256U);
  EXPECT_EQ(snapshot.name.size(), 512U);
  EXPECT_EQ(snapshot.tracks[0].second.volume_db, 12.0F);
  EXPECT_EQ(snapshot.tracks[0].second.inserts.size(), 10U);

  davud_model::session::Session s;
  // Names run from S0 to S69. After the round trip the last is S63, so the first 64 stay and the
  // six after them are dropped. The long name sits at index 3, inside the part that is kept.
  for (int i = 0; i < 70; ++i) s.mix_snapshots.push_back({std::string(1, 'S').append(std::to_string(i)), {}});
  s.mix_snapshots[3].name = long_name;
  // The limits are checked on what comes back, so the test holds whether writing or reading
  // applies them.
  auto text = s.to_json();
  ASSERT_TRUE(text) << text.error().message();
  const auto back = davud_model::session::Session::from_json(*text);
  ASSERT_TRUE(back) << back.error().message();
  ASSERT_EQ(back->mix_snapshots.size(), davud_model::mixer::kMaxMixSnapshots);
  EXPECT_EQ(back->mix_snapshots.back().name, "S63");
  EXPECT_EQ(davud_model::session::count_chars(back->mix_snapshots[3].name), 256U);
}

}  // namespace mix_snapshot_test
