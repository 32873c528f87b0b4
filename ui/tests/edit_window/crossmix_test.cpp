/*
 * Checks the mix of two overlapping clips that a crossfade shows, and the cache that keeps such
 * mixes. The tests put audio into a session's pool, describe an outgoing and an incoming clip that
 * refer to it by source id, and call mixed() with a MixCache. The samples are compared with a SoX
 * mix of the same fades and with sums of constant signals. The cache tests compare shared
 * pointers: the same object means a hit, another object a mix made anew.
 */
#include "davud/ui/edit_window/crossmix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace edit_window_crossmix_test {

using namespace davud_ui::edit_window::crossmix;
using davud_model::clip::Clip;
using davud_model::clip::Fade;
using davud_model::clip::FadeShape;
using davud_model::session::Session;
using davud_model::source::SharedAudio;
using davud_model::source::SourceAudio;
namespace fs = std::filesystem;

// ASSERT_EQ needs a function that returns void and ends only this one. The caller runs on, and its
// check for 12,000 samples is what stops it when there is no mix to read.
void run(const std::string& command) {
  const int status = std::system(command.c_str());
  ASSERT_EQ(status, 0) << "failed: " << command;
}

// Reads raw floats in the machine's own byte order. A file that cannot be opened gives an empty
// vector, and a tail shorter than four bytes is dropped.
std::vector<float> read_f32(const fs::path& path) {
  std::vector<float> out;
  std::ifstream in(path, std::ios::binary);
  float value = 0.0F;
  while (in.read(reinterpret_cast<char*>(&value), sizeof value)) out.push_back(value);
  return out;
}

SharedAudio audio_of(std::vector<std::vector<float>> channels) {
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = 48'000;
  buffer.channels = std::move(channels);
  return std::make_shared<const SourceAudio>(std::move(buffer));
}

// Both fades are reset, so an overlap is the plain sum of the two clips unless a test sets a fade
// itself.
Clip clip_of(std::uint64_t id, std::uint64_t source, std::int64_t offset, std::int64_t start, std::int64_t length) {
  Clip clip = Clip::audio(davud_model::ClipId{id}, "c", davud_model::SourceId{source}, offset, start, length);
  clip.fade_in = Fade{};
  clip.fade_out = Fade{};
  return clip;
}

davud_model::track::Track track_of(davud_model::mixer::ChannelFormat format) {
  return davud_model::track::Track::create(davud_model::TrackId{1}, "t", davud_model::track::TrackKind::Audio, format,
                                           {});
}

TEST(CrossfadeMix, TwoLinearFadesEqualSoxMixingTheFadedSegments) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "crossmix";
  fs::create_directories(dir);
  const std::string raw = "-r 48000 -c 1 -b 32 -e floating-point -t raw";
  const auto file = [&](const char* name) { return (dir / name).string(); };
  // One second is 48,000 samples. The gains give peaks of about 0.50 and 0.45, whose sum of 0.95
  // stays below full scale, so SoX does not clip the mix.
  run(fmt::format("sox -n {} '{}' synth 1 sine 440 gain -6", raw, file("a.f32")));
  run(fmt::format("sox -n {} '{}' synth 1 sine 660 gain -7", raw, file("b.f32")));
  // The outgoing clip plays a from 0 to 48,000 and fades out over its last 12,000
  // samples; the incoming clip starts b at 36,000 and fades in over 12,000.
  run(fmt::format("sox {0} '{1}' {0} '{2}' trim 36000s 12000s fade t 0 12000s 12000s", raw, file("a.f32"),
                  file("a_out.f32")));
  run(fmt::format("sox {0} '{1}' {0} '{2}' trim 0s 12000s fade t 12000s", raw, file("b.f32"), file("b_in.f32")));
  // SoX scales each input down by the number of inputs when it mixes; the explicit volume of 1
  // turns that off and leaves a plain sum.
  run(fmt::format("sox -m {0} -v 1 '{1}' {0} -v 1 '{2}' {0} '{3}'", raw, file("a_out.f32"), file("b_in.f32"),
                  file("mix.f32")));
  const auto expected = read_f32(file("mix.f32"));
  ASSERT_EQ(expected.size(), 12'000U);

  Session session = Session::create("mix", 48'000);
  session.pool.insert(davud_model::SourceId{1}, audio_of({read_f32(file("a.f32"))}));
  session.pool.insert(davud_model::SourceId{2}, audio_of({read_f32(file("b.f32"))}));
  Clip outgoing = clip_of(1, 1, 0, 0, 48'000);
  outgoing.fade_out = Fade{12'000, FadeShape::Linear, 0.0F};
  // Starts at 36,000 while the outgoing clip ends at 48,000, so the overlap is 12,000 samples
  // long, exactly the length of both fades.
  Clip incoming = clip_of(2, 2, 0, 36'000, 48'000);
  incoming.fade_in = Fade{12'000, FadeShape::Linear, 0.0F};
  MixCache cache;
  const auto mix = mixed(session, track_of(davud_model::mixer::ChannelFormat::mono()), outgoing, incoming, cache);
  ASSERT_TRUE(mix);
  ASSERT_EQ(mix->channels().size(), 1U);
  ASSERT_EQ(mix->channels()[0].size(), expected.size());
  double worst = 0.0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    worst = std::max(worst, static_cast<double>(std::abs(mix->channels()[0][i] - expected[i])));
  }
  // One step of the fade is 1/12,000, or 0.00008 of the gain, so a ramp counted one sample
  // differently still passes. Audio shifted by one sample would not: the sine of a alone moves by
  // up to 0.03 between samples.
  EXPECT_LT(worst, 1e-4);
}

TEST(CrossfadeMix, MonoFeedsEveryChannelAndOnlyPlainOverlapsMix) {
  Session session = Session::create("mix", 48'000);
  session.pool.insert(davud_model::SourceId{1}, audio_of({std::vector<float>(1'000, 0.25F)}));
  session.pool.insert(davud_model::SourceId{2},
                      audio_of({std::vector<float>(1'000, 0.5F), std::vector<float>(1'000, -0.5F)}));
  const auto stereo = track_of(davud_model::mixer::ChannelFormat::stereo());
  const Clip outgoing = clip_of(1, 1, 0, 0, 600);
  // The outgoing clip covers 0 to 600 and this one 400 to 1,000, which leaves 200 samples. The
  // mono 0.25 goes to both channels: 0.25 + 0.5 = 0.75 on the left and 0.25 - 0.5 = -0.25 on the
  // right.
  const Clip incoming = clip_of(2, 2, 0, 400, 600);
  MixCache cache;
  const auto mix = mixed(session, stereo, outgoing, incoming, cache);
  ASSERT_TRUE(mix);
  ASSERT_EQ(mix->channels().size(), 2U);
  EXPECT_EQ(mix->channels()[0].size(), 200U);
  EXPECT_FLOAT_EQ(mix->channels()[0][10], 0.75F);
  EXPECT_FLOAT_EQ(mix->channels()[1][10], -0.25F);
  {
    // The stereo source held as interleaved frames mixes the same.
    auto woven = std::make_shared<std::vector<float>>();
    for (int f = 0; f < 1'000; ++f) woven->insert(woven->end(), {0.5F, -0.5F});
    // Takes the data pointer only after the loop has filled the vector, since growing would move
    // the samples. The audio is given `woven` as well, which keeps them alive.
    const davud_audio_io::float_wav_index::Interleaved frames{woven->data(), 2, 1'000};
    Session held = session;
    const auto& peaks = session.pool.get(davud_model::SourceId{2})->peaks();
    held.pool.insert(davud_model::SourceId{2}, std::make_shared<const SourceAudio>(woven, frames, 48'000, peaks));
    // With a new cache the mix has to be worked out from the interleaved frames and cannot be
    // found ready.
    MixCache fresh;
    const auto again = mixed(held, stereo, outgoing, incoming, fresh);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->copy(), mix->copy());
  }

  const struct {
    const char* why;
    std::function<void(Clip&, Clip&)> change;
  } refusals[] = {
      {"no overlap", [](Clip& o, Clip&) { o.length = 400; }},
      {"the outgoing clip does not start first", [](Clip& o, Clip&) { o.start = 400; }},
      {"a stretched clip", [](Clip&, Clip& i) { i.stretch = 1.5; }},
      {"audio not loaded", [](Clip&, Clip& i) { i.content = davud_model::clip::AudioContent{davud_model::SourceId{9}, 0}; }},
      {"too long an overlap", [](Clip& o, Clip& i) { o.length = 7'000'000; i.length = 7'000'000; }},
  };
  for (const auto& r : refusals) {
    // Each row changes its own copies, so exactly one thing differs from the pair that mixed
    // above. With length 400 the outgoing clip ends just where the incoming one starts, and with
    // start 400 both start together: these are the edge cases of the two rules. The cache still
    // holds the accepted mix and must not hand it out here.
    Clip o = outgoing;
    Clip i = incoming;
    r.change(o, i);
    EXPECT_FALSE(mixed(session, stereo, o, i, cache)) << r.why;
  }
}

TEST(MixCacheRules, ReusesUnchangedMixesAndAgesOutTheOldest) {
  Session session = Session::create("mix", 48'000);
  session.pool.insert(davud_model::SourceId{1}, audio_of({std::vector<float>(2'000, 0.25F)}));
  session.pool.insert(davud_model::SourceId{2}, audio_of({std::vector<float>(2'000, 0.5F)}));
  const auto mono = track_of(davud_model::mixer::ChannelFormat::mono());
  Clip outgoing = clip_of(1, 1, 0, 0, 1'000);
  Clip incoming = clip_of(2, 2, 0, 500, 1'000);
  MixCache cache;
  // Holding this pointer to the end keeps its address from being reused, so the comparison after
  // the fades really tells two mixes apart.
  const auto first = mixed(session, mono, outgoing, incoming, cache);
  EXPECT_EQ(mixed(session, mono, outgoing, incoming, cache), first);  // the same shared mix
  EXPECT_EQ(cache.size(), 1U);
  // A fade being dragged: one new mix per changed frame, 48 kept at most.
  for (int frame = 1; frame <= 60; ++frame) {
    // Sixty different fade lengths make sixty new mixes after the first, 61 in all, so the oldest
    // have to go.
    incoming.fade_in = Fade{frame, FadeShape::Linear, 0.0F};
    ASSERT_TRUE(mixed(session, mono, outgoing, incoming, cache));
  }
  EXPECT_EQ(cache.size(), kMaxEntries);
  incoming.fade_in = Fade{};
  EXPECT_NE(mixed(session, mono, outgoing, incoming, cache), first);  // the first mix was pushed out
  // New audio under the same id is other audio: the old entries die with it.
  session.pool.insert(davud_model::SourceId{2}, audio_of({std::vector<float>(2'000, 0.5F)}));
  ASSERT_TRUE(mixed(session, mono, outgoing, incoming, cache));
  EXPECT_EQ(cache.size(), 1U);
}

TEST(MixCacheRules, TotalBytesStayWithinTheBudgetOldestOutFirst) {
  Session session = Session::create("mix", 48'000);
  session.pool.insert(davud_model::SourceId{1}, audio_of({std::vector<float>(20'000, 0.25F)}));
  session.pool.insert(davud_model::SourceId{2}, audio_of({std::vector<float>(20'000, 0.5F)}));
  const auto mono = track_of(davud_model::mixer::ChannelFormat::mono());
  Clip outgoing = clip_of(1, 1, 0, 0, 20'000);
  Clip incoming = clip_of(2, 2, 0, 10'000, 20'000);
  MixCache probe;
  // Every mix in this test has the same 10,000-sample overlap and so the same size. The samples
  // alone take 40,000 bytes, and the size measured has to be above that.
  const std::size_t one = audio_bytes(*mixed(session, mono, outgoing, incoming, probe));
  ASSERT_GT(one, 40'000U);

  // Room for three and a half mixes: three fit and a fourth goes over, with no dependence on an
  // exact byte count.
  MixCache cache(one * 3 + one / 2);
  std::vector<SharedAudio> mixes;
  for (int frame = 1; frame <= 10; ++frame) {
    incoming.fade_in = Fade{frame * 100, FadeShape::Linear, 0.0F};
    mixes.push_back(mixed(session, mono, outgoing, incoming, cache));
    EXPECT_LE(cache.bytes(), one * 3 + one / 2) << frame;
  }
  EXPECT_EQ(cache.size(), 3U);
  // The newest three are kept: asking for them again gives the same objects.
  for (int frame = 8; frame <= 10; ++frame) {
    incoming.fade_in = Fade{frame * 100, FadeShape::Linear, 0.0F};
    // All three are hits, so asking for them pushes nothing out between the checks.
    EXPECT_EQ(mixed(session, mono, outgoing, incoming, cache), mixes[static_cast<std::size_t>(frame - 1)]);
  }
  // The largest mix there can be fits the program's budget alone.
  EXPECT_GE(kMaxBytes, static_cast<std::size_t>(kMaxOverlap) * kMaxChannels * sizeof(float) * 7 / 6);
}

}  // namespace edit_window_crossmix_test
