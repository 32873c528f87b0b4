// The New Tracks rows: insertion and removal at their limits, the current
// row, kind changes that carry an untouched name along, the keys, and the
// parameters "track.new" gets.

#include <gtest/gtest.h>

#include "davud/ui/dialogs/new_tracks.h"

namespace new_tracks_test {

namespace nt = davud_ui::dialogs::new_tracks;
using Json = nlohmann::ordered_json;

TEST(NewTracksRows, InsertAndRemoveKeepTheirLimits) {
  nt::NewTracks state;
  ASSERT_EQ(state.rows.size(), 1U);
  EXPECT_EQ(state.rows[0], nt::NewTrackRow{});
  state.remove(0);
  EXPECT_EQ(state.rows.size(), 1U) << "never the last row";
  state.insert_after(3);
  EXPECT_EQ(state.rows.size(), 1U) << "no row 3";
  // The list grows from one row, so 200 tries fill it only while kMaxTracks is at most 201. Tries
  // past the limit add nothing, and the newest row is the current one.
  for (int i = 0; i < 200; ++i) state.insert_after(state.rows.size() - 1);
  EXPECT_EQ(state.rows.size(), nt::kMaxTracks);
  EXPECT_EQ(state.current, nt::kMaxTracks - 1);
  // Removing the current last row makes the new last row current.
  state.focus = false;
  state.remove(state.current);
  EXPECT_EQ(state.current, nt::kMaxTracks - 2);
  // focus was cleared before the removal, so that this shows the removal setting it.
  EXPECT_TRUE(state.focus);
  // A row above the current one moves it up by one.
  state.remove(0);
  EXPECT_EQ(state.current, nt::kMaxTracks - 3);
  // Row ids only grow.
  EXPECT_EQ(state.rows.back().id + 1, state.next_id - 1);
}

// The name follows the kind only when it equals the old kind's own default: "Audio" becomes "Aux",
// but "Drums" stays. An unknown kind such as "strange" has no default for "Audio" to match, so
// that name stays too. The new kind may also be given by its label, such as "Audio Track".
TEST(NewTracksRows, KindChangesCarryAnUntouchedName) {
  struct Case {
    std::string kind, name, to, kind_after, name_after;
  };
  const std::vector<Case> cases = {
      {"audio", "Audio", "aux", "aux", "Aux"},
      {"audio", "Drums", "aux", "aux", "Drums"},
      {"instrument", "MIDI", "midi", "midi", "MIDI"},
      {"aux", "Aux", "Audio Track", "audio", "Audio"},
      {"strange", "Audio", "aux", "aux", "Audio"},
  };
  for (const auto& c : cases) {
    // Copies, since the call changes both in place.
    std::string kind = c.kind;
    std::string name = c.name;
    nt::set_new_track_kind(kind, name, c.to);
    EXPECT_EQ(kind, c.kind_after) << c.kind << " -> " << c.to;
    EXPECT_EQ(name, c.name_after) << c.kind << " -> " << c.to;
  }
}

// An unknown kind is treated like an audio track: it sends a format and gets the label "Audio
// Track". The name goes out with its spaces, untrimmed.
TEST(NewTracksRows, OnlyKindsWithAFormatSendOne) {
  for (const char* kind : {"midi", "vca", "video"}) {
    EXPECT_FALSE(nt::row_params(nt::NewTrackRow{.kind = kind}).contains("format")) << kind;
  }
  for (const char* kind : {"audio", "instrument", "folder", "aux", "nonsense"}) {
    EXPECT_TRUE(nt::row_params(nt::NewTrackRow{.kind = kind}).contains("format")) << kind;
  }
  nt::NewTracks state;
  state.rows[0].count = 2;
  state.rows[0].name = " Gtr ";
  EXPECT_EQ(state.params(),
            (Json{{"rows", {{{"count", 2}, {"kind", "audio"}, {"name", " Gtr "}, {"format", "Mono"}}}}}));
  EXPECT_EQ(nt::kind_label("instrument"), "MIDI Track");
  EXPECT_EQ(nt::kind_label("x"), "Audio Track");
}

// key() returns whether it took the key, while "changed" is set only when the list of rows
// changes. Without Shift, Up and Down step through the kinds in a ring, and Left and Right through
// the formats. The format follows the kind: Stereo on reaching aux, Mono on reaching audio.
TEST(NewTracksKeys, ArrowsWithTheCommandKey) {
  nt::NewTracks state;
  bool changed = false;
  using nt::Arrow;
  EXPECT_TRUE(state.key(Arrow::Down, false, false, changed));
  EXPECT_EQ(state.rows[0].kind, "aux");
  EXPECT_EQ(state.rows[0].name, "Aux");
  EXPECT_EQ(state.rows[0].format, "Stereo");
  EXPECT_TRUE(state.key(Arrow::Up, false, false, changed));
  EXPECT_TRUE(state.key(Arrow::Up, false, false, changed));
  EXPECT_EQ(state.rows[0].kind, "instrument") << "before Audio Track wraps to MIDI Track";
  EXPECT_TRUE(state.key(Arrow::Down, false, false, changed));
  EXPECT_EQ(state.rows[0].kind, "audio");
  EXPECT_EQ(state.rows[0].format, "Mono");
  EXPECT_TRUE(state.key(Arrow::Right, false, false, changed));
  EXPECT_EQ(state.rows[0].format, "Stereo");
  EXPECT_FALSE(changed) << "kind and format changes are no change of the rows";
  EXPECT_FALSE(state.key(Arrow::Down, false, true, changed)) << "Alt is left alone";
  EXPECT_FALSE(state.key(Arrow::Left, true, false, changed)) << "Shift takes only Up and Down";
  EXPECT_TRUE(state.key(Arrow::Up, true, false, changed)) << "the only row: handled, nothing removed";
  EXPECT_FALSE(changed);
  EXPECT_TRUE(state.key(Arrow::Down, true, false, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(state.rows.size(), 2U);
  EXPECT_EQ(state.current, 1U);
  // Set by hand, since a midi row has no format to step through: Left is taken but leaves the
  // value alone.
  state.rows[1].kind = "midi";
  state.rows[1].format = "Mono";
  EXPECT_TRUE(state.key(Arrow::Left, false, false, changed)) << "swallowed";
  EXPECT_EQ(state.rows[1].format, "Mono");
}

TEST(NewTracksRows, TheTotalSaturates) {
  nt::NewTracks state;
  state.rows[0].count = 100;
  // A new form has one row, so this has to come before rows[1] is used; 100 and 29 then give 129.
  state.insert_after(0);
  state.rows[1].count = 29;
  EXPECT_EQ(state.total(), 129U);
}

}  // namespace new_tracks_test
