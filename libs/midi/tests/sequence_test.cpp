/*
 * Checks sort, remove_duplicates, end_tick and equality of Sequence. Notes sort by several fields
 * but controller events by tick alone, and that stability matters because remove_duplicates lets
 * the last event of a tick win. remove_duplicates returns how many entries it dropped and leaves
 * both lists sorted, so the tables compare complete lists in sorted order.
 */
#include "davud/midi/sequence.h"

#include <gtest/gtest.h>

#include <limits>

namespace davud_midi::sequence {
namespace sequence_test_detail {

// The arguments do not follow the field order of Note: start, pitch, channel and length come in
// the order in which sort() compares them. note(0, 60, 1, 10) is therefore channel 1 with length
// 10.
Note note(std::int64_t start, std::uint8_t pitch, std::uint8_t channel, std::int64_t length,
          std::uint8_t velocity = 100, std::uint8_t release = 64) {
  return Note{.pitch = pitch,
              .velocity = velocity,
              .release_velocity = release,
              .channel = channel,
              .start = start,
              .length = length};
}

CtrlEvent ctrl(std::int64_t tick, std::uint8_t channel, CtrlKind kind, std::int32_t value) {
  return CtrlEvent{.tick = tick, .channel = channel, .kind = kind, .value = value};
}

TEST(SequenceSort, OrdersNotesByStartPitchChannelLengthVelocityAndKeepsTies) {
  Sequence s;
  // The last note differs from the other velocity 80 note in its release velocity alone, 1 against
  // 64. Release velocity takes no part in the order, so the two tie and 64 stays ahead of 1;
  // comparing it would swap them.
  s.notes = {note(0, 62, 0, 10), note(0, 60, 1, 10), note(0, 60, 0, 20), note(0, 60, 0, 10, 90),
             note(0, 60, 0, 10, 80), note(-5, 70, 0, 10), note(0, 60, 0, 10, 80, 1)};
  s.sort();
  // Channel outranks length: the channel 0 note of length 20 comes before the channel 1 note of
  // length 10. Length outranks velocity: length 10 with velocity 90 comes before length 20 with
  // velocity 100.
  const std::vector<Note> expected = {note(-5, 70, 0, 10),       note(0, 60, 0, 10, 80),  note(0, 60, 0, 10, 80, 1),
                                      note(0, 60, 0, 10, 90),    note(0, 60, 0, 20),      note(0, 60, 1, 10),
                                      note(0, 62, 0, 10)};
  EXPECT_EQ(s.notes, expected);
}

TEST(SequenceSort, KeepsControllerEventsOfOneTickInTheirOrder) {
  Sequence s;
  // The three events of tick 5 have channels 3, 0 and 1 and different kinds, so a sort that also
  // looked at channel or kind would move them.
  s.ctrls = {ctrl(10, 0, Program{}, 1), ctrl(5, 3, Cc{7}, 1), ctrl(5, 0, PitchBend{}, 2), ctrl(5, 1, Cc{1}, 3)};
  s.sort();
  const std::vector<CtrlEvent> expected = {ctrl(5, 3, Cc{7}, 1), ctrl(5, 0, PitchBend{}, 2), ctrl(5, 1, Cc{1}, 3),
                                           ctrl(10, 0, Program{}, 1)};
  EXPECT_EQ(s.ctrls, expected);
}

TEST(SequenceRemoveDuplicates, EmptySequenceRemovesNothing) {
  Sequence s;
  EXPECT_EQ(s.remove_duplicates(), 0u);
  EXPECT_EQ(s, Sequence{});
}

// `kept` is the list after the call, in sorted order. The expected return value is derived from it
// as the difference of the two sizes.
struct NoteDedupCase {
  const char* name;
  std::vector<Note> notes;
  std::vector<Note> kept;
};

TEST(SequenceRemoveDuplicates, NoteCases) {
  // Notes are duplicates when start, pitch and channel all agree. In the group of three, lengths
  // 5, 7 and 6 leave the 7 and the call returns 2. The "other start" case removes nothing, returns
  // 0 and still has to come back sorted.
  const NoteDedupCase cases[] = {
      {"longest survives", {note(0, 60, 0, 480), note(0, 60, 0, 960)}, {note(0, 60, 0, 960)}},
      {"equal length and velocity: the first in the list is kept, release velocity its own",
       {note(0, 60, 0, 480, 90, 10), note(0, 60, 0, 480, 90, 20)},
       {note(0, 60, 0, 480, 90, 10)}},
      {"other channel is no duplicate", {note(0, 60, 0, 480), note(0, 60, 1, 480)},
       {note(0, 60, 0, 480), note(0, 60, 1, 480)}},
      {"other start is no duplicate", {note(1, 60, 0, 480), note(0, 60, 0, 480)},
       {note(0, 60, 0, 480), note(1, 60, 0, 480)}},
      {"three in a group", {note(0, 60, 0, 5), note(0, 60, 0, 7), note(0, 60, 0, 6), note(0, 61, 0, 1)},
       {note(0, 60, 0, 7), note(0, 61, 0, 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s;
    s.notes = c.notes;
    EXPECT_EQ(s.remove_duplicates(), c.notes.size() - c.kept.size());
    EXPECT_EQ(s.notes, c.kept);
  }
}

struct CtrlDedupCase {
  const char* name;
  std::vector<CtrlEvent> ctrls;
  std::vector<CtrlEvent> kept;
};

TEST(SequenceRemoveDuplicates, InASortedSequenceTheLowerVelocityIsKept) {
  Sequence s;
  // The lengths tie, and the louder note gets no preference: sort() puts velocity 50 before 100,
  // and the first of the group stays.
  s.notes = {note(0, 60, 0, 480, 100), note(0, 60, 0, 480, 50)};
  s.sort();
  EXPECT_EQ(s.remove_duplicates(), 1u);
  EXPECT_EQ(s.notes, std::vector<Note>{note(0, 60, 0, 480, 50)});
}

TEST(SequenceRemoveDuplicates, ControllerCases) {
  // Events are duplicates when tick, channel and kind agree, including the number the kind
  // carries. At tick 5, Cc 7 with values 1, 2 and 3 shrinks to one event with value 3, which
  // stands ahead of Program because the first Cc did. In the unsorted case the two events of tick
  // 9 become neighbours only through sorting.
  const CtrlDedupCase cases[] = {
      {"last of a same-tick pair wins", {ctrl(100, 0, Cc{7}, 10), ctrl(100, 0, Cc{7}, 20)}, {ctrl(100, 0, Cc{7}, 20)}},
      {"other controller numbers stay", {ctrl(100, 0, Cc{7}, 10), ctrl(100, 0, Cc{10}, 20)},
       {ctrl(100, 0, Cc{7}, 10), ctrl(100, 0, Cc{10}, 20)}},
      {"other channels stay", {ctrl(100, 0, PitchBend{}, 1), ctrl(100, 1, PitchBend{}, 2)},
       {ctrl(100, 0, PitchBend{}, 1), ctrl(100, 1, PitchBend{}, 2)}},
      {"other poly keys stay", {ctrl(100, 0, PolyPressure{60}, 1), ctrl(100, 0, PolyPressure{61}, 2)},
       {ctrl(100, 0, PolyPressure{60}, 1), ctrl(100, 0, PolyPressure{61}, 2)}},
      {"other ticks stay", {ctrl(100, 0, Cc{7}, 1), ctrl(101, 0, Cc{7}, 2)},
       {ctrl(100, 0, Cc{7}, 1), ctrl(101, 0, Cc{7}, 2)}},
      {"cc and poly pressure with one number differ", {ctrl(0, 0, Cc{7}, 1), ctrl(0, 0, PolyPressure{7}, 2)},
       {ctrl(0, 0, Cc{7}, 1), ctrl(0, 0, PolyPressure{7}, 2)}},
      {"last value at the place of the first, others keep theirs",
       {ctrl(5, 0, Cc{7}, 1), ctrl(5, 0, Program{}, 9), ctrl(5, 0, Cc{7}, 2), ctrl(5, 0, Cc{7}, 3)},
       {ctrl(5, 0, Cc{7}, 3), ctrl(5, 0, Program{}, 9)}},
      {"unsorted input is sorted first", {ctrl(9, 0, Cc{7}, 1), ctrl(5, 0, Cc{7}, 2), ctrl(9, 0, Cc{7}, 3)},
       {ctrl(5, 0, Cc{7}, 2), ctrl(9, 0, Cc{7}, 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s;
    s.ctrls = c.ctrls;
    EXPECT_EQ(s.remove_duplicates(), c.ctrls.size() - c.kept.size());
    EXPECT_EQ(s.ctrls, c.kept);
  }
}

TEST(SequenceRemoveDuplicates, CountsNotesAndEventsTogetherAndLeavesSorted) {
  Sequence s;
  // One note and one event are dropped, which makes 2. Both lists start with a late tick, so
  // removal without sorting would fail the comparisons.
  s.notes = {note(10, 60, 0, 1), note(0, 60, 0, 2), note(0, 60, 0, 1)};
  s.ctrls = {ctrl(3, 0, Cc{1}, 1), ctrl(3, 0, Cc{1}, 2), ctrl(1, 0, Cc{1}, 0)};
  EXPECT_EQ(s.remove_duplicates(), 2u);
  EXPECT_EQ(s.notes, (std::vector<Note>{note(0, 60, 0, 2), note(10, 60, 0, 1)}));
  EXPECT_EQ(s.ctrls, (std::vector<CtrlEvent>{ctrl(1, 0, Cc{1}, 0), ctrl(3, 0, Cc{1}, 2)}));
}

TEST(SequenceEndTick, Cases) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* name;
    Sequence sequence;
    std::int64_t end;
  };
  // The end is the largest note end or event tick, and 0 stands in only for an empty sequence:
  // -500 + 100 gives -400, not 0. The sum must clamp, as signed overflow is undefined: kMax - 10 +
  // 1000 gives kMax, and kMin + 10 - 1000 gives kMin.
  const Case cases[] = {
      {"empty", {}, 0},
      {"content before zero stays negative", {{note(-500, 60, 0, 100)}, {}}, -400},
      {"an event at zero lifts it", {{note(-500, 60, 0, 100)}, {ctrl(0, 0, Cc{1}, 0)}}, 0},
      {"events only", {{}, {ctrl(-7, 0, Cc{1}, 0), ctrl(-9, 0, Cc{1}, 0)}}, -7},
      {"latest note end, not latest start", {{note(0, 60, 0, 1000), note(10, 60, 0, 5)}, {}}, 1000},
      {"saturates at the top", {{note(kMax - 10, 60, 0, 1000)}, {}}, kMax},
      {"saturates at the bottom", {{note(kMin + 10, 60, 0, -1000)}, {}}, kMin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.sequence.end_tick(), c.end);
  }
}

TEST(SequenceEquality, FollowsEveryFieldAndTheOrder) {
  Sequence a;
  a.notes = {note(0, 60, 0, 10), note(5, 62, 0, 10)};
  a.ctrls = {ctrl(0, 0, Cc{1}, 5)};
  Sequence b = a;
  EXPECT_EQ(a, b);

  std::swap(b.notes[0], b.notes[1]);
  EXPECT_NE(a, b) << "the same notes in another order";

  // Copying `a` again undoes the previous change, so each check has a single difference to detect.
  b = a;
  b.notes[1].release_velocity = 1;
  EXPECT_NE(a, b) << "release velocity alone";

  b = a;
  b.ctrls[0].kind = Cc{2};
  EXPECT_NE(a, b) << "carried number";

  b = a;
  b.ctrls[0].kind = PolyPressure{1};
  EXPECT_NE(a, b) << "variant with the same number";

  // Kinds without a number have nothing but their type to compare.
  EXPECT_EQ(CtrlKind{Program{}}, CtrlKind{Program{}});
  EXPECT_NE(CtrlKind{Program{}}, CtrlKind{Articulation{}});
}

}  // namespace sequence_test_detail
}  // namespace davud_midi::sequence
