// A session published while the transport plays is taken over without a
// click. The render state adopts it at its next sub-block (the take-over
// frame): the output is the old session's up to that frame and the new
// session's once the delay compensation has passed it through, and the
// only frames that may move further than the steady tones allow are the
// take-over frame (a change on a track with look-ahead) and the frame the
// compensation delay later (a change on a track delayed to line up with
// it), each by no more than the change itself (a fader or pan jump, a
// mute). Within a sub-block the fader follows its automation as a straight
// ramp, so a moving volume lane never steps. An equal copy of the session
// changes nothing at all. The exception is a session of another render
// width, which is taken at once and skips the unread rest of a sub-block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/playback/callback.h"
#include "davud/playback/fake_backend.h"
#include "davud/playback/player.h"

namespace playback_test::glitch_test {
namespace glitch_test_detail {

using namespace davud_playback;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Insert;
using davud_model::session::Session;
using davud_model::track::TrackKind;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kPlayed = 16384;         // frames heard per run
constexpr std::size_t kPublishAt = 4000;       // frames heard before the new session is sent
constexpr std::int64_t kClipLength = 48000;    // every tone clip starts at 0 and outlasts the run
constexpr std::int64_t kLateStart = 8000;      // where an added track's clip begins
constexpr std::int64_t kLateFade = 960;        // its linear fade-in
constexpr std::int64_t kLaneFrom = 6000;       // a volume lane falls from 0 dB here ...
constexpr std::int64_t kLaneTo = 10800;        // ... to -12 dB here
constexpr float kLaneDrop = 12.0F;

struct Tone {
  double hz = 0.0;  // the second channel of a stereo tone plays at 1.5 times this
  float amplitude = 0.0F;
  std::size_t channels = 1;
  // An equaliser (at most +4 dB) and a look-ahead compressor before the
  // fader: state that a careless hand-over would lose.
  bool processed = false;
};

const std::vector<Tone> kTones{
    {220.0, 0.15F, 1, true}, {330.0, 0.10F, 2, false}, {165.0, 0.12F, 2, true}, {440.0, 0.08F, 1, false}};
const Tone kLateTone{275.0, 0.10F, 1, false};

double channel_hz(const Tone& tone, std::size_t channel) { return tone.hz * (channel == 0 ? 1.0 : 1.5); }

// The largest step from one sample to the next of all channels of the tone
// (2 A sin(pi f / fs) each), taken as heard through a gain of `gain`: the
// pan law and the balance never raise a channel, the processors of a
// processed track at most double it.
float tone_slope(const Tone& tone, float gain = 1.0F) {
  double slope = 0.0;
  for (std::size_t c = 0; c < tone.channels; ++c) {
    slope += 2.0 * tone.amplitude * std::sin(std::numbers::pi * channel_hz(tone, c) / kRate);
  }
  return static_cast<float>(slope) * gain * (tone.processed ? 2.0F : 1.0F);
}

// The largest a tone can be at one output channel through a gain of `gain`.
float tone_peak(const Tone& tone, float gain = 1.0F) {
  return tone.amplitude * static_cast<float>(tone.channels) * gain * (tone.processed ? 2.0F : 1.0F);
}

float all_tones_slope() {
  float slope = 0.0F;
  for (const auto& tone : kTones) slope += tone_slope(tone);
  return slope;
}

davud_model::TrackId add_tone(Session& session, const Tone& tone, std::uint64_t number, std::int64_t start,
                              std::int64_t fade_in) {
  const auto id = session.add_track(TrackKind::Audio, tone.channels == 1 ? ChannelFormat::mono() : ChannelFormat::stereo());
  davud_audio_io::AudioBuffer audio;
  audio.sample_rate = kRate;
  audio.channels.assign(tone.channels, std::vector<float>(static_cast<std::size_t>(kClipLength)));
  for (std::size_t c = 0; c < tone.channels; ++c) {
    for (std::size_t n = 0; n < audio.channels[c].size(); ++n) {
      const double phase = 2.0 * std::numbers::pi * channel_hz(tone, c) * static_cast<double>(n) / kRate;
      audio.channels[c][n] = tone.amplitude * static_cast<float>(std::sin(phase));
    }
  }
  const davud_model::SourceId source{500 + number};
  session.pool.insert(source, std::make_shared<const davud_model::source::SourceAudio>(std::move(audio)));
  auto& track = session.tracks.mut(*session.track_index(id));
  auto clip = davud_model::clip::Clip::audio(davud_model::ClipId{600 + number}, "tone", source, 0, start, kClipLength);
  clip.fade_in = {fade_in, davud_model::clip::FadeShape::Linear, 0.0F};
  track.clipsets[track.active_clipset].clips.push_back(std::move(clip));
  if (tone.processed) {
    track.mixer.inserts[0] = Insert::create("eq_7band");
    track.mixer.inserts[0]->params = {{"low_shelf_gain", 4.0F}, {"mid_gain", -3.0F}};
    track.mixer.inserts[1] = Insert::create("compressor");
    track.mixer.inserts[1]->params = {{"threshold", -24.0F}, {"ratio", 4.0F}, {"lookahead", 5.0F}};
  }
  return id;
}

SessionRef tone_session() {
  Session session = Session::create("Glitch", kRate);
  for (std::size_t i = 0; i < kTones.size(); ++i) add_tone(session, kTones[i], i, 0, 0);
  return std::make_shared<const Session>(std::move(session));
}

// ---- driving the render state like a device ----

struct Publish {
  std::size_t before_call = 0;  // sent just before this device call
  SessionRef session;
};

struct Played {
  std::vector<float> heard;  // interleaved stereo
  std::size_t delay = 0;     // how long the tracks without latency are held back to line up
};

// Plays `first` from 0 in device calls of `call_frames` stereo frames, `kPlayed` frames in all.
Played play(const SessionRef& first, const std::vector<Publish>& publishes, std::size_t call_frames) {
  auto [tx, rx] = channel::unbounded<Cmd>();
  auto [back_tx, back_rx] = channel::bounded<HandBack>(kHandBackPlaces);
  auto shared = std::make_shared<Shared>();
  callback::AudioState state(std::move(rx), shared, first, double(kRate), std::move(back_tx));
  callback::Fault fault;
  tx.send(Cmd{cmd::Play{.end = std::nullopt, .loop = {}, .start = 0}});
  std::vector<float> heard(kPlayed * 2);
  for (std::size_t call = 0, done = 0; done < kPlayed; ++call) {
    for (const auto& publish : publishes) {
      if (publish.before_call == call) tx.send(Cmd{cmd::NewSession{publish.session, {}, nullptr}});
    }
    const std::size_t frames = std::min(call_frames, kPlayed - done);
    callback::guarded_block(fault, *shared, std::span<float>(heard.data() + done * 2, frames * 2), state, 2);
    done += frames;
  }
  EXPECT_FALSE(fault.failed.load());
  return {std::move(heard), static_cast<std::size_t>(state.engine().track_latency())};
}

// The frame at which a session sent before call `call` is first heard: the
// start of the first sub-block rendered in that call. Sub-blocks are
// min(call, 512) frames long, counted from the start of play.
std::size_t takeover_frame(std::size_t call, std::size_t call_frames) {
  const std::size_t sub_block = std::min<std::size_t>(call_frames, callback::AudioState::kBlock);
  const std::size_t sent = call * call_frames;
  return (sent + sub_block - 1) / sub_block * sub_block;
}

std::size_t differing(const std::vector<float>& a, const std::vector<float>& b, std::size_t from_frame,
                      std::size_t to_frame) {
  std::size_t count = 0;
  for (std::size_t i = from_frame * 2; i < to_frame * 2 && i < a.size() && i < b.size(); ++i) {
    count += std::memcmp(&a[i], &b[i], sizeof(float)) != 0 ? 1 : 0;
  }
  return count;
}

struct Step {
  std::size_t frame = 0;
  float size = 0.0F;
};

// Every frame at which a channel moved further than `allowed` from the frame before.
std::vector<Step> steps_over(const std::vector<float>& heard, float allowed) {
  std::vector<Step> found;
  for (std::size_t t = 1; t < heard.size() / 2; ++t) {
    const float step = std::max(std::abs(heard[2 * t] - heard[2 * t - 2]), std::abs(heard[2 * t + 1] - heard[2 * t - 1]));
    if (step > allowed) found.push_back({t, step});
  }
  return found;
}

std::string describe(const std::vector<Step>& steps) {
  std::string text;
  for (std::size_t i = 0; i < steps.size() && i < 8; ++i) {
    text += " frame " + std::to_string(steps[i].frame) + " step " + std::to_string(steps[i].size) + ";";
  }
  return text;
}

constexpr std::size_t kCallSizes[] = {512, 1000, 256, 64};

// ---- the changes published mid-play ----

struct Change {
  const char* what;
  std::function<void(Session&)> edit;
  float jump;         // how much further a take-over frame may move than the tones
  float extra_slope;  // what the new session adds to the steady step everywhere
  bool at_once;       // a track with look-ahead changes: heard at the take-over frame
  bool delayed;       // a track held back by the compensation changes: heard that much later
};

std::vector<Change> changes() {
  const float half = std::pow(10.0F, -6.0F / 20.0F);
  const float up = std::pow(10.0F, 4.0F / 20.0F);
  const float late_slope = tone_slope(kLateTone) + tone_peak(kLateTone) / static_cast<float>(kLateFade);
  // dB to gain rises by at most ln(10)/20 per dB at or below 0 dB.
  const float lane_slope = tone_peak(kTones[1]) * std::log(10.0F) / 20.0F * kLaneDrop /
                           static_cast<float>(kLaneTo - kLaneFrom);
  float all_but_two = 0.0F;
  for (std::size_t i = 0; i < kTones.size(); ++i) all_but_two += i == 2 ? 0.0F : tone_peak(kTones[i]);
  return {
      {"a fader falls 6 dB", [](Session& s) { s.tracks.mut(1).mixer.volume_db = -6.0F; },
       tone_peak(kTones[1], 1.0F - half), 0.0F, false, true},
      {"a processed track's fader rises 4 dB", [](Session& s) { s.tracks.mut(0).mixer.volume_db = 4.0F; },
       tone_peak(kTones[0], up - 1.0F), tone_slope(kTones[0], up - 1.0F), true, false},
      // Panning follows the compensation delay, so a pan moves at once.
      {"a mono track pans hard left", [](Session& s) { s.tracks.mut(3).mixer.pan = {-1.0F}; },
       tone_peak(kTones[3]), 0.0F, true, false},
      {"a processed track is muted", [](Session& s) { s.tracks.mut(0).mixer.mute = true; }, tone_peak(kTones[0]),
       0.0F, true, false},
      {"a track is soloed", [](Session& s) { s.tracks.mut(2).mixer.solo = true; }, all_but_two, 0.0F, true, true},
      {"a track is added, its clip fading in later",
       [](Session& s) { add_tone(s, kLateTone, 9, kLateStart, kLateFade); }, 0.0F, late_slope, false, false},
      {"a volume lane appears that ramps down later",
       [](Session& s) {
         s.tracks.mut(1).automation.push_back({davud_model::automation::AutoParam::volume(),
                                               {{kLaneFrom, 0.0F, 0.0F}, {kLaneTo, -kLaneDrop, 0.0F}},
                                               true});
       },
       0.0F, lane_slope, false, false},
  };
}

TEST(GlitchFreeHandover, TheTonesThemselvesStayWithinTheirSlope) {
  // The yardstick of the other tests: uninterrupted play never steps further
  // than the tones allow, so any larger step there comes from a hand-over.
  const auto [heard, delay] = play(tone_session(), {}, 512);
  EXPECT_EQ(delay, std::size_t{kRate} * 5 / 1000);  // the compressors' look-ahead
  EXPECT_TRUE(steps_over(heard, all_tones_slope()).empty()) << describe(steps_over(heard, all_tones_slope()));
  // And no loose one: the tones reach more than a third of it.
  EXPECT_FALSE(steps_over(heard, all_tones_slope() / 3.0F).empty());
  float loudest = 0.0F;
  for (float v : heard) loudest = std::max(loudest, std::abs(v));
  EXPECT_GT(loudest, 0.1F);
  EXPECT_LT(loudest, 1.0F);  // the clamp at full scale never shapes the tones
}

TEST(GlitchFreeHandover, AnEqualCopyChangesNoBit) {
  const auto session = tone_session();
  for (std::size_t call_frames : kCallSizes) {
    std::vector<Publish> copies;
    for (std::size_t call = 1; call * call_frames < kPlayed; call += 3) {
      copies.push_back({call, std::make_shared<const Session>(*session)});
    }
    const auto reference = play(session, {}, call_frames).heard;
    const auto heard = play(session, copies, call_frames).heard;
    EXPECT_EQ(differing(heard, reference, 0, kPlayed), 0U) << call_frames << " frames a call";
  }
}

TEST(GlitchFreeHandover, AChangeIsHeardFromOneSubBlockOnWithoutAClick) {
  const auto before = tone_session();
  for (const auto& change : changes()) {
    Session edited = *before;
    change.edit(edited);
    const auto after = std::make_shared<const Session>(std::move(edited));
    for (std::size_t call_frames : kCallSizes) {
      const std::size_t call = (kPublishAt + call_frames - 1) / call_frames;
      const std::size_t frame = takeover_frame(call, call_frames);
      const auto [heard, delay] = play(before, {{call, after}}, call_frames);
      const auto old_only = play(before, {}, call_frames).heard;
      const auto new_only = play(after, {}, call_frames).heard;
      const std::string where = std::string(change.what) + ", " + std::to_string(call_frames) + " frames a call";

      // The old session up to the take-over frame, the new one once the
      // delay compensation has let it through, every processor having
      // carried its state across.
      EXPECT_EQ(differing(heard, old_only, 0, frame), 0U) << where;
      EXPECT_EQ(differing(heard, new_only, frame + delay, kPlayed), 0U) << where;

      const float steady = all_tones_slope() + change.extra_slope;
      for (const auto& step : steps_over(heard, steady)) {
        const bool expected = (change.at_once && step.frame == frame) || (change.delayed && step.frame == frame + delay);
        EXPECT_TRUE(expected) << where << ": a step outside the take-over frames (" << frame << ", delayed "
                              << frame + delay << ");" << describe({step});
        EXPECT_LE(step.size, steady + change.jump) << where;
      }
    }
  }
}

// A session whose render width differs is the one hand-over that cannot
// wait for the next sub-block: the render buffers are rebuilt at once, the
// unread rest of the current sub-block is dropped, and the device hears the
// new session from the next sub-block's position at the first frame of the
// call.
TEST(GlitchFreeHandover, AWiderOutputDropsTheRestOfTheSubBlock) {
  constexpr std::size_t kCall = 1000;  // sub-blocks of 512 run across the calls
  const auto before = tone_session();
  Session wide = *before;
  wide.outputs.front().format = ChannelFormat{ChannelFormat::Kind::Surround51, 0};
  const auto after = std::make_shared<const Session>(std::move(wide));
  const std::size_t call = 5;
  const std::size_t sent = call * kCall;  // 5000: 120 frames of the sub-block at 4608 are still unread
  const std::size_t next = takeover_frame(call, kCall);
  ASSERT_GT(next, sent);
  const auto heard = play(before, {{call, after}}, kCall).heard;
  const auto old_only = play(before, {}, kCall).heard;
  const auto new_only = play(after, {}, kCall).heard;
  EXPECT_EQ(differing(heard, old_only, 0, sent), 0U);
  const std::size_t compared = 4096;
  std::vector<float> later(heard.begin() + static_cast<std::ptrdiff_t>(sent * 2),
                           heard.begin() + static_cast<std::ptrdiff_t>((sent + compared) * 2));
  std::vector<float> expected(new_only.begin() + static_cast<std::ptrdiff_t>(next * 2),
                              new_only.begin() + static_cast<std::ptrdiff_t>((next + compared) * 2));
  EXPECT_EQ(differing(later, expected, 0, compared), 0U);
}

// The same through the Player: every session it publishes travels with the
// processors made for it on the UI thread.
TEST(GlitchFreeHandover, ThePlayersHandOverIsSeamless) {
  using namespace davud_playback::devices;
  constexpr std::size_t kCall = 512;
  const auto before = tone_session();
  Session louder = *before;
  louder.tracks.mut(2).mixer.volume_db = -3.0F;
  const auto after = std::make_shared<const Session>(std::move(louder));

  FakeBackend backend;
  auto system = std::make_shared<FakeHost>();
  auto device = std::make_shared<FakeDevice>();
  device->display_name = "Speakers";
  device->out_ranges = {{2, kRate, kRate, BufferRange{64, 1024}, SampleFormat::F32}};
  system->all = {device};
  system->default_out = device;
  backend.systems.push_back(system);
  auto player = Player::with_config(before, AudioConfig{.buffer_size = kCall}, backend);
  ASSERT_FALSE(player.is_silent());
  auto& stream = *device->streams.back();

  player.play(0, std::nullopt, {});
  const std::size_t copy_call = 3;
  const std::size_t change_call = 9;
  std::vector<float> heard(kPlayed * 2);
  for (std::size_t call = 0; call * kCall < kPlayed; ++call) {
    if (call == copy_call) player.update_session(std::make_shared<const Session>(*before));
    if (call == change_call) player.update_session(after);
    ASSERT_TRUE(stream.pull(heard.data() + call * kCall * 2, kCall * 2));
    player.idle();
  }
  // Track 2 has look-ahead of its own: the change is heard at once.
  const std::size_t frame = change_call * kCall;
  EXPECT_EQ(differing(heard, play(before, {}, kCall).heard, 0, frame), 0U);
  EXPECT_EQ(differing(heard, play(after, {}, kCall).heard, frame, kPlayed), 0U);
  const float jump = tone_peak(kTones[2], std::pow(10.0F, -3.0F / 20.0F) - 1.0F);
  for (const auto& step : steps_over(heard, all_tones_slope())) {
    EXPECT_EQ(step.frame, frame) << describe({step});
    EXPECT_LE(step.size, all_tones_slope() + std::abs(jump));
  }
}

}  // namespace glitch_test_detail
}  // namespace playback_test::glitch_test
