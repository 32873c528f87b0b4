/*
 * Checks how the strips of control surfaces are matched to session tracks: which tracks a bank
 * holds, how its first position moves and is kept in range, and which track a strip or a learned
 * binding then means. Sessions are built from short rows with ids chosen by hand, so the expected
 * results can name them. surface::Seen refers to the session, prefs and bank it is built from, so
 * a test can change these and ask the same Seen again.
 */
#include "davud/ui/surface/banking.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace banking_test_cases {

namespace surface = davud_ui::surface;
using davud_model::TrackId;
using davud_model::track::TrackKind;

struct Row {
  std::uint64_t id;
  TrackKind kind;
  bool hidden = false;
};

// Tracks keep the order of the rows, and bank positions count in that order.
davud_model::session::Session session_of(const std::vector<Row>& rows) {
  davud_model::session::Session session;
  for (const auto& row : rows) {
    davud_model::track::Track track;
    track.id = TrackId{row.id};
    track.kind = row.kind;
    track.hidden = row.hidden;
    session.tracks.push_back(std::move(track));
  }
  return session;
}

// Ids run on from first_id, so with the default the track at position 10 has id 110.
std::vector<Row> audio_tracks(std::uint64_t count, std::uint64_t first_id = 100) {
  std::vector<Row> rows;
  for (std::uint64_t i = 0; i < count; ++i) rows.push_back({first_id + i, TrackKind::Audio});
  return rows;
}

std::vector<std::uint64_t> ids(const std::vector<TrackId>& list) {
  std::vector<std::uint64_t> out;
  for (auto id : list) out.push_back(id.value);
  return out;
}

TEST(SurfaceBanking, ConsoleAndBankedTracks) {
  const auto session = session_of({{1, TrackKind::Audio},
                                   {2, TrackKind::Master},
                                   {3, TrackKind::Midi, true},
                                   {4, TrackKind::Instrument},
                                   {5, TrackKind::Video},
                                   {6, TrackKind::Vca},
                                   {7, TrackKind::Folder},
                                   {8, TrackKind::Aux}});
  // The master (2), the hidden track (3) and the video track (5) have no place among the console's
  // tracks.
  EXPECT_EQ(ids(surface::console_tracks(session)), (std::vector<std::uint64_t>{1, 4, 6, 7, 8}));
  // Each pair is a view number and the ids it leaves. View 1 is empty because the one MIDI track
  // is hidden, view 5 joins VCAs and folders, and 9, which names no view, shows everything as 0
  // does.
  const std::vector<std::pair<std::uint8_t, std::vector<std::uint64_t>>> views{
      {0, {1, 4, 6, 7, 8}}, {1, {}}, {2, {1}}, {3, {4}}, {4, {8}}, {5, {6, 7}}, {9, {1, 4, 6, 7, 8}}};
  // The view is a std::uint8_t, which would print as a character without the cast.
  for (const auto& [view, want] : views) EXPECT_EQ(ids(surface::bank_tracks(session, view)), want) << int(view);
}

TEST(SurfaceBanking, MovingTheBank) {
  surface::Prefs one;
  one.devices = {{}};
  surface::Prefs two;
  two.devices = {{}, {.kind = surface::Kind::Extender}};
  surface::Prefs focus_only;
  focus_only.devices = {{.focus = true}};
  struct Case {
    const char* name;
    std::uint64_t from;
    std::size_t count;
    const surface::Prefs* prefs;  // null: shift by tracks
    std::int32_t by;
    std::uint64_t to;
  };
  // One device moves 8 tracks: 16 + 8 = 24 is past the end of 20 tracks and becomes 19, the last
  // position. Two devices move 16 together. The huge jumps multiply 2^30 by 16, more than 32 bits
  // can hold, and must still stop at either end.
  const std::vector<Case> cases{
      {"a bank past the end stops at the last track", 16, 20, &one, 1, 19},
      {"back past the start", 3, 20, nullptr, -5, 0},
      {"two devices move 16", 0, 40, &two, 1, 16},
      {"no banked device moves 8", 0, 40, &focus_only, 1, 8},
      {"no tracks", 5, 0, &one, 1, 0},
      {"huge jumps saturate", 0, 40, &two, 1 << 30, 39},
      {"huge jumps back", 30, 40, &two, -(1 << 30), 0},
  };
  for (const auto& c : cases) {
    surface::Bank bank{c.from, 0};
    // Here `by` counts whole banks, in the other branch single tracks.
    if (c.prefs) {
      surface::bank_by(bank, c.count, *c.prefs, c.by);
    } else {
      surface::shift_bank(bank, c.count, c.by);
    }
    EXPECT_EQ(bank.first, c.to) << c.name;
  }
  // A bank left at 30 when 12 tracks remain goes to the last one, 11. With no tracks it rests at 0
  // and not at -1.
  surface::Bank past{30, 0};
  surface::keep_in_range(past, 12);
  EXPECT_EQ(past.first, 11u);
  surface::keep_in_range(past, 0);
  EXPECT_EQ(past.first, 0u);
}

TEST(SurfaceBanking, StripsOfDevices) {
  auto rows = audio_tracks(20);
  // The master is put among the audio tracks to show that it takes no bank position: strips still
  // count 100, 101, 102, 103 across it.
  rows.insert(rows.begin() + 3, Row{1, TrackKind::Master, true});
  auto session = session_of(rows);
  session.edit.selected_tracks = {TrackId{105}};
  surface::Prefs prefs;
  prefs.devices = {{}, {.kind = surface::Kind::Extender}};
  surface::Bank bank;
  const std::vector<TrackId> loose{TrackId{103}, TrackId{999}};
  const surface::Seen seen{session, prefs, bank, {}};
  const surface::Seen with_loose{session, prefs, bank, loose};
  // Device 1 begins after the first device's 8 strips, so its strip 2 is position 10, id 110.
  EXPECT_EQ(surface::strip_track(seen, 1, 2), TrackId{110}) << "the extender shows the second window";
  EXPECT_EQ(surface::strip_track(seen, 0, 8), TrackId{1}) << "strip 8 is the hidden master";
  EXPECT_EQ(surface::strip_track(seen, 2, 0), std::nullopt);
  prefs.devices[0].on = false;
  EXPECT_EQ(surface::strip_track(seen, 1, 2), TrackId{102}) << "a device that is off takes no strips";
  EXPECT_EQ(surface::strip_track(seen, 0, 2), TrackId{102}) << "but its own strips still bank";
  // A focus device takes no part in banking either, so the extender now starts at id 100.
  prefs.devices[0] = {.focus = true};
  EXPECT_EQ(surface::strip_track(seen, 1, 0), TrackId{100});
  EXPECT_EQ(surface::strip_track(seen, 0, 0), TrackId{105}) << "focus follows the selection";
  // 999 comes later in the list but no such track exists, so 103 is taken.
  EXPECT_EQ(surface::strip_track(with_loose, 0, 0), TrackId{103}) << "the newest loose fader whose track exists";
  EXPECT_EQ(surface::strip_track(seen, 0, 1), std::nullopt);
  EXPECT_EQ(surface::strip_track(seen, 0, 8), TrackId{1});
  // From position 15, strip 4 reaches 19, the last track, and strip 5 has nothing to show.
  bank.first = 15;
  EXPECT_EQ(surface::strip_track(seen, 1, 4), TrackId{119});
  EXPECT_EQ(surface::strip_track(seen, 1, 5), std::nullopt);
}

TEST(SurfaceBanking, TargetsOfBindings) {
  using surface::learn::Target;
  using surface::learn::TargetOn;
  auto session = session_of({{1, TrackKind::Video},
                             {2, TrackKind::Master},
                             {3, TrackKind::Audio, true},
                             {4, TrackKind::Midi},
                             {5, TrackKind::Audio},
                             {6, TrackKind::Audio}});
  session.edit.selected_tracks = {TrackId{5}, TrackId{1}};
  surface::Prefs prefs;
  surface::Bank bank{1, 2};
  const std::vector<TrackId> loose{TrackId{6}, TrackId{77}};
  const surface::Seen seen{session, prefs, bank, loose};
  const surface::Seen no_loose{session, prefs, bank, {}};
  struct Case {
    const surface::Seen* seen;
    Target target;
    std::optional<TrackId> track;
  };
  // The bank {1, 2} starts at position 1 of view 2, the visible audio tracks 5 and 6, so strip 0
  // is 6 and strip 1 is empty. Places ignore bank and view and count the console's tracks 4, 5 and
  // 6. Floating falls back to the selection when no fader is loose.
  const std::vector<Case> cases{
      {&seen, {TargetOn::Selected, 0}, TrackId{5}},  {&seen, {TargetOn::Floating, 0}, TrackId{6}},
      {&no_loose, {TargetOn::Floating, 0}, TrackId{5}}, {&seen, {TargetOn::Strip, 0}, TrackId{6}},
      {&seen, {TargetOn::Strip, 1}, std::nullopt},   {&seen, {TargetOn::Place, 0}, TrackId{4}},
      {&seen, {TargetOn::Place, 3}, std::nullopt},   {&seen, {TargetOn::Master, 0}, TrackId{2}},
  };
  for (const auto& c : cases) EXPECT_EQ(surface::target_track(*c.seen, c.target), c.track) << c.target.label();
  session.edit.selected_tracks.clear();
  EXPECT_EQ(surface::target_track(no_loose, {TargetOn::Selected, 0}), std::nullopt);
}

}  // namespace banking_test_cases
