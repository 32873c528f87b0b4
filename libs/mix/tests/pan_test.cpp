/*
 * Checks how sources are panned into destinations, first through the gain tables that build_matrix
 * returns and then through the sample loops that use them. A table is indexed
 * gains[source][destination], and expect_matrix compares it with a short list of non-zero entries.
 * Fixed cases work out single gains by hand, and a sweep over ChannelFormat::ALL checks properties
 * that hold for each pair. The apply tests run those tables over Buffers, where channels may
 * differ in length. The last test sends a run of requests through one MatrixMemo and compares each
 * answer with a fresh build_matrix.
 */
#include "davud/mix/pan.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <vector>

#include "alloc_counter.h"

namespace mix_pan_test {

using namespace davud_mix::pan;
using Kind = ChannelFormat::Kind;

constexpr float kMinus3Db = 0.70794576F;  // 10^(-3/20)
// The square root of one half: half the power, not half the amplitude. It differs from kMinus3Db
// by about 0.0008, which is more than the 1e-5 tolerance of expect_matrix, so the two cannot stand
// in for each other.
constexpr float kHalf = 0.70710677F;

ChannelFormat fmt(Kind k) { return ChannelFormat{k, 0}; }

// Takes the channel counts from the formats themselves. A test that needs a count different from
// its format's has to call build_matrix directly.
PanMatrix build(ChannelFormat from, ChannelFormat to, PanInput in = {}) {
  return build_matrix(PanRequest{from, from.channels(), to, to.channels(), in});
}

struct Entry {
  std::size_t source, dest;
  float gain;
};

// Checks the listed entries and that every other entry is zero.
void expect_matrix(const PanMatrix& m, std::initializer_list<Entry> entries, float tolerance = 1e-5F) {
  // Relies on a default PanMatrix being all zeros: whatever the list leaves out is then checked as
  // zero. If an entry is listed twice, the later gain wins.
  PanMatrix expected;
  for (const Entry& e : entries) expected.gains[e.source][e.dest] = e.gain;
  for (std::size_t s = 0; s < kMatrixSize; ++s) {
    for (std::size_t d = 0; d < kMatrixSize; ++d) {
      EXPECT_NEAR(m.gains[s][d], expected.gains[s][d], tolerance) << "row " << s << " column " << d;
    }
  }
}

// Finite pans beyond the ends are clamped, so -5 acts as -1. NaN and infinity are not clamped to
// an end but fall back to the centre.
TEST(PanLaw, MinusThreeDecibelsAtTheCentreAndFullAtTheEnds) {
  struct Case {
    float pan, left, right;
  } cases[] = {{0.0F, kMinus3Db, kMinus3Db},
               {-1.0F, 1.0F, 0.0F},
               {1.0F, 0.0F, 1.0F},
               {-5.0F, 1.0F, 0.0F},
               {std::numeric_limits<float>::quiet_NaN(), kMinus3Db, kMinus3Db},
               {std::numeric_limits<float>::infinity(), kMinus3Db, kMinus3Db}};
  for (const Case& c : cases) {
    const auto g = pan_law(c.pan);
    EXPECT_NEAR(g[0], c.left, 1e-6F) << c.pan;
    EXPECT_NEAR(g[1], c.right, 1e-6F) << c.pan;
  }
  // Equal power away from the centre, as -3 dB laws keep it within a hair.
  const auto g = pan_law(0.5F);
  // The sum cannot be exactly 1 across the whole range: at the centre it is 2 * 0.70794576^2,
  // about 1.0024. The tolerance leaves room for that.
  EXPECT_NEAR(g[0] * g[0] + g[1] * g[1], 1.0F, 0.01F);
  EXPECT_GT(g[1], g[0]);
}

// A mono source follows pan_law with the first pan. Each channel of a stereo source has its own
// pan and a different law: the near side stays at 1 and the far side falls in a straight line. Pan
// 0.5 gives left 1 - 0.5 = 0.5 and right 1, and pan 0 gives 1 on both sides, not -3 dB.
TEST(PanMatrices, MonoAndStereoIntoStereo) {
  expect_matrix(build(ChannelFormat::mono(), ChannelFormat::stereo()), {{0, 0, kMinus3Db}, {0, 1, kMinus3Db}});
  expect_matrix(build(ChannelFormat::mono(), ChannelFormat::stereo(), {-1.0F, 0.0F, nullptr}), {{0, 0, 1.0F}});
  expect_matrix(build(ChannelFormat::stereo(), ChannelFormat::stereo(), {-1.0F, 1.0F, nullptr}),
                {{0, 0, 1.0F}, {1, 1, 1.0F}});
  expect_matrix(build(ChannelFormat::stereo(), ChannelFormat::stereo(), {0.0F, 0.0F, nullptr}),
                {{0, 0, 1.0F}, {0, 1, 1.0F}, {1, 0, 1.0F}, {1, 1, 1.0F}});
  expect_matrix(build(ChannelFormat::stereo(), ChannelFormat::stereo(), {0.5F, 1.0F, nullptr}),
                {{0, 0, 0.5F}, {0, 1, 1.0F}, {1, 1, 1.0F}});
}

// Each expected gain is half the sum of the source's stereo row. The 5.1 centre gives (0.7071 +
// 0.7071) / 2 = 0.7071, and a surround, which reaches one side only, gives (0.7071 + 0) / 2 =
// 0.3536. Row 3, the LFE, is unlisted and so must be zero.
TEST(PanMatrices, OneChannelDestinationTakesTheMeanOfLeftAndRight) {
  expect_matrix(build(ChannelFormat::stereo(), ChannelFormat::mono(), {-1.0F, 1.0F, nullptr}),
                {{0, 0, 0.5F}, {1, 0, 0.5F}});
  expect_matrix(build(ChannelFormat::mono(), ChannelFormat::mono()), {{0, 0, kMinus3Db}});
  expect_matrix(build(fmt(Kind::Surround51), ChannelFormat::mono()),
                {{0, 0, 0.5F}, {1, 0, 0.5F}, {2, 0, kHalf}, {4, 0, kHalf / 2}, {5, 0, kHalf / 2}});
}

// The LFE of 5.1 (row 3) is dropped. The single surround of Lcrs goes to both sides at 0.5, and 2
// * 0.5^2 is the same half power that one 5.1 surround keeps at 0.7071 on its own side. With a
// channel count of 3, the rows from 3 up stay zero although the format has six channels.
TEST(PanMatrices, LayoutsFoldDownToStereo) {
  expect_matrix(build(fmt(Kind::Surround51), ChannelFormat::stereo()),
                {{0, 0, 1}, {1, 1, 1}, {2, 0, kHalf}, {2, 1, kHalf}, {4, 0, kHalf}, {5, 1, kHalf}});
  expect_matrix(build(fmt(Kind::Lcrs), ChannelFormat::stereo()),
                {{0, 0, 1}, {1, 1, 1}, {2, 0, kHalf}, {2, 1, kHalf}, {3, 0, 0.5F}, {3, 1, 0.5F}});
  // A strip whose channel count is not its format's.
  expect_matrix(build_matrix({fmt(Kind::Surround51), 3, ChannelFormat::stereo(), 2, {}}),
                {{0, 0, 1}, {1, 1, 1}, {2, 0, kHalf}, {2, 1, kHalf}});
}

// This does not hold for stereo into stereo, where the pans still shape the matrix.
TEST(PanMatrices, EqualLayoutsAreCopiedWhateverThePans) {
  expect_matrix(build(fmt(Kind::Surround51), fmt(Kind::Surround51), {0.7F, -0.2F, nullptr}),
                {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {5, 5, 1}});
}

TEST(PanMatrices, FiveOneIntoSevenOnePansTheSurroundsBetweenSidesAndRears) {
  // The angle between two neighbouring speakers is stretched to a quarter circle. 20 of 60 degrees
  // is a third of 90, so the side speaker gets cos 30 = 0.866 and the rear one sin 30 = 0.5. The
  // squares add up to 1, which keeps the power.
  const PanMatrix m = build(fmt(Kind::Surround51), fmt(Kind::Surround71));
  // Ls at -110 lies 20 of the 60 degrees from Lss (-90) towards Lrs (-150).
  const float near_side = static_cast<float>(std::cos(20.0 / 60.0 * M_PI / 2));
  const float near_rear = static_cast<float>(std::sin(20.0 / 60.0 * M_PI / 2));
  // 7.1 channels: L R C LFE Lrs Rrs Lss Rss
  expect_matrix(m, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1},
                    {4, 6, near_side}, {4, 4, near_rear}, {5, 7, near_side}, {5, 5, near_rear}});
  EXPECT_NEAR(m.gains[4][6] * m.gains[4][6] + m.gains[4][4] * m.gains[4][4], 1.0F, 1e-6F);
}

TEST(PanMatrices, TopSpeakerWithoutTopLayerReachesEarLevelAtHalfPower) {
  // Spatial502: L R C Ls Rs Ltm Rtm; Ltm sits at -90, between L (-30) and Ls (-110).
  const PanMatrix m = build(fmt(Kind::Spatial502), fmt(Kind::Surround50));
  // Summed over all five destination speakers, so the check holds however the power is split
  // between them.
  float power = 0;
  for (std::size_t d = 0; d < 5; ++d) power += m.gains[5][d] * m.gains[5][d];
  EXPECT_NEAR(power, 0.5F, 1e-6F);
  // Ltm is 20 degrees from Ls but 60 from L.
  EXPECT_GT(m.gains[5][3], m.gains[5][0]);  // closer to Ls
  EXPECT_EQ(m.gains[5][1], 0.0F);
}

// Without a surround panner the two pans know only left and right, so the centre and the surrounds
// of a larger destination stay silent.
TEST(PanMatrices, MonoWithoutPannerReachesOnlyLeftAndRight) {
  expect_matrix(build(ChannelFormat::mono(), fmt(Kind::Surround51)), {{0, 0, kMinus3Db}, {0, 1, kMinus3Db}});
  expect_matrix(build(ChannelFormat::stereo(), fmt(Kind::Surround71), {-1, 1, nullptr}), {{0, 0, 1}, {1, 1, 1}});
}

TEST(PanMatrices, SurroundPannerFeedsLfeAndFrontCentre) {
  // The input holds a pointer to this object, so each later change to a field shows in the next
  // build without a new PanInput.
  SurroundPan s;  // centre front
  s.lfe_db = 0.0F;
  const PanMatrix m = build(ChannelFormat::mono(), fmt(Kind::Surround51), {0, 0, &s});
  EXPECT_NEAR(m.gains[0][3], 1.0F, 1e-6F);
  EXPECT_NEAR(m.gains[0][2], 1.0F, 1e-6F);  // all to C at the front, no spread
  s.lfe_db = -144.0F;
  // The comparison is exact: -144 dB has to mean off. Converted as an ordinary level it would
  // leave a gain of about 6e-8.
  EXPECT_EQ(build(ChannelFormat::mono(), fmt(Kind::Surround51), {0, 0, &s}).gains[0][3], 0.0F);
  // A stereo source halves the LFE feed per channel and spreads to the sides.
  s.lfe_db = 0.0F;
  const PanMatrix st = build(ChannelFormat::stereo(), fmt(Kind::Surround51), {0, 0, &s});
  // Two equal channels at 0.5 add up to the same LFE level that one mono channel gets.
  EXPECT_NEAR(st.gains[0][3], 0.5F, 1e-6F);
  EXPECT_NEAR(st.gains[0][0], 1.0F, 1e-5F);  // x - 1 = full left lands on L (front angle 30)
  EXPECT_NEAR(st.gains[1][1], 1.0F, 1e-5F);
  // Centre 0 moves the centre speaker's power to L and R.
  s.center = 0.0F;
  s.lfe_db = -144.0F;
  const PanMatrix nc = build(ChannelFormat::mono(), fmt(Kind::Surround51), {0, 0, &s});
  EXPECT_NEAR(nc.gains[0][2], 0.0F, 1e-6F);
  // 0.7071^2 on each side adds up to 1, the power the centre speaker had before.
  EXPECT_NEAR(nc.gains[0][0], kHalf, 1e-6F);
  EXPECT_NEAR(nc.gains[0][1], kHalf, 1e-6F);
}

// With z at 1 nothing is left at ear level: the unlisted columns, L, R and C among them, must be
// zero.
TEST(PanMatrices, SurroundPannerHeightGoesToTheTopLayer) {
  SurroundPan s;
  s.z = 1.0F;
  const PanMatrix m = build(ChannelFormat::mono(), fmt(Kind::Spatial514), {0, 0, &s});
  // Spatial514: L R C LFE Ls Rs Ltf Rtf Ltr Rtr; straight ahead between Ltf and Rtf.
  expect_matrix(m, {{0, 6, kHalf}, {0, 7, kHalf}});
}

TEST(PanMatrices, FirstOrderAmbisonics) {
  // In the expected values, channel 0 has no direction, channel 1 is positive to the left, channel
  // 2 is height and channel 3 is positive to the front.
  const ChannelFormat foa = ChannelFormat::ambisonics(1);
  // For N speakers, channel 0 is shared as 1/N and the directional channels are weighted by 3/N
  // times the speaker's direction. With two speakers at 30 degrees this gives 1.5 * sin 30 = 0.75
  // and 1.5 * cos 30 = 1.299. Row 2 stays zero because neither speaker has any height.
  expect_matrix(build(foa, ChannelFormat::stereo()),
                {{0, 0, 0.5F}, {0, 1, 0.5F}, {1, 0, 0.75F}, {1, 1, -0.75F}, {3, 0, 1.299038F}, {3, 1, 1.299038F}});
  // Full right means 30 degrees to the right, where the right stereo speaker stands: channel 1 is
  // -sin 30 = -0.5 and channel 3 is cos 30 = 0.866.
  expect_matrix(build(ChannelFormat::mono(), foa, {1.0F, 0, nullptr}),
                {{0, 0, 1}, {0, 1, -0.5F}, {0, 3, 0.8660254F}});
  // An infinite pan counts as the centre, as it does in pan_law, so the source lies straight
  // ahead.
  expect_matrix(build(ChannelFormat::mono(), foa, {-std::numeric_limits<float>::infinity(), 0, nullptr}),
                {{0, 0, 1}, {0, 3, 1}});
  expect_matrix(build(ChannelFormat::stereo(), foa),
                {{0, 0, 1}, {0, 1, 0.5F}, {0, 3, 0.8660254F}, {1, 0, 1}, {1, 1, -0.5F}, {1, 3, 0.8660254F}});
  // Orders are truncated or padded.
  expect_matrix(build(ChannelFormat::ambisonics(2), foa), {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}});
  expect_matrix(build(foa, ChannelFormat::ambisonics(2)), {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}});
  // Quad decode: four speakers, W gets 1/4 each.
  const PanMatrix quad = build(foa, fmt(Kind::Quad));
  for (std::size_t d = 0; d < 4; ++d) EXPECT_NEAR(quad.gains[0][d], 0.25F, 1e-6F);
  EXPECT_NEAR(quad.gains[3][0], static_cast<float>(0.75 * std::cos(M_PI / 6)), 1e-6F);
  // A layout encodes its speakers; LFE is skipped.
  const PanMatrix enc = build(fmt(Kind::Surround51), foa);
  // The centre speaker lies straight ahead, so it fills channels 0 and 3 completely.
  EXPECT_NEAR(enc.gains[2][0], 1.0F, 1e-6F);
  EXPECT_NEAR(enc.gains[2][3], 1.0F, 1e-6F);
  for (std::size_t d = 0; d < 4; ++d) EXPECT_EQ(enc.gains[3][d], 0.0F);
}

// Divergence shortens the direction and leaves channel 0 alone. The panner points fully right,
// which would be -1 in channel 1; half the divergence range turns it into -0.5 while the level in
// channel 0 stays 1.
TEST(PanMatrices, DivergenceNarrowsAmbisonicDirection) {
  SurroundPan s;
  s.x = 1.0F;
  s.y = 0.0F;
  s.divergence = 0.5F;
  const PanMatrix m = build(ChannelFormat::mono(), ChannelFormat::ambisonics(1), {0, 0, &s});
  expect_matrix(m, {{0, 0, 1.0F}, {0, 1, -0.5F}});
}

bool is_lfe_channel(ChannelFormat f, std::size_t c) {
  const auto sp = f.speakers();
  // The bounds check comes first because a format may list fewer speakers than the index asked
  // for. Such a channel counts as not being LFE.
  return c < sp.size() && sp[c] == davud_model::mixer::Speaker::Lfe;
}

// Every pair of formats: finite entries inside the used rows and columns only,
// and every source channel that carries programme reaches the destination.
TEST(PanMatrices, EveryFormatPairIsFiniteBoundedAndAudible) {
  SurroundPan panner;
  panner.x = 0.3F;
  panner.y = -0.4F;
  panner.z = 0.5F;
  panner.divergence = 0.3F;
  for (const PanInput& input : {PanInput{}, PanInput{-1, 1, nullptr}, PanInput{0, 0, &panner}}) {
    for (const ChannelFormat from : ChannelFormat::ALL) {
      for (const ChannelFormat to : ChannelFormat::ALL) {
        const std::size_t sc = from.channels();
        const std::size_t dc = to.channels();
        const PanMatrix m = build(from, to, input);
        for (std::size_t s = 0; s < kMatrixSize; ++s) {
          bool reaches = false;
          for (std::size_t d = 0; d < kMatrixSize; ++d) {
            const float g = m.gains[s][d];
            ASSERT_TRUE(std::isfinite(g)) << from.name() << " -> " << to.name();
            // Exactly zero, not merely small: rows and columns outside the two formats must never
            // be written.
            if (s >= sc || d >= dc) {
              ASSERT_EQ(g, 0.0F) << from.name() << " -> " << to.name() << " " << s << "," << d;
            }
            reaches = reaches || g != 0.0F;
          }
          // Only row 0 is required of an ambisonic source, since a directional row can rightly
          // vanish: height has nowhere to go in stereo. LFE rows are left out because fold-downs
          // drop them.
          const bool programme = from.kind == Kind::Ambisonics ? s == 0 : s < sc && !is_lfe_channel(from, s);
          if (programme) {
            EXPECT_TRUE(reaches) << from.name() << " -> " << to.name() << " row " << s;
          }
        }
      }
    }
  }
}

TEST(PanMatrices, ChannelsBeyondSixteenAreIgnored) {
  // Orders 4 and 5 have 25 and 36 channels, more than the matrix holds. The first 16 are copied
  // straight across and the rest are left out.
  const PanMatrix m = build_matrix({ChannelFormat::ambisonics(4), 25, ChannelFormat::ambisonics(5), 36, {}});
  EXPECT_EQ(m, identity_matrix(16));
  // A source without channels gives an all-zero matrix.
  EXPECT_EQ(build_matrix({ChannelFormat::stereo(), 0, ChannelFormat::stereo(), 2, {}}), PanMatrix{});
}

// Owns the samples in data and points into them from spans. After a vector in data is resized its
// span must be set again, and a copy of the whole struct would still point into the original.
struct Buffers {
  std::vector<std::vector<float>> data;
  std::vector<std::span<float>> spans;
  Buffers(std::size_t channels, std::size_t frames, float value) : data(channels, std::vector<float>(frames, value)) {
    // The spans are taken once data has its full size, so no vector moves afterwards.
    for (auto& c : data) spans.emplace_back(c);
  }
  davud_dsp::Channels view() const { return spans; }
};

TEST(PanApply, AddsFromTheFirstFrameOnlyAndAccumulates) {
  Buffers src(2, 128, 1.0F);
  Buffers dst(2, 128, 0.25F);
  // Both pans at 0 make all four entries 1, so each destination hears both sources.
  const PanMatrix m = build(ChannelFormat::stereo(), ChannelFormat::stereo(), {0, 0, nullptr});
  apply_matrix_span(src.view(), 2, 64, 128, dst.view(), 2, m, 0.5F);
  for (std::size_t k = 0; k < 128; ++k) {
    const float want = k < 64 ? 0.25F : 0.25F + 1.0F;  // two sources × 0.5
    ASSERT_EQ(dst.data[0][k], want) << k;
    ASSERT_EQ(dst.data[1][k], want) << k;
  }
  // Frame 0 was outside the earlier span and still holds 0.25, so adding the source once at full
  // gain gives 1.25.
  apply_matrix(src.view(), 2, 128, dst.view(), 2, identity_matrix(2), 1.0F);
  EXPECT_EQ(dst.data[0][0], 1.25F);
}

TEST(PanApply, ShortBuffersAndReversedRangesAreSafe) {
  Buffers src(3, 16, 1.0F);
  src.data[1].resize(4);
  src.spans[1] = src.data[1];
  Buffers dst(2, 16, 0.0F);
  dst.data[1].resize(8);
  dst.spans[1] = dst.data[1];
  // The gains into destination 0 are 1, 2 and 4, so a sum tells which sources took part: 7 is all
  // three, 5 is the first and the third.
  PanMatrix m;
  m.gains[0][0] = 1.0F;
  m.gains[1][0] = 2.0F;
  m.gains[2][0] = 4.0F;
  m.gains[1][1] = 1.0F;
  // The end lies far beyond the 16 frames. Each addition has to stop at the shorter of its own
  // source and destination, without cutting the other channels short.
  apply_matrix_span(src.view(), 3, 0, 1000, dst.view(), 2, m, 1.0F);
  EXPECT_EQ(dst.data[0][3], 7.0F);
  EXPECT_EQ(dst.data[0][10], 5.0F);  // the short source adds nothing there
  EXPECT_EQ(dst.data[1][3], 1.0F);
  // Frame 7 exists in this destination, but its only source ended after 4 frames.
  EXPECT_EQ(dst.data[1][7], 0.0F);
  // The start is after the end, so nothing may be added and frame 12 keeps its 5.
  apply_matrix_span(src.view(), 3, 12, 4, dst.view(), 2, m, 1.0F);
  EXPECT_EQ(dst.data[0][12], 5.0F);
}

// A stereo source into a stereo destination adds, per destination, the
// sources whose entry is not zero (a NaN entry counts), two of them as
// a * wa + b * wb: for every shape of a 2x2 matrix, from a frame inside the
// block, with a gain on top, and with one buffer shorter than the span.
TEST(PanApply, StereoIntoStereoAddsEachUsedSourceOnce) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each row lists the gains as source 0 to left and right, then source 1 to left and right.
  const std::vector<std::array<float, 4>> matrices = {
      {1.0F, 0.0F, 0.0F, 1.0F}, {0.6F, 0.0F, 0.0F, 0.8F}, {0.7F, 0.3F, 0.2F, 0.9F}, {0.0F, 0.0F, 0.0F, 0.0F},
      {0.0F, 0.5F, 0.0F, 0.0F}, {0.0F, 0.0F, 0.6F, 0.4F}, {nan, 0.0F, 0.25F, 1.0F}};
  for (const auto& g : matrices) {
    for (const std::size_t short_at : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
      Buffers src(2, 48, 0.0F);
      Buffers dst(2, 48, 0.0F);
      for (std::size_t k = 0; k < 48; ++k) {
        src.data[0][k] = std::sin(0.3F * static_cast<float>(k)) * 0.8F;
        src.data[1][k] = std::cos(0.17F * static_cast<float>(k)) * 0.6F;
        dst.data[0][k] = 0.01F * static_cast<float>(k);
        dst.data[1][k] = -0.02F * static_cast<float>(k);
      }
      if (short_at == 1) {  // the second source ends inside the span
        src.data[1].resize(30);
        src.spans[1] = src.data[1];
      }
      if (short_at == 2) {  // the second destination ends inside the span
        dst.data[1].resize(30);
        dst.spans[1] = dst.data[1];
      }
      // The call adds onto what the destination holds, so the expected values need the samples
      // from before it.
      const auto before = dst.data;
      PanMatrix m;
      m.gains[0][0] = g[0];
      m.gains[0][1] = g[1];
      m.gains[1][0] = g[2];
      m.gains[1][1] = g[3];
      const float gain = 0.75F;
      apply_matrix_span(src.view(), 2, 5, 40, dst.view(), 2, m, gain);
      for (std::size_t d = 0; d < 2; ++d) {
        const float ga = m.gains[0][d];
        const float gb = m.gains[1][d];
        // A NaN entry compares unequal to zero and so counts as used, while -0.0 counts as zero.
        const bool use_a = !(ga == 0.0F);
        const bool use_b = !(gb == 0.0F);
        for (std::size_t k = 0; k < dst.data[d].size(); ++k) {
          float want = before[d][k];
          const bool inside = k >= 5 && k < 40;
          const bool has_b = k < src.data[1].size();
          if (inside && use_a && use_b && has_b) {
            // The two products are added to each other first and then to the destination. Adding
            // them one at a time can round differently, and the comparison below is made on bits.
            want += src.data[0][k] * (gain * ga) + src.data[1][k] * (gain * gb);
          } else if (inside) {
            // Reached with at most one usable source. When the second source is cut to 30 frames,
            // frames 30 to 39 get the first one alone.
            if (use_a) want += src.data[0][k] * (gain * ga);
            if (use_b && has_b) want += src.data[1][k] * (gain * gb);
          }
          const float got = dst.data[d][k];
          // A NaN may come out with different bits, so here it is enough that both values are NaN.
          if (std::isnan(want)) {
            ASSERT_TRUE(std::isnan(got)) << d << " " << k;
          } else {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
                << "matrix " << g[0] << "," << g[1] << "," << g[2] << "," << g[3] << " short " << short_at << " d " << d
                << " k " << k;
          }
        }
      }
    }
  }
}

TEST(PanApply, BuildingAndApplyingAllocateNothing) {
  Buffers src(6, 512, 0.5F);
  Buffers dst(8, 512, 0.0F);
  SurroundPan s;
  // Created after the buffers, whose vectors do allocate, and before the first build, so the count
  // covers building and applying.
  davud_testing::AllocationCounter counter;
  const PanMatrix a = build(fmt(Kind::Surround51), fmt(Kind::Surround71));
  const PanMatrix b = build(ChannelFormat::mono(), fmt(Kind::Spatial916), {0.2F, 0, &s});
  const PanMatrix c = build(ChannelFormat::ambisonics(3), fmt(Kind::Spatial714));
  apply_matrix(src.view(), 6, 512, dst.view(), 8, a, 1.0F);
  apply_matrix(src.view(), 1, 512, dst.view(), 8, b, 1.0F);
  apply_matrix(src.view(), 6, 512, dst.view(), 8, c, 1.0F);
  EXPECT_EQ(counter.allocations(), 0U);
}

}  // namespace mix_pan_test

namespace mix_pan_test {

// The memo answers every request as build_matrix does, whether the request
// repeats or differs in one field, a surround panner changed in place behind
// the same pointer included.
TEST(MatrixMemo, AnswersEveryRequestAsBuildMatrixDoes) {
  SurroundPan surround;
  const ChannelFormat stereo = ChannelFormat::stereo();
  const ChannelFormat five_one{Kind::Surround51, 0};
  // Neighbouring requests repeat or differ in little, down to a pan of 0.0 against -0.0, so an
  // answer wrongly kept from the request before would show up.
  std::vector<PanRequest> requests = {
      {stereo, 2, stereo, 2, {-1.0F, 1.0F, nullptr}},
      {stereo, 2, stereo, 2, {-1.0F, 1.0F, nullptr}},
      {stereo, 2, stereo, 2, {-0.5F, 1.0F, nullptr}},
      {stereo, 2, stereo, 2, {-0.5F, 0.25F, nullptr}},
      {ChannelFormat::mono(), 1, stereo, 2, {0.0F, 0.0F, nullptr}},
      {ChannelFormat::mono(), 1, stereo, 2, {-0.0F, 0.0F, nullptr}},
      {stereo, 2, five_one, 6, {-1.0F, 1.0F, nullptr}},
      {stereo, 2, five_one, 6, {-1.0F, 1.0F, &surround}},
      {stereo, 2, five_one, 6, {-1.0F, 1.0F, &surround}},  // the same pointer, the values moved below
      {stereo, 2, five_one, 6, {-1.0F, 1.0F, nullptr}},
  };
  // One memo serves the whole list, in order. A new one per request would have nothing to
  // remember.
  MatrixMemo memo;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // Request 8 has the same pointer as request 7 but now different values behind it. A memo that
    // compared only the pointer would return the old matrix.
    if (i == 8) surround.x = 0.75F;
    EXPECT_EQ(memo.of(requests[i]), build_matrix(requests[i])) << "request " << i;
  }
}

}  // namespace mix_pan_test
