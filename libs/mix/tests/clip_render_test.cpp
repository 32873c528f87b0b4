/*
 * Checks clip rendering sample by sample: where a clip starts and ends, its fades, stretch,
 * channel mapping and missing sources. render_clip adds into the outputs, while store_clip and
 * store_steady overwrite them and report whether they did, so the tests prefill buffers with known
 * values to tell adding, storing and leaving alone apart. Expected samples come from formulas
 * written out in the tests or from a second path through the renderer, such as a planar source
 * against an interleaved one. Many comparisons are on the bits of the floats, so a change in
 * rounding order fails them.
 */
#include "davud/mix/clip_render.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "clip_fixture.h"

namespace davud_mix::clips {
namespace clip_render_test_detail {

using davud_mix_test::add_source;
using davud_mix_test::ramp;
using davud_mix_test::Views;
using davud_model::clip::Clip;

class ClipRender : public ::testing::Test {
 protected:
  davud_model::session::Session session = davud_model::session::Session::create("s", 48000);

  // Renders one block into fresh buffers that all hold `fill`. With a fill other than zero the
  // result shows that the clip was added to what was there, not written over it.
  std::vector<std::vector<float>> render(const Clip& clip, std::int64_t position, std::size_t frames,
                                         std::size_t channels, float fill = 0.0F) {
    std::vector<std::vector<float>> out(channels, std::vector<float>(frames, fill));
    Views views(out);
    render_clip(session, clip, position, frames, views.get());
    return out;
  }
};

TEST_F(ClipRender, StartsAndEndsSampleExactly) {
  add_source(session, 1, {ramp(200)});
  // The clip reads its source from frame 5 and lies at session frames 10 to 109. Session frame 10
  // therefore holds ramp value 5, and frame 64 holds 64 - 10 + 5 = 59.
  const Clip clip = Clip::audio(davud_model::ClipId{3}, "c", davud_model::SourceId{1}, 5, 10, 100);
  const auto first = render(clip, 0, 64, 1, 0.5F);
  for (std::size_t j = 0; j < 10; ++j) EXPECT_EQ(first[0][j], 0.5F) << j;
  for (std::size_t j = 10; j < 64; ++j) EXPECT_EQ(first[0][j], 0.5F + static_cast<float>(j - 10 + 5)) << j;
  // The second block holds the clip's last 46 frames (64..109) and nothing after.
  const auto second = render(clip, 64, 64, 1);
  for (std::size_t j = 0; j < 46; ++j) EXPECT_EQ(second[0][j], static_cast<float>(64 + j - 10 + 5)) << j;
  for (std::size_t j = 46; j < 64; ++j) EXPECT_EQ(second[0][j], 0.0F) << j;
}

TEST_F(ClipRender, OutsideTheBlockAddsNothing) {
  add_source(session, 1, {ramp(200, 1.0F)});
  const Clip clip = Clip::audio(davud_model::ClipId{3}, "c", davud_model::SourceId{1}, 0, 100, 50);
  // The clip covers frames 100 to 149. The block at 36 ends with frame 99 and the one at 150
  // starts right after the clip, so both touch it without overlap. The two extreme positions are
  // there for the arithmetic: adding the block length to the first, or subtracting the clip's
  // start from the last, would overflow a signed 64-bit integer.
  for (std::int64_t position : {std::int64_t{0}, std::int64_t{36}, std::int64_t{150},
                                std::numeric_limits<std::int64_t>::max() - 10, std::numeric_limits<std::int64_t>::min()}) {
    const auto out = render(clip, position, 64, 1);
    for (float s : out[0]) ASSERT_EQ(s, 0.0F) << position;
  }
}

TEST_F(ClipRender, FadeInRampsPerChunk) {
  // A source of ones makes each output sample equal to the gain applied to it.
  add_source(session, 1, {std::vector<float>(128, 1.0F)});
  Clip clip = Clip::audio(davud_model::ClipId{3}, "c", davud_model::SourceId{1}, 0, 0, 128);
  clip.fade_in.len = 64;
  clip.fade_in.shape = davud_model::clip::FadeShape::EqualPower;
  clip.gain_db = -6.0F;
  const auto out = render(clip, 0, 128, 1);
  // Gain is evaluated at the first and last frame of each 32-frame chunk and runs in a straight
  // line between them, so a curved fade is followed in pieces. Dividing by 31, not 32, makes the
  // last frame land on gain_at(c + 31): in the first chunk frame 0 has g0 and frame 31 has g1.
  for (std::int64_t c = 0; c < 128; c += 32) {
    const float g0 = clip.gain_at(c);
    const float g1 = clip.gain_at(c + 31);
    for (std::int64_t j = 0; j < 32; ++j) {
      const float expected = g0 + (g1 - g0) * static_cast<float>(j) / 31.0F;
      EXPECT_NEAR(out[0][static_cast<std::size_t>(c + j)], expected, 1e-6F) << c + j;
    }
  }
  // Past the fade the clip plays at its own level only.
  EXPECT_NEAR(out[0][100], std::pow(10.0F, -6.0F / 20.0F), 1e-6F);
  EXPECT_EQ(out[0][0], clip.gain_at(0));
}

TEST_F(ClipRender, ChunkOfOneFrameTakesTheStartGain) {
  add_source(session, 1, {std::vector<float>(64, 1.0F)});
  // Thirty-three frames make one full chunk and a second of a single frame. That one has no span
  // to ramp over, since its length less one is zero, so it must take its start gain instead of
  // dividing by zero.
  Clip clip = Clip::audio(davud_model::ClipId{3}, "c", davud_model::SourceId{1}, 0, 0, 33);
  clip.fade_out.len = 33;
  clip.fade_out.shape = davud_model::clip::FadeShape::Linear;
  const auto out = render(clip, 0, 64, 1);
  EXPECT_EQ(out[0][32], clip.gain_at(32));
  EXPECT_EQ(out[0][33], 0.0F);
}

TEST_F(ClipRender, StretchReadsInterpolatedSource) {
  add_source(session, 1, {ramp(100, 2.0F)});
  struct Case {
    double stretch;
    double speed;  // source samples per clip sample
  };
  // A stretch of 2 makes the clip twice as long, so it moves half a source frame per output frame.
  // Zero, negative and NaN stretches have no usable speed and play as if unstretched. With stretch
  // 2, output frame 4 reads position 4 * 0.5 + 3 = 5, where the ramp holds 10.
  for (const Case c : {Case{2.0, 0.5}, Case{0.0, 1.0}, Case{-1.0, 1.0},
                       Case{std::numeric_limits<double>::quiet_NaN(), 1.0}, Case{4.0, 0.25}}) {
    Clip clip = Clip::audio(davud_model::ClipId{3}, "c", davud_model::SourceId{1}, 3, 0, 40);
    clip.stretch = c.stretch;
    const auto out = render(clip, 0, 16, 1);
    for (std::size_t n = 0; n < 16; ++n) {
      // The source holds 2x at index x, so interpolation gives 2 * position.
      EXPECT_NEAR(out[0][n], 2.0 * (static_cast<double>(n) * c.speed + 3.0), 1e-5) << c.stretch << " " << n;
    }
  }
}

// A stretched clip reads its source between samples, frame by frame, and
// silence where a neighbour lies outside it: bit for bit what the frame's
// own interpolation gives, inside the source, across its start and its end
// and past both, for stretches that speed up and slow down.
TEST_F(ClipRender, StretchedFramesEachReadTheirOwnPlace) {
  std::vector<float> wave(300);
  for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = std::sin(0.21F * static_cast<float>(i)) * 0.8F;
  add_source(session, 1, {wave});
  // The source as the interpolation sees it, with silence on both sides. At position -0.5 the
  // neighbours are silence and wave[0], so the edge sample blends in rather than starting hard.
  const auto at = [&](std::int64_t i) {
    return i < 0 || i >= static_cast<std::int64_t>(wave.size()) ? 0.0F : wave[static_cast<std::size_t>(i)];
  };
  // The cases put the block at different places on the 300-frame source. With stretch 3 from 290
  // it runs off the end after 30 clip frames; with 1/3 at position 128 it begins at source frame
  // 384, past the end throughout; with offset -20 it starts before frame 0. The clip that starts
  // at 100 leaves the first 36 frames of its block untouched.
  const struct Case {
    double stretch;
    std::int64_t offset;
    std::int64_t start;     // of the clip in the session
    std::int64_t position;  // of the block
  } cases[] = {
      {1.25, 0, 0, 0},   {0.8, 7, 0, 64},   {3.0, 290, 10, 0}, {1.0 / 3.0, 0, 0, 128},
      {1.25, -20, 0, 0}, {0.5, 250, 0, 40}, {2.0, 0, 100, 64}, {0.999, 150, 0, 96},
  };
  constexpr std::size_t kFrames = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stretch << " from " << c.offset << " at " << c.position);
    // With 400 frames the clip outlasts each block here (the furthest reaches clip frame 327), so
    // the expected values need no check for the clip's end.
    Clip clip = Clip::audio(davud_model::ClipId{3}, "c", davud_model::SourceId{1}, c.offset, c.start, 400);
    clip.stretch = c.stretch;
    std::vector<float> want(kFrames, 0.25F);
    for (std::size_t j = 0; j < kFrames; ++j) {
      const std::int64_t rel = c.position + static_cast<std::int64_t>(j) - c.start;
      if (rel < 0) continue;
      // The place is worked out afresh from the clip frame, not by adding a step each time, so no
      // rounding error builds up along the block. At stretch 1.25 and offset 0, clip frame 1 reads
      // x = 0.8, which is wave[0] plus 0.8 of the way to wave[1].
      const double x = static_cast<double>(rel) / c.stretch + static_cast<double>(c.offset);
      const double base = std::floor(x);
      const auto i = static_cast<std::int64_t>(base);
      const float a = at(i);
      const float b = at(i + 1);
      // The types matter to the last bit: b - a is taken in float, the rest in double, and the sum
      // is rounded to float once before it is added to the output.
      want[j] += static_cast<float>(a + (b - a) * (x - base));
    }
    const auto out = render(clip, c.position, kFrames, 1, 0.25F);
    for (std::size_t j = 0; j < kFrames; ++j) ASSERT_EQ(out[0][j], want[j]) << j;
  }
}

TEST_F(ClipRender, SourceChannelsWrapOntoOutputs) {
  add_source(session, 1, {std::vector<float>(8, 1.0F)});
  std::vector<std::vector<float>> six;
  for (int k = 0; k < 6; ++k) six.push_back(std::vector<float>(8, static_cast<float>(k + 1)));
  add_source(session, 2, six);
  const Clip mono = Clip::audio(davud_model::ClipId{3}, "c", davud_model::SourceId{1}, 0, 0, 8);
  const Clip wide = Clip::audio(davud_model::ClipId{4}, "c", davud_model::SourceId{2}, 0, 0, 8);
  // Output k takes source channel k modulo the source's channel count, so a mono source reaches
  // all six outputs.
  const auto spread = render(mono, 0, 8, 6);
  for (const auto& ch : spread) EXPECT_EQ(ch[7], 1.0F);
  // With fewer outputs than channels the surplus is dropped, not mixed in: output 0 is exactly 1
  // and holds nothing of channels 3 or 5.
  const auto folded = render(wide, 0, 8, 2);
  EXPECT_EQ(folded[0][0], 1.0F);
  EXPECT_EQ(folded[1][0], 2.0F);
}

// A stereo clip at a steady level adds each source side times the clip's
// gain into its own output, bit for bit, where the source holds frames:
// inside it, across its start and its end, with sides of different lengths
// and outputs of different lengths.
TEST_F(ClipRender, SteadyStereoAddsEachSideTimesTheGain) {
  struct Case {
    const char* name;
    std::int64_t offset;
    std::size_t left_frames;
    std::size_t right_frames;
    std::size_t right_out;
  };
  // In a 64-frame block, offset 170 leaves 30 source frames before the end, and offset -20 gives
  // 20 silent frames first. From offset 150 the left side has 50 frames and the right side 30, so
  // one side has to go on after the other has run out.
  const Case cases[] = {
      {"inside", 3, 200, 200, 64},
      {"across the source's end", 170, 200, 200, 64},
      {"across the source's start", -20, 200, 200, 64},
      {"a shorter right side", 150, 200, 180, 64},
      {"a shorter right output", 3, 200, 200, 40},
  };
  for (const Case& c : cases) {
    davud_model::session::Session here = davud_model::session::Session::create("s", 48000);
    std::vector<float> left(c.left_frames);
    std::vector<float> right(c.right_frames);
    for (std::size_t k = 0; k < left.size(); ++k) left[k] = std::sin(0.1F * static_cast<float>(k));
    for (std::size_t k = 0; k < right.size(); ++k) right[k] = std::cos(0.07F * static_cast<float>(k));
    add_source(here, 1, {left, right});
    Clip clip = Clip::audio(davud_model::ClipId{3}, "c", davud_model::SourceId{1}, c.offset, 0, 1000);
    clip.gain_db = -3.0F;
    // With empty fades this is the clip's level alone, the one factor expected for the whole
    // block.
    const float gain = clip.gain_at_with_fades(0, {}, {});
    std::vector<std::vector<float>> out{std::vector<float>(64), std::vector<float>(c.right_out)};
    // The outputs start as a slope rather than zero, so the rounding of the addition is checked as
    // well as that of the product.
    for (auto& side : out) {
      for (std::size_t k = 0; k < side.size(); ++k) side[k] = 0.01F * static_cast<float>(k);
    }
    const auto before = out;
    Views views(out);
    render_clip(here, clip, 0, 64, views.get());
    const std::vector<float>* sources[] = {&left, &right};
    for (std::size_t side = 0; side < 2; ++side) {
      for (std::size_t k = 0; k < out[side].size(); ++k) {
        const std::int64_t at = c.offset + static_cast<std::int64_t>(k);
        const auto& from = *sources[side];
        float want = before[side][k];
        if (at >= 0 && at < static_cast<std::int64_t>(from.size())) {
          // Storing the product in a volatile float forces it to be rounded before the addition.
          // Without that the compiler may fuse both into one multiply-add, which rounds once and
          // can differ in the last bit.
          const volatile float product = from[static_cast<std::size_t>(at)] * gain;
          want += product;
        }
        // Comparing bits also tells 0.0 from -0.0, which compare equal as floats.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[side][k]), std::bit_cast<std::uint32_t>(want))
            << c.name << " side " << side << " frame " << k;
      }
    }
  }
}

// A stored block is, to the bit, what the render adds onto silence, and a
// block that cannot be stored is left as it was; blocks at every edge of the
// steady part (the clip's ends, its fades, its source's ends) and clips that
// never store (a fade out longer than the clip, an envelope, a stretch, a
// mono source) take both ways.
TEST_F(ClipRender, StoredBlocksAreTheRenderOntoSilence) {
  struct Case {
    const char* name;
    std::int64_t offset;
    std::int64_t fade_in;
    std::int64_t fade_out;
    bool envelope;
    double stretch;
    std::size_t sides;
    bool stores;  // some block of the walk is stored
  };
  const Case cases[] = {
      {"plain", 0, 0, 0, false, 1.0, 2, true},
      {"fades", 0, 100, 150, false, 1.0, 2, true},
      {"a late source start", 40, 0, 0, false, 1.0, 2, true},
      {"an early source start", -30, 0, 0, false, 1.0, 2, true},
      {"a fade out longer than the clip", 0, 0, 5000, false, 1.0, 2, false},
      {"an envelope", 0, 0, 0, true, 1.0, 2, false},
      {"a stretch", 0, 0, 0, false, 1.5, 2, false},
      {"a mono source", 0, 0, 0, false, 1.0, 1, false},
  };
  for (const Case& c : cases) {
    davud_model::session::Session here = davud_model::session::Session::create("s", 48000);
    std::vector<std::vector<float>> sides;
    for (std::size_t side = 0; side < c.sides; ++side) {
      std::vector<float> v(600);
      // The second side is shifted by 40 frames, so swapped sides cannot pass.
      for (std::size_t k = 0; k < v.size(); ++k) v[k] = std::sin(0.05F * static_cast<float>(k + 40 * side));
      sides.push_back(v);
    }
    add_source(here, 1, sides);
    Clip clip = Clip::audio(davud_model::ClipId{3}, "c", davud_model::SourceId{1}, c.offset, 200, 500);
    clip.gain_db = -4.5F;
    clip.fade_in.len = c.fade_in;
    clip.fade_out.len = c.fade_out;
    clip.stretch = c.stretch;
    if (c.envelope) clip.gain_env = {{0, 0.5F}, {500, 1.0F}};
    // The read is made once per clip and serves every block, for storing and for adding alike.
    const ClipRead read = read_of(here, clip);
    bool stored_any = false;
    // The clip covers frames 200 to 699, so the walk begins in a block that straddles its start
    // and ends past it. A step of 7 brings each edge to many different places within a block.
    for (std::int64_t position = 150; position < 750; position += 7) {
      // The 0.5 marks frames that were not written: after a refused store all of them must still
      // hold it, which also rules out a store that gives up halfway.
      std::vector<std::vector<float>> stored(2, std::vector<float>(64, 0.5F));
      std::vector<std::vector<float>> added(2, std::vector<float>(64, 0.0F));
      Views into(stored);
      Views onto(added);
      const bool done = store_clip(read, clip, position, 64, into.get());
      render_clip(read, clip, position, 64, onto.get());
      stored_any = stored_any || done;
      for (std::size_t side = 0; side < 2; ++side) {
        for (std::size_t k = 0; k < 64; ++k) {
          const float want = done ? added[side][k] : 0.5F;
          ASSERT_EQ(std::bit_cast<std::uint32_t>(stored[side][k]), std::bit_cast<std::uint32_t>(want))
              << c.name << " at " << position << " side " << side << " frame " << k;
        }
      }
    }
    // Without this check a store_clip that always refused would pass the comparisons above.
    EXPECT_EQ(stored_any, c.stores) << c.name;
  }
}

TEST_F(ClipRender, InterleavedSourcesRenderAsPlanarOnes) {
  struct Case {
    const char* name;
    std::size_t channels;
    std::size_t outputs;
    double stretch;
    std::int64_t offset;
    std::int64_t fade_in;
    std::int64_t fade_out;
    bool envelope;
  };
  // The clip is 500 frames long and the source 600. Offset 300 makes the source end at clip frame
  // 300, and the 0.4 stretch moves 2.5 source frames per clip frame, so from offset 100 it reaches
  // the end at clip frame 200.
  const Case cases[] = {
      {"a steady stereo pair", 2, 2, 1.0, 0, 0, 0, false},
      {"a stereo pair with fades", 2, 2, 1.0, 40, 90, 130, false},
      {"an early source start", 2, 2, 1.0, -30, 0, 0, false},
      {"a source ending inside the clip", 2, 2, 1.0, 300, 0, 0, false},
      {"a mono source onto two outputs", 1, 2, 1.0, 0, 50, 50, false},
      {"three channels onto two outputs", 3, 2, 1.0, 10, 0, 70, false},
      {"stereo onto four outputs", 2, 4, 1.0, 0, 0, 0, false},
      {"an envelope", 2, 2, 1.0, 0, 0, 0, true},
      {"a slower stretch", 2, 2, 1.5, 20, 60, 0, false},
      {"a faster stretch", 2, 2, 0.7, 0, 0, 80, false},
      {"a stretch past the source's end", 1, 2, 0.4, 100, 0, 0, false},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<float>> channels;
    for (std::size_t k = 0; k < c.channels; ++k) {
      std::vector<float> v(600);
      // Each channel has its own phase, so a wrong stride or channel index in the interleaved read
      // changes the samples.
      for (std::size_t f = 0; f < v.size(); ++f) v[f] = std::sin(0.05F * static_cast<float>(f) + 0.9F * static_cast<float>(k));
      channels.push_back(v);
    }
    davud_model::session::Session planar = davud_model::session::Session::create("s", 48000);
    davud_model::session::Session woven = davud_model::session::Session::create("s", 48000);
    add_source(planar, 1, channels);
    davud_mix_test::add_woven_source(woven, 1, channels);
    Clip clip = Clip::audio(davud_model::ClipId{3}, "c", davud_model::SourceId{1}, c.offset, 200, 500);
    clip.gain_db = -4.5F;
    clip.fade_in.len = c.fade_in;
    clip.fade_out.len = c.fade_out;
    clip.stretch = c.stretch;
    if (c.envelope) clip.gain_env = {{0, 0.5F}, {500, 1.0F}};
    const ClipRead from_planar = read_of(planar, clip);
    const ClipRead from_woven = read_of(woven, clip);
    const SteadyRead steady_planar = steady_read_of(from_planar, clip);
    const SteadyRead steady_woven = steady_read_of(from_woven, clip);
    // Both layouts must agree on whether the clip has a steady read at all, or the store results
    // below would not be comparable.
    ASSERT_EQ(steady_woven.usable, steady_planar.usable) << c.name;
    for (std::int64_t position = 150; position < 750; position += 37) {
      // Blocks of 300 frames can hold a whole fade and steady frames beside it, while blocks of 64
      // often fall entirely inside one part.
      for (const std::size_t frames : {std::size_t{64}, std::size_t{300}}) {
        std::vector<std::vector<float>> want(c.outputs, std::vector<float>(frames, 0.25F));
        std::vector<std::vector<float>> got = want;
        Views onto_want(want);
        Views onto_got(got);
        render_clip(from_planar, clip, position, frames, onto_want.get());
        render_clip(from_woven, clip, position, frames, onto_got.get());
        std::vector<std::vector<float>> stored_want(2, std::vector<float>(frames, 0.5F));
        std::vector<std::vector<float>> stored_got = stored_want;
        Views into_want(stored_want);
        Views into_got(stored_got);
        // Prefetching runs for each block, also where the read is not usable or the block lies
        // outside the clip, and must have no effect on the samples stored after it.
        prefetch_steady(steady_woven, position, frames);
        const bool stores = store_steady(steady_planar, position, frames, into_want.get());
        // The two layouts must also refuse the same blocks. The buffers are compared after a
        // refusal too, so neither may leave a partial write behind.
        EXPECT_EQ(store_steady(steady_woven, position, frames, into_got.get()), stores) << c.name << " at " << position;
        for (std::size_t k = 0; k < c.outputs; ++k) {
          for (std::size_t f = 0; f < frames; ++f) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[k][f]), std::bit_cast<std::uint32_t>(want[k][f]))
                << c.name << " at " << position << " output " << k << " frame " << f;
            // Stores go to two sides whatever the number of outputs. Each case has at least two
            // outputs, so both stored sides are compared.
            if (k < 2) {
              ASSERT_EQ(std::bit_cast<std::uint32_t>(stored_got[k][f]), std::bit_cast<std::uint32_t>(stored_want[k][f]))
                  << c.name << " stored at " << position << " side " << k << " frame " << f;
            }
          }
        }
      }
    }
  }
}

TEST_F(ClipRender, MissingSourceOrNonAudioIsSilent) {
  // Nothing is stored under source 9, and the fixture's session is new for each test, so the
  // lookup finds no audio.
  const Clip missing = Clip::audio(davud_model::ClipId{3}, "c", davud_model::SourceId{9}, 0, 0, 8);
  const Clip midi = Clip::midi(davud_model::ClipId{4}, "m", 0, 8, {});
  for (const Clip* clip : {&missing, &midi}) {
    const auto out = render(*clip, 0, 8, 2);
    for (const auto& ch : out)
      for (float s : ch) EXPECT_EQ(s, 0.0F);
  }
  // A short output buffer is written only as far as it reaches.
  add_source(session, 1, {std::vector<float>(8, 1.0F)});
  // Eight frames are asked for but the output holds three. The span's own size has to limit the
  // write, or it would run past the buffer.
  std::vector<std::vector<float>> out{std::vector<float>(3, 0.0F)};
  Views views(out);
  render_clip(session, Clip::audio(davud_model::ClipId{3}, "c", davud_model::SourceId{1}, 0, 0, 8), 0, 8,
              views.get());
  EXPECT_EQ(out[0], (std::vector<float>{1, 1, 1}));
}

}  // namespace clip_render_test_detail
}  // namespace davud_mix::clips
