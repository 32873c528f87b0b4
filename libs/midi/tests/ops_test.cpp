/*
 * Pins down the note editing operations: quantizing, velocity and duration changes, humanizing,
 * channel spreading, transposing and splitting, plus note naming. Most tests run a table of small
 * cases through one operation, which edits a vector of notes in place, and compare the result with
 * values worked out by hand. The randomized operations are checked for repeatability by seed and
 * for staying within bounds. Results are compared in list order, so a change that reorders notes
 * would fail here even if each note were right.
 */
#include "davud/midi/ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/midi/names.h"

namespace davud_midi::ops {
namespace ops_test_detail {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The default arguments give a middle C on channel 0, so a case spells out only what matters to
// it. Watch the order when reading the tables: start, length, pitch, velocity, channel.
Note note(std::int64_t start, std::int64_t length, std::uint8_t pitch = 60, std::uint8_t velocity = 100,
          std::uint8_t channel = 0) {
  return Note{.pitch = pitch, .velocity = velocity, .release_velocity = 64, .channel = channel, .start = start, .length = length};
}

TEST(NearestLine, Cases) {
  struct Case {
    std::int64_t position, step;
    double swing;
    std::int64_t line;
  };
  // A position exactly halfway goes to the earlier line, also below zero: 240 gives 0 and -240
  // gives -480. Swing 1 delays every second line by a third of a step, so 480 moves to 640 and
  // -480 to -320. The halfway point then moves as well: 320 still belongs to 0. A NaN swing acts
  // as 0.
  const Case cases[] = {
      {240, 480, 0.0, 0},    {241, 480, 0.0, 480},  {600, 480, 1.0, 640},   {719, 480, 0.0, 480},
      {-240, 480, 0.0, -480}, {-239, 480, 0.0, 0},  {-100, 480, 1.0, 0},    {-400, 480, 1.0, -320},
      {399, 480, 1.0, 640},   {320, 480, 1.0, 0},   {319, 480, 1.0, 0},     {0, 1, 0.0, 0},
      {kMax, 960, 0.0, kMax},  // the line past the top saturates onto the position
      {1000, 480, std::numeric_limits<double>::quiet_NaN(), 960},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " step " << c.step << " swing " << c.swing);
    EXPECT_EQ(nearest_line(c.position, c.step, c.swing), c.line);
  }
}

// With these settings every note goes fully to its nearest line and keeps its end. The cases
// change single fields from here, so a difference in the result comes from the named option.
QuantizeOptions plain(std::int64_t grid) {
  return QuantizeOptions{.grid = grid, .strength = 1, .swing = 0, .window = 1, .exclusion = 0, .random = 0,
                         .ends = false, .keep_length = false};
}

TEST(Quantize, Cases) {
  struct Case {
    const char* name;
    QuantizeOptions options;
    Note before;
    Note after;
  };
  // Takes the options by value, so a case cannot affect the base settings of another.
  auto with = [](QuantizeOptions o, auto change) {
    change(o);
    return o;
  };
  // Normally the end stays put and the length absorbs the move: at half strength 100..600 starts
  // at 50 and gets length 550. Window and exclusion fit a share of half a grid step: with grid
  // 240, a setting of 0.5 reaches 60 ticks, so distances 30 and 50 fall inside and 100 outside.
  // Where the new start reaches or passes the end, as when 900..910 moves to 960, length 1
  // remains.
  const Case cases[] = {
      {"grid 0 changes nothing", plain(0), note(100, 50), note(100, 50)},
      {"negative grid changes nothing", plain(-240), note(100, 50), note(100, 50)},
      {"half strength", with(plain(240), [](auto& o) { o.strength = 0.5f; }), note(100, 500), note(50, 550)},
      {"exclusion keeps a near note", with(plain(240), [](auto& o) { o.exclusion = 0.5f; }), note(30, 100),
       note(30, 100)},
      {"exclusion moves a far note", with(plain(240), [](auto& o) { o.exclusion = 0.5f; }), note(100, 100),
       note(0, 200)},
      {"window leaves a far note", with(plain(240), [](auto& o) { o.window = 0.5f; }), note(100, 100),
       note(100, 100)},
      {"window catches a near note", with(plain(240), [](auto& o) { o.window = 0.5f; }), note(50, 100), note(0, 150)},
      {"end kept", plain(960), note(10, 960), note(0, 970)},
      {"keep length", with(plain(960), [](auto& o) { o.keep_length = true; }), note(10, 960), note(0, 960)},
      {"ends", with(plain(960), [](auto& o) { o.ends = true; }), note(10, 940), note(0, 960)},
      {"ends wins over keep length", with(plain(960), [](auto& o) { o.ends = o.keep_length = true; }),
       note(10, 940), note(0, 960)},
      {"ends never below 1", with(plain(960), [](auto& o) { o.ends = true; }), note(10, 20), note(0, 1)},
      {"strength 2 counts as 1", with(plain(240), [](auto& o) { o.strength = 2.0f; }), note(100, 100), note(0, 200)},
      {"strength -1 counts as 0", with(plain(240), [](auto& o) { o.strength = -1.0f; }), note(100, 100),
       note(100, 100)},
      {"NaN strength counts as 0", with(plain(240), [](auto& o) { o.strength = kNan; }), note(100, 100),
       note(100, 100)},
      {"NaN swing counts as 0", with(plain(480), [](auto& o) { o.swing = kNan; }), note(600, 100), note(480, 220)},
      {"swing", with(plain(480), [](auto& o) { o.swing = 1.0f; }), note(600, 100), note(640, 60)},
      {"start before it keeps length 1", plain(960), note(900, 10), note(960, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Note> notes = {c.before};
    quantize(notes, c.options);
    // Compares the whole note, so quantizing must also leave pitch, velocities and channel alone.
    EXPECT_EQ(notes[0], c.after);
  }
}

TEST(Quantize, RandomOffsetsAreSeededAndOnlyDrawnForCaughtNotes) {
  QuantizeOptions options = plain(240);
  options.random = 1.0f;
  options.exclusion = 0.5f;
  // With exclusion 0.5 on grid 240, the note at 10 is too close to move and the one at 480 is
  // already on a line. Those at 100 and 350 are caught and go to 0 and 240.
  const std::vector<Note> notes = {note(10, 100), note(100, 100), note(350, 100), note(480, 100)};

  auto run = [&](std::uint64_t seed) {
    std::vector<Note> copy = notes;
    quantize_with_seed(copy, options, seed);
    return copy;
  };
  EXPECT_EQ(run(7), run(7));
  // Xorshift can never leave the state 0 and would yield only zeros, so seed 0 must map to another
  // value.
  EXPECT_EQ(run(0), run(0x9E3779B97F4A7C15)) << "seed 0 is replaced";
  EXPECT_NE(run(7), run(8));
  std::vector<Note> defaulted = notes;
  quantize(defaulted, options);
  EXPECT_EQ(defaulted, run(kDefaultSeed));

  const std::vector<Note> moved = run(7);
  EXPECT_EQ(moved[0], notes[0]) << "kept out: untouched, no draw";
  EXPECT_EQ(moved[3], notes[3]) << "on the grid: untouched";
  for (int i : {1, 2}) {
    const std::int64_t target = i == 1 ? 0 : 240;
    // Random 1 allows an offset of up to half a grid step, here 120 ticks, either way from the
    // line.
    EXPECT_LE(std::abs(moved[i].start - target), 120) << i;
  }
  // Untouched notes take no draw: removing them does not change the others.
  std::vector<Note> caught = {notes[1], notes[2]};
  // The same seed without the two untouched notes must give the same offsets; one extra draw for a
  // skipped note would shift the sequence and fail here.
  quantize_with_seed(caught, options, 7);
  EXPECT_EQ(caught[0], moved[1]);
  EXPECT_EQ(caught[1], moved[2]);
}

// The generator itself, checked against values worked out by hand:
// the first draw from seed 1 is 2 * (((s * 0x2545F4914F6CDD1D) >> 11) * 2^-53) - 1
// with s = 1 ^ (1 << 25) ^ ((1 ^ (1 << 25)) >> 27) = 0x2000001.
TEST(Humanize, FirstDrawsFollowXorshift64Star) {
  const std::uint64_t state = 0x2000001;
  // The shift keeps the top 53 bits, which a double holds exactly, so u lies in [0, 1) and r1 in
  // [-1, 1).
  const double u = static_cast<double>((state * 0x2545F4914F6CDD1DULL) >> 11) * 0x1p-53;
  const double r1 = 2 * u - 1;
  // With velocity 0 only r1 and r2 move the start; take timing large and
  // compare the first move with what one draw pair gives.
  std::uint64_t x = state;
  // Advances the state once more for the second draw. The multiplication only shapes the output
  // and is never fed back into x.
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  const double r2 = 2 * (static_cast<double>((x * 0x2545F4914F6CDD1DULL) >> 11) * 0x1p-53) - 1;
  // Starting at 10000 keeps the note clear of the limit at 0, since the largest move is 3840.
  std::vector<Note> notes = {note(10000, 10)};
  humanize(notes, 3840, 0, 1);
  // The offset is the mean of two draws times the timing amount, so small moves are more likely
  // than large ones.
  EXPECT_EQ(notes[0].start, 10000 + std::llround((r1 + r2) / 2 * 3840));
}

TEST(ChangeVelocity, Cases) {
  struct Case {
    const char* name;
    VelocityChange change;
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
  };
  // Results are held to 1..127, so 120 + 10 gives 127 and 50 - 200 gives 1. Halves round away from
  // zero: 3 * 0.5 = 1.5 gives 2. A scale that is not finite skips the change altogether, which is
  // why velocity 0 survives the NaN case rather than rising to 1.
  const Case cases[] = {
      {"set", velocity_change::Set{80}, {1, 127}, {80, 80}},
      {"set 0 gives 1", velocity_change::Set{0}, {50}, {1}},
      {"set 200 gives 127", velocity_change::Set{200}, {50}, {127}},
      {"add", velocity_change::Add{10}, {50, 120}, {60, 127}},
      {"add -200 gives 1", velocity_change::Add{-200}, {50}, {1}},
      {"scale rounds half away", velocity_change::Scale{0.5f}, {3, 100}, {2, 50}},
      {"scale NaN changes nothing", velocity_change::Scale{kNan}, {0, 50}, {0, 50}},
      {"scale infinity changes nothing", velocity_change::Scale{std::numeric_limits<float>::infinity()}, {50}, {50}},
      {"scale 0 gives 1", velocity_change::Scale{0}, {50}, {1}},
      {"scale huge gives 127", velocity_change::Scale{3e38f}, {50}, {127}},
      {"limit", velocity_change::Limit{20, 100}, {10, 50, 110}, {20, 50, 100}},
      {"limit in either order", velocity_change::Limit{100, 20}, {10, 50, 110}, {20, 50, 100}},
      {"limit 0..0 still gives 1", velocity_change::Limit{0, 0}, {10}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Note> notes;
    for (std::uint8_t v : c.before) notes.push_back(note(0, 1, 60, v));
    change_velocity(notes, c.change);
    std::vector<std::uint8_t> after;
    for (const Note& n : notes) after.push_back(n.velocity);
    EXPECT_EQ(after, c.after);
  }
}

TEST(ChangeVelocity, RampFollowsTimeNotListOrder) {
  // The ramp runs from the earliest start to the latest, here 0 to 960. The note at 240 is a
  // quarter of the way, so it gets 10 + 100 / 4 = 35 wherever it stands in the list.
  std::vector<Note> notes = {note(960, 1), note(0, 1), note(480, 1), note(240, 1)};
  change_velocity(notes, velocity_change::Ramp{10, 110});
  std::vector<std::uint8_t> velocities;
  for (const Note& n : notes) velocities.push_back(n.velocity);
  EXPECT_EQ(velocities, (std::vector<std::uint8_t>{110, 10, 60, 35}));

  std::vector<Note> falling = {note(0, 1), note(480, 1), note(960, 1)};
  change_velocity(falling, velocity_change::Ramp{110, 0});
  EXPECT_EQ(falling[1].velocity, 55);
  EXPECT_EQ(falling[2].velocity, 1) << "limited to 1";

  // A single note leaves no time span to divide by, and takes the ramp's first value.
  std::vector<Note> single = {note(500, 1)};
  change_velocity(single, velocity_change::Ramp{10, 110});
  EXPECT_EQ(single[0].velocity, 10);

  // The distance between these starts does not fit in a signed 64-bit integer, so the ramp must
  // not compute it in one.
  std::vector<Note> extreme = {note(std::numeric_limits<std::int64_t>::min(), 1), note(kMax, 1)};
  change_velocity(extreme, velocity_change::Ramp{10, 110});
  EXPECT_EQ(extreme[0].velocity, 10);
  EXPECT_EQ(extreme[1].velocity, 110);
}

TEST(ChangeVelocity, RandomIsSeededAndBounded) {
  std::vector<Note> notes(50, note(0, 1, 60, 64));
  auto a = notes;
  auto b = notes;
  change_velocity_with_seed(a, velocity_change::Random{20}, 42);
  change_velocity_with_seed(b, velocity_change::Random{20}, 42);
  EXPECT_EQ(a, b);
  // Guards against an implementation that changes nothing, which would pass the bounds and the
  // seed comparison.
  bool any_change = false;
  for (const Note& n : a) {
    EXPECT_GE(n.velocity, 44);
    EXPECT_LE(n.velocity, 84);
    any_change |= n.velocity != 64;
  }
  EXPECT_TRUE(any_change);
  auto c = notes;
  // The version without a seed must behave exactly like kDefaultSeed, so repeated edits give the
  // same result.
  change_velocity(c, velocity_change::Random{20});
  auto d = notes;
  change_velocity_with_seed(d, velocity_change::Random{20}, kDefaultSeed);
  EXPECT_EQ(c, d);
}

TEST(ChangeDuration, Cases) {
  struct Case {
    const char* name;
    DurationChange change;
    std::vector<Note> before;
    std::vector<std::int64_t> lengths;
  };
  // Lengths never fall below 1. Legato stretches or shortens a note to the next later start minus
  // the gap, whatever the pitch or channel: both notes at 0 reach 480, not each other, and the
  // last note keeps its length. A gap of 600 would give -120 and so gives 1. Removing overlaps
  // only compares notes of the same pitch and channel; of two with the same start, the one earlier
  // in the list is cut to 1.
  const Case cases[] = {
      {"set", duration_change::Set{100}, {note(0, 5)}, {100}},
      {"set 0 gives 1", duration_change::Set{0}, {note(0, 5)}, {1}},
      {"add", duration_change::Add{-3}, {note(0, 5), note(0, 2)}, {2, 1}},
      {"add saturates", duration_change::Add{kMax}, {note(0, 5)}, {kMax}},
      {"scale 0.001 gives 1", duration_change::Scale{0.001f}, {note(0, 100)}, {1}},
      {"scale rounds half away", duration_change::Scale{0.5f}, {note(0, 5)}, {3}},
      {"scale NaN changes nothing", duration_change::Scale{kNan}, {note(0, 5)}, {5}},
      {"scale saturates", duration_change::Scale{1e30f}, {note(0, 5)}, {kMax}},
      {"legato 0", duration_change::Legato{0}, {note(0, 10), note(0, 20, 64), note(480, 30)}, {480, 480, 30}},
      {"legato 600", duration_change::Legato{600}, {note(0, 10), note(0, 20, 64), note(480, 30)}, {1, 1, 30}},
      {"legato shortens too", duration_change::Legato{10}, {note(0, 900), note(100, 5)}, {90, 5}},
      {"legato in any list order", duration_change::Legato{0}, {note(480, 30), note(0, 10, 1, 100, 5)}, {30, 480}},
      {"remove overlaps", duration_change::RemoveOverlaps{},
       {note(0, 960), note(480, 960), note(100, 50, 61), note(0, 960, 60, 100, 1)},
       {480, 960, 50, 960}},
      {"remove overlaps at the same start", duration_change::RemoveOverlaps{}, {note(0, 960), note(0, 100)}, {1, 100}},
      {"remove overlaps leaves touching notes", duration_change::RemoveOverlaps{}, {note(480, 10), note(0, 480)},
       {10, 480}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Note> notes = c.before;
    change_duration(notes, c.change);
    std::vector<std::int64_t> lengths;
    for (const Note& n : notes) lengths.push_back(n.length);
    EXPECT_EQ(lengths, c.lengths);
    for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i].start, c.before[i].start) << "never moves";
  }
}

// Even with nothing to randomize, the velocity limit of 1..127 still applies.
TEST(Humanize, ZeroAmountsOnlyRaiseVelocityZero) {
  std::vector<Note> notes = {note(100, 10, 60, 0), note(0, 10, 60, 127)};
  humanize(notes, 0, 0, 123);
  EXPECT_EQ(notes, (std::vector<Note>{note(100, 10, 60, 1), note(0, 10, 60, 127)}));
}

TEST(Humanize, StaysInRangeAndIsSeeded) {
  std::vector<Note> notes(200, note(0, 10, 60, 64));
  // Half the notes start at 1000 and half at 0. Both are closer to zero than the largest move of
  // 3840, so the lower limit on starts is put to use.
  for (std::size_t i = 0; i < notes.size(); i += 2) notes[i].start = 1000;
  auto a = notes;
  humanize(a, 100000, 64, 5);  // timing limited to 3840
  auto b = notes;
  humanize(b, 3840, 64, 5);
  // Equality shows that the timing amount is limited before it scales the draws; limiting the
  // moved starts afterwards would give different results.
  EXPECT_EQ(a, b);
  auto c = notes;
  humanize(c, 3840, 64, 6);
  EXPECT_NE(a, c);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_GE(a[i].start, 0);
    EXPECT_LE(std::abs(a[i].start - notes[i].start), 3840);
    EXPECT_EQ(a[i].length, 10);
    EXPECT_GE(a[i].velocity, 1);
    EXPECT_LE(a[i].velocity, 127);
  }
}

TEST(SpreadOverChannels, Cases) {
  struct Case {
    const char* name;
    std::vector<Note> notes;
    std::vector<std::uint8_t> channels;
    std::uint64_t moved;
  };
  std::vector<Note> sixteen;
  std::vector<std::uint8_t> sixteen_channels;
  // Fifteen notes at tick 0 fill channels 1 to 15 in pitch order. The note with i = 6 has length
  // 50 and the others at least 100, so channel 7 is the first to become free.
  for (int i = 0; i < 15; ++i) {
    sixteen.push_back(note(0, 100 + (i == 6 ? -50 : i), static_cast<std::uint8_t>(40 + i)));
    sixteen_channels.push_back(static_cast<std::uint8_t>(i + 1));
  }
  // Pitch 90 makes this note the last one visited, when no channel is free. It has to share the
  // channel whose note ends first.
  sixteen.push_back(note(0, 1000, 90));
  sixteen_channels.push_back(7);  // the shortest of the first fifteen

  // Channels 1 to 15 are handed out and 0 is not. A note stays on its channel if that is one of
  // these and free, and moved counts only notes whose channel changed. In the busy case the note
  // at 5 still overlaps 0..10 on channel 5, so it goes to 1 and the count is 1.
  const Case cases[] = {
      {"three together", {note(0, 10, 60), note(0, 10, 64), note(0, 10, 67)}, {1, 2, 3}, 3},
      {"a later note takes the least recently used channel",
       {note(0, 10, 60), note(0, 10, 64), note(0, 10, 67), note(20, 10, 60)},
       {1, 2, 3, 4},
       4},
      {"a free member channel is kept",
       {note(0, 10, 60), note(0, 10, 64), note(0, 10, 67), note(20, 10, 60, 100, 2)},
       {1, 2, 3, 2},
       3},
      {"visited in order of start then pitch", {note(0, 10, 67), note(0, 10, 60)}, {2, 1}, 2},
      {"busy channel is not kept", {note(0, 10, 60, 100, 5), note(5, 10, 62, 100, 5)}, {5, 1}, 1},
      {"sixteen together", sixteen, sixteen_channels, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Note> notes = c.notes;
    EXPECT_EQ(spread_over_channels(notes), c.moved);
    std::vector<std::uint8_t> channels;
    for (const Note& n : notes) channels.push_back(n.channel);
    EXPECT_EQ(channels, c.channels);
  }
}

TEST(Transpose, ClampsAtTheEdges) {
  std::vector<Note> notes = {note(0, 1, 120), note(0, 1, 0), note(0, 1, 60)};
  transpose(notes, 12);
  EXPECT_EQ(notes[0].pitch, 127);
  EXPECT_EQ(notes[1].pitch, 12);
  EXPECT_EQ(notes[2].pitch, 72);
  // Works on the already transposed notes. Clamping loses the old distances: 127, 12 and 72 all
  // end up at 0.
  transpose(notes, -200);
  EXPECT_EQ(notes[0].pitch, 0);
  transpose(notes, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(notes[2].pitch, 127);
  EXPECT_EQ(notes.size(), 3u);
}

TEST(SplitNotes, InsideAndOutsideInInputOrder) {
  // Pitches 60 and 72 sit on the bounds and 59 just below, which shows that both bounds are
  // inclusive.
  const std::vector<Note> notes = {note(0, 1, 80), note(1, 1, 60), note(2, 1, 59), note(3, 1, 72), note(4, 1, 65)};
  const auto [inside, outside] = split_notes(notes, 60, 72);
  EXPECT_EQ(inside, (std::vector<Note>{notes[1], notes[3], notes[4]}));
  EXPECT_EQ(outside, (std::vector<Note>{notes[0], notes[2]}));
  // Swapped bounds describe the same range.
  EXPECT_EQ(split_notes(notes, 72, 60), split_notes(notes, 60, 72));
}

TEST(NoteName, Cases) {
  // The octave is pitch / 12 - 2, which puts C3 at 60. For 127 that gives 10 - 2 = 8 with
  // remainder 7, so G8. The pairs 11, 12 and 23, 24 check both sides of an octave change among the
  // negative numbers.
  const std::pair<std::uint8_t, const char*> cases[] = {
      {60, "C3"}, {0, "C-2"}, {127, "G8"}, {61, "C#3"}, {11, "B-2"}, {12, "C-1"}, {23, "B-1"}, {24, "C0"}, {70, "A#3"},
  };
  // The cast makes a failure print the pitch as a number; a std::uint8_t would be streamed as a
  // character.
  for (const auto& [pitch, name] : cases) EXPECT_EQ(names::note_name(pitch), name) << int(pitch);
}

}  // namespace ops_test_detail
}  // namespace davud_midi::ops
