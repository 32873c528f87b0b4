/*
 * Checks the offline renderers against small sessions built in memory, mostly with constant-level
 * clips so that an expected level can be worked out by hand. The first group renders the main mix
 * or one bus and checks the shape of the result and the order of reads. The pre-fader group
 * follows one path: an altered copy of the session isolates a track, that copy is rendered, and
 * the stereo pair of a mono track is folded back to one channel. The last group feeds plain
 * buffers to the stereo fold-down. Every test builds its own fixtures or buffers, so no state
 * passes between tests.
 */
#include "davud/mix/track_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "clip_fixture.h"
#include "davud/mix/range_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "session_fixture.h"

namespace davud_mix_test {
namespace track_render_test_detail {

namespace offline = davud_mix::offline;
using model::automation::AutoParam;
using model::automation::AutomationLane;
using model::mixer::ChannelFormat;
using model::mixer::Insert;
using Kind = ChannelFormat::Kind;

// In samples. Renders that measure or index the output stay within this length, because the clips
// hold no signal past it.
constexpr std::int64_t kLength = 4800;

// An audio track playing `level` on every channel over [0, kLength).
std::size_t constant_track(SessionFixture& f, ChannelFormat format, float level, std::uint64_t source) {
  const std::size_t t = f.add(TrackKind::Audio, format);
  // The channel count comes from the track, so the source always has as many channels as the
  // format needs: one for mono, two for stereo.
  const auto channels = f.session.tracks[t].channels();
  add_source(f.session, source, std::vector<std::vector<float>>(channels, std::vector<float>(kLength, level)));
  // The clip id is derived from the source number, so source 2 gives clip 1002. Calls on one
  // session must pass different source numbers to keep both ids unique.
  f.at(t).clipsets[0].clips.push_back(
      model::clip::Clip::audio(model::ClipId{source + 1000}, "c", model::SourceId{source}, 0, 0, kLength));
  // An index into the session's tracks, not a track id; callers turn it into an id with f.id.
  return t;
}

// A lane with one straight point at 0. A lane holds its last value from the last point on, so this
// sets the parameter to one value for the whole render.
AutomationLane lane(AutoParam param, float value) {
  AutomationLane l;
  l.param = std::move(param);
  l.points = {{0, value, 0.0F}};
  return l;
}

// Root mean square over the half-open range from..to. The range must not be empty, since its
// length is the divisor, and must lie inside the vector. The sum runs in double so that thousands
// of small squares do not lose precision.
float rms(const std::vector<float>& v, std::size_t from, std::size_t to) {
  double s = 0.0;
  for (std::size_t i = from; i < to; ++i) s += static_cast<double>(v[i]) * v[i];
  return static_cast<float>(std::sqrt(s / static_cast<double>(to - from)));
}

// ---------------------------------------------------------------- in memory

TEST(RenderInMemory, EmptyRangesAndUnknownBuses) {
  SessionFixture f;
  // An empty range still yields the two channels of the main mix, each without samples. An unknown
  // bus yields no channels at all, so a caller can tell the two cases apart.
  const auto empty = offline::render_in_memory(f.session, std::nullopt, 500, 500, 1024);
  ASSERT_EQ(empty.size(), 2U);
  EXPECT_TRUE(empty[0].empty());
  EXPECT_TRUE(empty[1].empty());
  EXPECT_TRUE(offline::render_in_memory(f.session, BusId{77}, 0, 1000, 1024).empty());
}

TEST(RenderInMemory, ABusRendersInItsOwnFormat) {
  SessionFixture f;
  const BusId bus = f.bus(ChannelFormat{Kind::Quad, 0});
  const std::size_t t = constant_track(f, ChannelFormat::stereo(), 0.5F, 1);
  // A stereo track into a quad bus: the result must have the bus's four channels, not the track's
  // two.
  f.output_to(t, bus);
  const auto out = offline::render_in_memory(f.session, bus, 0, 3000, 1024);
  ASSERT_EQ(out.size(), 4U);
  for (const auto& c : out) EXPECT_EQ(c.size(), 3000U);
  EXPECT_GT(rms(out[0], 0, 3000), 0.1F);
  const auto main = offline::render_range(f.session, 0, 3000, 1024);
  EXPECT_EQ(rms(main[0], 0, 3000), 0.0F) << "the track feeds the bus, not the main mix";
}

// Whoever checks what a render reads is told every part of the range, in
// order and each once, before the render reaches it.
TEST(RenderInMemory, ItsReadsAreToldEveryPartOfTheRangeInOrder) {
  SessionFixture f;
  constant_track(f, ChannelFormat::stereo(), 0.5F, 1);
  struct Case {
    std::int64_t start;
    std::int64_t end;
    std::size_t block;
  };
  // The whole clip, a start and end that are not multiples of the block, and a range of one sample
  // that is far shorter than its block.
  for (const Case c : {Case{0, kLength, 1024}, Case{100, 3000, 512}, Case{0, 1, 1024}}) {
    SCOPED_TRACE(c.start);
    std::vector<std::pair<std::int64_t, std::size_t>> told;
    const auto out = offline::render_in_memory(f.session, std::nullopt, c.start, c.end, c.block, nullptr,
                                               [&](std::int64_t position, std::size_t frames) {
                                                 told.emplace_back(position, frames);
                                               });
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front().first, c.start);
    // Each part must start exactly where the one before it ended, which rules out both gaps and
    // overlaps.
    for (std::size_t i = 1; i < told.size(); ++i) {
      EXPECT_EQ(told[i].first, told[i - 1].first + static_cast<std::int64_t>(told[i - 1].second)) << i;
    }
    // The last part may reach past the end of the range, as a full block would for the one-sample
    // case, but the returned audio must be cut to the exact length.
    EXPECT_GE(told.back().first + static_cast<std::int64_t>(told.back().second), c.end);
    EXPECT_EQ(out[0].size(), static_cast<std::size_t>(c.end - c.start));
  }
}

// ---------------------------------------------------------------- pre-fader

TEST(SoloPreFader, HearsTheTrackAloneAtUnityAndCentred) {
  SessionFixture f;
  f.add(TrackKind::Master);
  const std::size_t other = constant_track(f, ChannelFormat::stereo(), 0.1F, 1);
  const std::size_t key = constant_track(f, ChannelFormat::stereo(), 0.1F, 2);
  const std::size_t t = constant_track(f, ChannelFormat::mono(), 0.2F, 3);
  const BusId bus = f.bus();
  // Every setting from here that acts at or after the fader must be undone in the copy. Trim,
  // phase and the inserts come before the fader, so they must survive.
  auto& m = f.at(t).mixer;
  m.volume_db = -30.0F;
  m.mute = true;
  m.solo = true;
  m.pan = {-1.0F};
  m.output = model::mixer::Route{model::mixer::Route::Bus{bus}};
  m.vca = 42;
  m.trim_db = -6.0F;
  m.phase_invert = true;
  f.send_to(t, 0, bus);
  // Slot 2 of the track listens to the key track, which therefore has to keep running in the copy
  // although nobody should hear it. Its own send and solo are set below to show that they are
  // cleared as well.
  f.key(t, 2, key);
  f.send_to(key, 1, bus);
  f.at(key).mixer.solo = true;
  auto& automation = f.at(t).automation;
  // Of these three lanes only the plug-in lane may remain. A volume or mute lane left in the copy
  // would override the neutral fader settings during playback.
  automation.push_back(lane(AutoParam::volume(), -50.0F));
  automation.push_back(lane(AutoParam::plugin(0, "gain"), -6.0F));
  automation.push_back(lane(AutoParam::mute(), 1.0F));

  const model::session::Session copy = offline::solo_pre_fader(f.session, f.id(t));
  ASSERT_EQ(copy.outputs.size(), 1U);
  EXPECT_EQ(copy.outputs[0].name, "Out");
  EXPECT_EQ(copy.outputs[0].first_channel, 0U);
  EXPECT_EQ(copy.outputs[0].format, ChannelFormat::stereo());

  const auto& heard = *copy.track(f.id(t));
  EXPECT_EQ(heard.mixer.volume_db, 0.0F);
  EXPECT_FALSE(heard.mixer.mute);
  EXPECT_FALSE(heard.mixer.solo);
  // One pan value because the track is mono; 0 is the centre, where the session had it hard to one
  // side.
  EXPECT_EQ(heard.mixer.pan, std::vector<float>{0.0F});
  EXPECT_EQ(heard.mixer.output, model::mixer::Route{model::mixer::Route::Main{}});
  EXPECT_EQ(heard.mixer.sends[0]->target, model::mixer::Route{});
  EXPECT_FALSE(heard.mixer.vca.has_value());
  EXPECT_EQ(heard.mixer.trim_db, -6.0F);
  EXPECT_TRUE(heard.mixer.phase_invert);
  EXPECT_TRUE(heard.mixer.inserts[2].has_value());
  ASSERT_EQ(heard.automation.size(), 1U);
  EXPECT_EQ(heard.automation[0].param, AutoParam::plugin(0, "gain"));
  EXPECT_FALSE(heard.inactive);

  const auto& keyed = *copy.track(f.id(key));
  EXPECT_FALSE(keyed.inactive) << "a key source runs to feed its listener";
  EXPECT_EQ(keyed.mixer.output, model::mixer::Route{});
  EXPECT_EQ(keyed.mixer.sends[1]->target, model::mixer::Route{});
  EXPECT_FALSE(keyed.mixer.solo);

  // Tracks that neither are the chosen one nor feed it are switched off, and so is the master, so
  // that its processing cannot colour the result.
  EXPECT_TRUE(copy.track(f.id(other))->inactive);
  ASSERT_NE(copy.master(), nullptr);
  EXPECT_TRUE(copy.master()->inactive);
  // The work happens on a copy: the caller's session keeps its fader at -30 dB and its other
  // tracks active.
  EXPECT_FALSE(f.session.track(f.id(other))->inactive) << "the input is not changed";
  EXPECT_EQ(f.session.track(f.id(t))->mixer.volume_db, -30.0F);
}

TEST(SoloPreFader, OutputFormatFollowsWideTracks) {
  struct Case {
    ChannelFormat track;
    ChannelFormat output;
    std::size_t rendered;
  };
  // Mono is widened to a stereo output, and wider tracks keep their own format. Third-order
  // ambisonics has (3 + 1) squared = 16 channels and renders them all; fourth order would need 25,
  // and there the output keeps the format but the render gives 2 channels.
  const Case cases[] = {
      {ChannelFormat::mono(), ChannelFormat::stereo(), 2},
      {ChannelFormat::stereo(), ChannelFormat::stereo(), 2},
      {ChannelFormat{Kind::Surround51, 0}, ChannelFormat{Kind::Surround51, 0}, 6},
      {ChannelFormat::ambisonics(3), ChannelFormat::ambisonics(3), 16},
      {ChannelFormat::ambisonics(4), ChannelFormat::ambisonics(4), 2},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    const std::size_t t = f.add(TrackKind::Audio, c.track);
    const auto copy = offline::solo_pre_fader(f.session, f.id(t));
    ASSERT_EQ(copy.outputs.size(), 1U);
    EXPECT_EQ(copy.outputs[0].format, c.output) << c.track.label();
    EXPECT_EQ(offline::source_channels(copy, std::nullopt), c.rendered) << c.track.label();
  }
  SessionFixture f;
  f.add(TrackKind::Audio);
  // An id that matches no track is not an error: the copy still has one stereo output, but with
  // every track inactive it plays silence.
  const auto none = offline::solo_pre_fader(f.session, TrackId{424242});
  EXPECT_EQ(none.outputs[0].format, ChannelFormat::stereo());
  for (const auto& t : none.tracks) EXPECT_TRUE(t.inactive);
}

TEST(RenderTrackPreFader, AMonoTrackComesBackAtItsOwnLevelWhateverItsFader) {
  SessionFixture f;
  constant_track(f, ChannelFormat::stereo(), 0.3F, 1);  // not heard
  const std::size_t t = constant_track(f, ChannelFormat::mono(), 0.25F, 2);
  auto& m = f.at(t).mixer;
  m.volume_db = -40.0F;
  m.mute = true;
  m.pan = {0.8F};
  f.at(t).automation.push_back(lane(AutoParam::volume(), -60.0F));
  // The signal passes the mixer's centre gain and then the fold: 0.25 x 0.70795 x 1.41421 is about
  // 0.2503, so the error of 0.0003 fits the tolerance of 0.0005. Fader, mute, pan or volume lane
  // leaking through would miss it by far.
  const auto out = offline::render_track_pre_fader(f.session, f.id(t), 0, 3000);
  ASSERT_EQ(out.size(), 1U);
  ASSERT_EQ(out[0].size(), 3000U);
  // The mixer's centre is -3 dB (0.70795), a hair above what the fold's
  // square root of two undoes.
  for (std::size_t i = 0; i < out[0].size(); i += 250) EXPECT_NEAR(out[0][i], 0.25F, 5e-4F) << i;
}

TEST(RenderTrackPreFader, PlugInAutomationStillPlays) {
  SessionFixture f;
  const std::size_t t = constant_track(f, ChannelFormat::stereo(), 0.5F, 1);
  auto gain = Insert::create("gain");
  gain.params["gain"] = 0.0F;  // lanes drive the stored parameters
  f.at(t).mixer.inserts[0] = gain;
  // If the fader were applied, the result would drop to a tenth of what is expected.
  f.at(t).mixer.volume_db = -20.0F;
  // The stored gain is 0 dB, so a render that lost this lane would stay at 0.5 instead of reaching
  // about 0.2506.
  f.at(t).automation.push_back(lane(AutoParam::plugin(0, "gain"), -6.0F));
  const auto out = offline::render_track_pre_fader(f.session, f.id(t), 0, kLength);
  ASSERT_EQ(out.size(), 2U);
  // Past the gain's own smoothing the automated -6 dB holds.
  EXPECT_NEAR(out[0][kLength - 1], 0.5F * std::pow(10.0F, -6.0F / 20.0F), 0.01F);
  EXPECT_NEAR(out[1][kLength - 1], 0.5F * std::pow(10.0F, -6.0F / 20.0F), 0.01F);
}

TEST(RenderTrackPreFader, AKeySourceFeedsTheCompressorButIsNotHeard) {
  SessionFixture f;
  const std::size_t key = constant_track(f, ChannelFormat::stereo(), 0.9F, 1);
  const std::size_t quiet = constant_track(f, ChannelFormat::stereo(), 0.0F, 2);
  f.key(quiet, 0, key);
  // The listener's own clip is all zeros, so any sample other than zero could only be the key
  // track leaking into the output.
  const auto silent = offline::render_track_pre_fader(f.session, f.id(quiet), 0, kLength);
  ASSERT_EQ(silent.size(), 2U);
  EXPECT_EQ(rms(silent[0], 0, kLength), 0.0F) << "the key track itself is not heard";

  // The same listener with a signal of its own: keyed by the loud track it
  // comes out quieter than with its key track gone.
  SessionFixture g;
  const std::size_t loud = constant_track(g, ChannelFormat::stereo(), 0.9F, 1);
  const std::size_t listener = constant_track(g, ChannelFormat::stereo(), 0.3F, 2);
  g.key(listener, 0, loud);
  auto& comp = *g.at(listener).mixer.inserts[0];
  // A low threshold and a steep ratio make the reduction large enough to clear the 0.7 margin
  // below.
  comp.params["threshold"] = -40.0F;
  comp.params["ratio"] = 20.0F;
  const auto keyed = offline::render_track_pre_fader(g.session, g.id(listener), 0, kLength);
  // Changed only after the keyed render, so both renders use the same session apart from this
  // switch.
  g.at(loud).inactive = true;
  const auto unkeyed = offline::render_track_pre_fader(g.session, g.id(listener), 0, kLength);
  // Only the second half is measured, which leaves the compressor the first 2400 samples to
  // settle.
  const float with_key = rms(keyed[0], kLength / 2, kLength);
  const float without_key = rms(unkeyed[0], kLength / 2, kLength);
  EXPECT_LT(with_key, without_key * 0.7F) << with_key << " vs " << without_key;
}

TEST(FoldPreFader, OnlyMonoTracksFold) {
  SessionFixture f;
  const std::size_t mono = f.add(TrackKind::Audio, ChannelFormat::mono());
  const std::size_t stereo = f.add(TrackKind::Audio);
  const offline::ChannelBuffers pair = {{0.5F, 1.0F}, {0.25F, 0.0F}};
  // The fold takes the left channel times the square root of two and ignores the right: 0.5
  // becomes about 0.707 and 1.0 becomes about 1.414, with no trace of the right channel's 0.25.
  EXPECT_EQ(offline::fold_pre_fader(f.session, f.id(mono), pair),
            (offline::ChannelBuffers{{0.5F * 1.4142135F, 1.4142135F}}));
  EXPECT_EQ(offline::fold_pre_fader(f.session, f.id(stereo), pair), pair);
  EXPECT_EQ(offline::fold_pre_fader(f.session, TrackId{999}, pair), pair);
  // No channels in means no channels out, even for a mono track.
  EXPECT_TRUE(offline::fold_pre_fader(f.session, f.id(mono), {}).empty());
}

// ---------------------------------------------------------------- fold down

TEST(FoldDownStereo, FiveOneUsesTheSpeakerGains) {
  // L R C Lfe Ls Rs, each channel a distinct power of two so the sums tell
  // which channels went where.
  const offline::ChannelBuffers in = {{1.0F}, {2.0F}, {4.0F}, {8.0F}, {16.0F}, {32.0F, 1.0F}};
  const auto out = offline::fold_down_stereo(ChannelFormat{Kind::Surround51, 0}, in);
  ASSERT_EQ(out.size(), 2U);
  ASSERT_EQ(out[0].size(), 2U) << "as long as the longest channel";
  const float h = 0.70710677F;
  // Left is L + (C + Ls) x h, about 15.14; right is R + (C + Rs) x h, about 27.46. The Lfe's 8
  // appears in neither sum.
  EXPECT_FLOAT_EQ(out[0][0], 1.0F + 4.0F * h + 16.0F * h);
  EXPECT_FLOAT_EQ(out[1][0], 2.0F + 4.0F * h + 32.0F * h);
  EXPECT_FLOAT_EQ(out[0][1], 0.0F);
  // Only Rs has a second sample. The shorter channels count as silence there, so the right side
  // holds just 1 x h and the left 0.
  EXPECT_FLOAT_EQ(out[1][1], h);
}

TEST(FoldDownStereo, MismatchesAndAmbisonicsUseTheFirstChannelOnly) {
  const offline::ChannelBuffers four = {{1.0F}, {2.0F}, {4.0F}, {8.0F}};
  const float h = 0.70710677F;
  // Two reasons for the same result: four channels do not match the six of 5.1, while first-order
  // ambisonics does have four but is not a set of speaker feeds. Either way both sides get the
  // first channel times h.
  for (const ChannelFormat format : {ChannelFormat{Kind::Surround51, 0}, ChannelFormat::ambisonics(1)}) {
    const auto out = offline::fold_down_stereo(format, four);
    EXPECT_EQ(out, (offline::ChannelBuffers{{h}, {h}})) << format.label();
  }
  const offline::ChannelBuffers quad_in = {{1.0F}, {2.0F}, {4.0F}, {8.0F}};
  // The same four channels with a format that matches them do use the speaker gains.
  const auto quad = offline::fold_down_stereo(ChannelFormat{Kind::Quad, 0}, quad_in);  // L R Ls Rs
  EXPECT_FLOAT_EQ(quad[0][0], 1.0F + 4.0F * h);
  EXPECT_FLOAT_EQ(quad[1][0], 2.0F + 8.0F * h);
}

TEST(FoldDownStereo, FewerThanThreeChannelsStayAsTheyAre) {
  const offline::ChannelBuffers mono = {{0.5F, 0.25F}};
  // The channel count decides before the format does: one channel labelled 5.1 comes back as one
  // channel, not as a stereo pair.
  EXPECT_EQ(offline::fold_down_stereo(ChannelFormat{Kind::Surround51, 0}, mono), mono);
  const offline::ChannelBuffers pair = {{0.5F}, {0.25F}};
  EXPECT_EQ(offline::fold_down_stereo(ChannelFormat::stereo(), pair), pair);
}

}  // namespace track_render_test_detail
}  // namespace davud_mix_test
