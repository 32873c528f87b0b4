/*
 * Checks how a clipboard measures a time range and how it carries auto-name schemes from one
 * session to another. The scheme tests work in two steps: keep_auto_names copies from a source
 * session the schemes that the board's clips refer to, then adopt_auto_names finds or adds them in
 * a target session and rewrites the clips' keys. The second step uses what the first one stored
 * and changes both board and target, so the test that pastes twice works on copies of the board.
 */
#include "davud/engine/clipboard.h"

#include <limits>

#include <gtest/gtest.h>

#include "davud/model/session.h"
#include "test_rows.h"

namespace clipboard_test_detail {

using davud_engine::Clipboard;
using davud_model::session::AutoName;
using davud_model::session::Session;

davud_model::clip::Clip clip_named(std::uint64_t id, std::optional<std::uint64_t> scheme) {
  davud_model::clip::Clip clip;
  clip.id = davud_model::ClipId{id};
  clip.name = std::string("c").append(std::to_string(id));
  clip.auto_name = scheme;
  return clip;
}

TEST(ClipboardTest, RangeLengthAndGridOffsetSaturate) {
  const Session session = engine_test::small_session();
  const auto board = Clipboard::of_range(session, 1'000, 400);
  // 400 - 1'000 = -600: a reversed range keeps its negative length, and counts as empty because no
  // clips are on the board.
  EXPECT_EQ(board.length, -600);
  EXPECT_TRUE(board.empty());
  EXPECT_FALSE(board.cut_at.has_value());
  EXPECT_FALSE(board.cut);
  EXPECT_FALSE(board.automation_only);
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // The true difference does not fit in 64 signed bits, where plain subtraction would be
  // undefined, so the length stops at the nearer limit.
  EXPECT_EQ(Clipboard::of_range(session, kMin, kMax).length, kMax);
  EXPECT_EQ(Clipboard::of_range(session, kMax, kMin).length, kMin);
  const auto at_grid = Clipboard::of_range(session, 0, 10);
  EXPECT_EQ(at_grid.grid_offset, 0);
  const std::int64_t line = session.grid_line_at_or_before_excluding(1'000, {});
  EXPECT_EQ(Clipboard::of_range(session, 1'000, 2'000).grid_offset, 1'000 - line);
}

TEST(ClipboardTest, KeepsOnlyTheSchemesItsClipsReferTo) {
  Session session = engine_test::small_session();
  session.auto_names[30] = AutoName{"Take ", 4, 1, "", 555};
  session.auto_names[10] = AutoName{"Vox ", 1, 0, "", 777};
  session.auto_names[20] = AutoName{"Unused ", 1, 0, "", 888};
  Clipboard board;
  // Key 30 is used twice but kept once, 99 has no scheme in the session, and no clip uses 20. That
  // leaves two, with 10 first in key order.
  board.clips = {{clip_named(1, 30), clip_named(2, std::nullopt)}, {clip_named(3, 10), clip_named(4, 99), clip_named(5, 30)}};
  board.keep_auto_names(session);
  ASSERT_EQ(board.auto_names.size(), 2U);
  EXPECT_EQ(board.auto_names.begin()->first, 10U);
  EXPECT_EQ(board.auto_names.at(30).id, 555U);
  EXPECT_FALSE(board.auto_names.contains(99));
}

TEST(ClipboardTest, PastingTwiceAddsEachSchemeOnce) {
  Session source = engine_test::small_session();
  source.auto_names[5] = AutoName{"Take ", 4, 1, "", 555};
  source.auto_names[6] = AutoName{"Loose ", 1, 0, "", 0};  // no identity: never matched
  Clipboard board;
  board.clips = {{clip_named(1, 5), clip_named(2, 6)}};
  board.keep_auto_names(source);

  Session target = engine_test::small_session();
  // New keys are taken from this counter, so the two schemes get 1'000 and 1'001 and leave it at
  // 1'002.
  target.next_id = 1'000;
  Clipboard first = board;
  first.adopt_auto_names(target);
  ASSERT_EQ(target.auto_names.size(), 2U);
  EXPECT_EQ(first.clips[0][0].auto_name, 1'000U);
  EXPECT_EQ(first.clips[0][1].auto_name, 1'001U);
  EXPECT_EQ(target.next_id, 1'002U);
  EXPECT_EQ(first.auto_names.size(), 2U);
  EXPECT_TRUE(first.auto_names.contains(1'000));

  Clipboard second = board;
  second.adopt_auto_names(target);
  EXPECT_EQ(second.clips[0][0].auto_name, 1'000U);  // matched by id, name, zeros and suffix
  EXPECT_EQ(second.clips[0][1].auto_name, 1'002U);  // id 0: a new scheme every time
  EXPECT_EQ(target.auto_names.size(), 3U);
  EXPECT_EQ(board.clips[0][0].auto_name, 5U);  // the engine's clipboard keeps its own keys
}

TEST(ClipboardTest, ADifferentSchemeWithTheSameIdIsNotMatched) {
  Session source = engine_test::small_session();
  source.auto_names[5] = AutoName{"Take ", 4, 1, "", 555};
  Clipboard board;
  board.clips = {{clip_named(1, 5), clip_named(2, 404)}};
  board.keep_auto_names(source);
  Session target = engine_test::small_session();
  // Same id and name as the source's scheme, yet it must not be reused: the pasted clip gets a new
  // key, 1, and this entry keeps key 2.
  target.auto_names[2] = AutoName{"Take ", 9, 2, "", 555};  // other zeros
  target.next_id = 0;                                         // counts as 1
  board.adopt_auto_names(target);
  EXPECT_EQ(board.clips[0][0].auto_name, 1U);
  EXPECT_FALSE(board.clips[0][1].auto_name.has_value());  // unknown reference dropped
  EXPECT_EQ(target.next_id, 2U);
}

TEST(ClipboardTest, CounterAtItsLimitStays) {
  Session source = engine_test::small_session();
  source.auto_names[5] = AutoName{"A", 0, 0, "", 0};
  Clipboard board;
  board.clips = {{clip_named(1, 5)}};
  board.keep_auto_names(source);
  Session target = engine_test::small_session();
  // The counter cannot go higher, so its last value is handed out and it stays there instead of
  // wrapping to 0.
  target.next_id = std::numeric_limits<std::uint64_t>::max();
  board.adopt_auto_names(target);
  EXPECT_EQ(board.clips[0][0].auto_name, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(target.next_id, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace clipboard_test_detail
