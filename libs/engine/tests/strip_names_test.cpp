/*
 * Checks how a clip name is put together from a leading text, a run of zeros, a number and a
 * trailing text, and how a pass over one track hands such names out. The first two tests work on
 * the naming value alone. The last one names the clips inside a range of a session, then feeds the
 * count so far into a second track so that the numbers go on.
 */
#include "davud/engine/io/strip_names.h"

#include <gtest/gtest.h>

#include <limits>

#include "fade_fixture.h"

namespace strip_names_test {

namespace st = davud_engine::io::strip;
using davud_model::ClipId;
using fade_test::TrackSession;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// `n` counts from zero and is added to the third field of `names`: 1 with n = 9 gives 10. A sum
// past the 64-bit maximum stays there, so kMax with n = 5 does not wrap round to 4.
struct NameCase {
  st::StripNames names;
  std::uint64_t n;
  const char* want;
};

TEST(StripNamesTest, ClipNames) {
  const NameCase cases[] = {
      {{"Take", "", 1, 0}, 0, "Take1"},
      {{"Take", "", 1, 0}, 9, "Take10"},
      {{"Take", "-vox", 1, 2}, 0, "Take001-vox"},
      {{"Take", "-vox", 1, 2}, 9, "Take0010-vox"},  // zeros are a fixed run, not a width
      {{"", "", 7, 0}, 2, "9"},
      {{"x", "", kMax, 0}, 5, "x18446744073709551615"},
      {{"x", "", 3, 0}, kMax, "x18446744073709551615"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(c.names.clip_name(c.n), c.want) << c.want;
  const st::StripNames huge{"a", "b", 1, kMax};
  // The run of zeros is capped however many are asked for: one character for "a", the capped
  // zeros, the digit 1 and one for "b".
  EXPECT_EQ(huge.clip_name(0).size(), 1 + st::kMaxNameZeros + 1 + 1);
}

TEST(StripNamesTest, FromAutoNameCopiesTheScheme) {
  // The two types order their fields differently, and the last value, 99, has no counterpart in
  // the result.
  const davud_model::session::AutoName scheme{"Vox ", 4, 2, "-a", 99};
  EXPECT_EQ(st::StripNames::from(scheme), (st::StripNames{"Vox ", "-a", 4, 2}));
}

TEST(NameStrippedClipsTest, NamesAudioClipsInsideInTimeOrder) {
  TrackSession t;
  t.audio(5, 1'000, 100, 0);
  t.audio(3, 1'000, 100, 0);  // same start: the smaller id goes first
  t.audio(4, 2'000, 100, 0);
  t.audio(6, 2'950, 100, 0);  // ends after the range: keeps its name
  t.midi(7, 1'500, 100);      // MIDI keeps its name
  const st::StripNames names{"Take", "", 1, 0};
  EXPECT_EQ(st::name_stripped_clips(t.session, t.track, 0, 3'000, names, 0), 3U);
  EXPECT_EQ(t.clip(3).name, "Take1");
  EXPECT_EQ(t.clip(5).name, "Take2");
  EXPECT_EQ(t.clip(4).name, "Take3");
  EXPECT_EQ(t.clip(6).name, "c6");
  EXPECT_EQ(t.clip(7).name, "m");

  // A second track continues the numbering from the count so far.
  const auto other =
      t.session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(), "B");
  auto& set = t.session.tracks.mut(*t.session.track_index(other)).clipsets[0];
  set.clips.push_back(davud_model::clip::Clip::audio(ClipId{20}, "x", t.source, 0, 100, 10));
  EXPECT_EQ(st::name_stripped_clips(t.session, other, 0, 3'000, names, 3), 1U);
  EXPECT_EQ(t.clip(20).name, "Take4");
  // An unknown track is no error: it names nothing and returns 0.
  EXPECT_EQ(st::name_stripped_clips(t.session, davud_model::TrackId{999}, 0, 3'000, names, 0), 0U);
}

}  // namespace strip_names_test
