/*
 * Renders ranges of a session through RangeRender and checks what its blocks deliver: how many
 * frames, on how many channels, and from which sample on. Where a hosted instrument has notes in
 * the range, next_block first returns blocks of zero frames while the render plays trial passes
 * until the instrument settles, then delivers audio, and finally returns no value. Keys is an
 * instrument whose level and timing change from pass to pass, and it counts its resets, from which
 * the tests work out the number of passes. All waiting runs on a FakeClock, so the tests with long
 * timeouts do not really wait. The last test compares an offline render with a MixEngine run over
 * the same blocks.
 */
#include "davud/mix/range_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "clip_fixture.h"
#include "davud/midi/sequence.h"
#include "davud/mix/track_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "session_fixture.h"

namespace davud_mix_test {
namespace range_render_test_detail {

using davud_mix::MixEngine;
using davud_mix::instances::PreparedInstance;
using davud_mix::offline::RangeRender;
using davud_mix::offline::Ready;
using Clock = std::chrono::steady_clock;

// Time that moves only when the render waits or a processor says so.
class FakeClock final : public davud_mix::offline::SettleClock {
 public:
  // The time belongs to the caller and must outlive the clock. Sharing it lets Keys move the same
  // time forward as it renders.
  explicit FakeClock(Clock::time_point* now) : now_(now) {}
  Clock::time_point now() override { return *now_; }
  void sleep(Clock::duration d) override {
    // No single wait may be longer than kSettleSleep.
    EXPECT_LE(d, davud_mix::offline::kSettleSleep);
    *now_ += d;
  }

 private:
  Clock::time_point* now_;
};

// What a fake hosted instrument shares with its test.
struct KeysState {
  // Must not be empty, because the last index is worked out as size minus one.
  std::vector<float> levels{0.5F};  // output while a note sounds, per pass (the last one repeats)
  int resets = 0;                   // each settling pass starts with a reset
  // While this is null, rendering takes no time at all.
  Clock::time_point* clock = nullptr;
  Clock::duration per_block{};      // how long one block takes to render
  // When set, a note-on starts a one-shot of this many blocks that sounds
  // after `late[pass]` blocks, whatever the note-off.
  int one_shot_blocks = 0;
  // The last value repeats for the passes after it, as with the levels.
  std::vector<int> late{0};
};

// A hosted instrument that plays a constant level while any note sounds.
class Keys final : public davud_dsp::Plugin {
 public:
  // Keeps a reference, because the instrument itself moves into the engine while the test goes on
  // reading the state. The state has to outlive the render.
  explicit Keys(KeysState& state) : state_(state) {}
  const davud_dsp::PluginInfo& info() const override { return info_; }
  void prepare(float, std::size_t, std::size_t) override {}
  void reset() override {
    ++state_.resets;
    // Held notes and a running one-shot both end here, so nothing carries over from one pass to
    // the next.
    held_ = 0;
    since_ = -1;
  }
  bool set_param(std::string_view, float) override { return true; }
  std::optional<float> param(std::string_view) const override { return std::nullopt; }
  void note_on(std::size_t, std::uint8_t, std::uint8_t) override {
    ++held_;
    since_ = 0;
  }
  // Stops at zero, so a note-off without its note-on cannot cancel a later note.
  void note_off(std::size_t, std::uint8_t) override { held_ = held_ > 0 ? held_ - 1 : 0; }
  void all_notes_off() override { held_ = 0; }
  void process(davud_dsp::Channels channels, std::size_t frames) override {
    // The first reset starts pass 0, so the index is one less than the count. Before any reset it
    // is held at 0.
    const auto pass = static_cast<std::size_t>(std::max(state_.resets - 1, 0));
    bool sounds = held_ > 0;
    if (state_.one_shot_blocks > 0) {
      const int late = state_.late[std::min(pass, state_.late.size() - 1)];
      // since_ is 0 in the first block after a note-on. With late at 0 and 8 blocks, the blocks
      // numbered 0 to 7 sound; with late at 20, those from 20 to 27. Before any note it is -1,
      // which is below every delay used here, so the output is silent.
      sounds = since_ >= late && since_ < late + state_.one_shot_blocks;
      if (since_ >= 0) ++since_;
    }
    const float level = sounds ? state_.levels[std::min(pass, state_.levels.size() - 1)] : 0.0F;
    // Fills the block from its first frame, wherever in the block the note began, and replaces
    // what the channels held.
    for (const auto& ch : channels) std::fill_n(ch.begin(), std::min(frames, ch.size()), level);
    // Silent blocks take time as well.
    if (state_.clock != nullptr) *state_.clock += state_.per_block;
  }

 private:
  KeysState& state_;
  int held_ = 0;
  int since_ = -1;  // blocks since the last note-on; -1 before any
  davud_dsp::PluginInfo info_{};
};

// A hosted insert that delays its input by a fixed latency, as a look-ahead would.
class Delay final : public davud_dsp::Plugin {
 public:
  explicit Delay(std::size_t latency) : latency_(latency) {}
  const davud_dsp::PluginInfo& info() const override { return info_; }
  void prepare(float, std::size_t, std::size_t channels) override {
    // One slot more than the latency, so that the sample just written and the one due out can lie
    // in the line together. Without this call there are no lines, and process would leave its
    // input undelayed.
    lines_.assign(channels, std::vector<float>(latency_ + 1, 0.0F));
  }
  void reset() override {
    for (auto& l : lines_) std::fill(l.begin(), l.end(), 0.0F);
    at_ = 0;
  }
  bool set_param(std::string_view, float) override { return true; }
  std::optional<float> param(std::string_view) const override { return std::nullopt; }
  std::size_t latency() const override { return latency_; }
  void process(davud_dsp::Channels channels, std::size_t frames) override {
    const std::size_t size = latency_ + 1;
    for (std::size_t j = 0; j < frames; ++j) {
      for (std::size_t c = 0; c < channels.size() && c < lines_.size(); ++c) {
        lines_[c][at_] = channels[c][j];
        // The slot after the one just written holds the oldest sample. With a latency of 2 there
        // are three slots: a sample written to slot 0 is read two frames later, when at_ is 2 and
        // the next slot wraps to 0. With a latency of 0 the single slot gives back the sample just
        // stored.
        channels[c][j] = lines_[c][(at_ + 1) % size];
      }
      // Moves on once per frame, after all channels, since they share the one position.
      at_ = (at_ + 1) % size;
    }
  }

 private:
  std::size_t latency_;
  std::vector<std::vector<float>> lines_;
  std::size_t at_ = 0;
  davud_dsp::PluginInfo info_{};
};

namespace seq = davud_midi::sequence;

// One instrument track with a hosted instrument and one note.
struct HostedRig {
  // Must be declared before t, whose initialiser already adds a track to it.
  SessionFixture f;
  std::size_t t = f.add(TrackKind::Instrument);
  KeysState keys;
  Clock::time_point now{};
  std::vector<std::pair<std::string, std::string>> warnings;

  // note_at is the clip's place on the timeline in samples; the note's own length is set
  // separately on the note.
  explicit HostedRig(std::int64_t note_at = 48'000, std::int64_t note_length = 960) {
    f.at(t).instrument = model::mixer::Insert::create("vst3:keys");
    seq::Sequence s;
    seq::Note n;
    n.length = note_length;
    s.notes = {n};
    auto& tr = f.at(t);
    tr.clipsets[tr.active_clipset].clips.push_back(
        model::clip::Clip::midi(f.session.new_clip_id(), "n", note_at, 96'000, std::move(s)));
    // Points into this object, so a rig must stay where it was built.
    keys.clock = &now;
  }
  // The result keeps pointers to the rig's time, key state and warnings, so the rig must outlive
  // it. Renders made from one rig share those, the reset count included.
  RangeRender make(std::int64_t start, std::int64_t end) {
    RangeRender r(f.session, std::nullopt, start, end, 1024);
    r.set_clock(std::make_unique<FakeClock>(&now));
    r.set_warning_log([this](std::string_view target, std::string_view text) {
      warnings.emplace_back(std::string(target), std::string(text));
    });
    // Set before the instance is handed over, and both happen before the first block is asked for.
    r.engine().awaits_prepared = true;
    std::vector<PreparedInstance> prepared;
    // The name and the track id match the insert placed on the track in the constructor, and the
    // slot index says that it is the instrument and not one of the inserts.
    prepared.push_back({"vst3:keys", std::make_unique<Keys>(keys), f.id(t), davud_mix::strip::kInstrumentSlotIndex, 2});
    r.engine().adopt(std::move(prepared));
    return r;
  }
};

// Everything a render delivers, and how many calls came back empty first.
struct Drained {
  std::vector<std::vector<float>> audio;
  std::size_t empty_calls_before_audio = 0;
  std::size_t calls = 0;
  Clock::time_point first_audio_at{};
};

// Calls next_block until it returns no value and joins the audio of all blocks. Pass now to learn
// the fake time at which the first audio came; without it first_audio_at keeps its default.
Drained drain(RangeRender& r, const model::session::Session& session, Clock::time_point* now = nullptr) {
  Drained d;
  d.audio.resize(r.channels());
  bool audio_seen = false;
  while (const auto ready = r.next_block(session)) {
    ++d.calls;
    if (ready->frames == 0 && !audio_seen) ++d.empty_calls_before_audio;
    if (ready->frames > 0 && !audio_seen) {
      audio_seen = true;
      if (now != nullptr) d.first_audio_at = *now;
      // Audio may not come while the render still reports that it is settling.
      EXPECT_FALSE(r.settling());
    }
    if (!audio_seen) {
      // Conversely, a call that brings nothing before the first audio has to be part of settling.
      EXPECT_TRUE(r.settling() || ready->frames > 0);
    }
    for (std::size_t c = 0; c < d.audio.size(); ++c) {
      // Only the first `frames` samples of a channel belong to the block. An empty call must still
      // carry an entry for each channel, because it is indexed here too.
      d.audio[c].insert(d.audio[c].end(), ready->channels[c].begin(),
                        ready->channels[c].begin() + static_cast<std::ptrdiff_t>(ready->frames));
    }
    // Ends the loop if a render never finishes, so the test fails on its checks and does not hang.
    if (d.calls > 1'000'000) break;
  }
  return d;
}

// ---------------------------------------------------------------- ranges

TEST(RangeRender, AnEmptyRangeEndsAtOnceWithoutSettling) {
  HostedRig rig;
  // The second pair ends before it starts and must behave like the empty range.
  for (const auto& [start, end] : {std::pair<std::int64_t, std::int64_t>{1000, 1000}, {1000, 10}}) {
    RangeRender r = rig.make(start, end);
    EXPECT_FALSE(r.next_block(rig.f.session).has_value());
    EXPECT_FALSE(r.settling());
    EXPECT_EQ(rig.keys.resets, 0) << "nothing was planned or rendered";
  }
}

TEST(RangeRender, WithoutHostedNotesTheFirstCallRendersAudio) {
  SessionFixture f;
  const std::size_t t = f.add(TrackKind::Audio);
  add_source(f.session, 1, {std::vector<float>(4096, 0.25F), std::vector<float>(4096, 0.25F)});
  f.at(t).clipsets[0].clips.push_back(model::clip::Clip::audio(model::ClipId{50}, "a", model::SourceId{1}, 0, 0, 4096));
  RangeRender r(f.session, std::nullopt, 0, 3000, 1024);
  const auto first = r.next_block(f.session);
  ASSERT_TRUE(first.has_value());
  // A full block on the very first call: nothing was settled and no latency had to be dropped.
  EXPECT_EQ(first->frames, 1024U);
  EXPECT_EQ(first->channels.size(), 2U);

  // A hosted instrument whose note lies outside the range does not settle either.
  HostedRig rig(200'000);
  // The note starts at 200,000 and the range ends at 3000, so the hosted instrument has nothing to
  // play in it.
  RangeRender outside = rig.make(0, 3000);
  const auto block = outside.next_block(rig.f.session);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->frames, 1024U);
}

TEST(RangeRender, MainMixChannelsFollowTheFirstOutput) {
  struct Case {
    model::mixer::ChannelFormat format;
    std::size_t channels;
  };
  // Mono is widened to two channels. Third-order ambisonics keeps its 16, while fourth order, with
  // 25, falls back to two and is not cut down to 16.
  const Case cases[] = {
      {model::mixer::ChannelFormat::mono(), 2},
      {model::mixer::ChannelFormat::stereo(), 2},
      {model::mixer::ChannelFormat{model::mixer::ChannelFormat::Kind::Surround51, 0}, 6},
      {model::mixer::ChannelFormat::ambisonics(3), 16},
      {model::mixer::ChannelFormat::ambisonics(4), 2},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    f.session.outputs = {model::mixer::OutputPath{"Out", 0, c.format}};
    EXPECT_EQ(davud_mix::offline::source_channels(f.session, std::nullopt), c.channels) << c.format.label();
    RangeRender r(f.session, std::nullopt, 0, 100, 1024);
    EXPECT_EQ(r.channels(), c.channels);
  }
  SessionFixture f;
  const BusId quad = f.bus(model::mixer::ChannelFormat{model::mixer::ChannelFormat::Kind::Quad, 0});
  // A bus is rendered with its own channel count.
  EXPECT_EQ(davud_mix::offline::source_channels(f.session, quad), 4U);
  // An unknown bus has no channels, and the render below ends at its first call without an error.
  EXPECT_EQ(davud_mix::offline::source_channels(f.session, BusId{9999}), 0U);
  RangeRender missing(f.session, BusId{9999}, 0, 48'000, 1024);
  EXPECT_FALSE(missing.next_block(f.session).has_value());
}

// An impulse at range sample 1000 through an insert of the given latency.
struct LatencyCase {
  std::size_t latency;
  std::vector<std::size_t> first_frames;  // frames of the first blocks
};

class Latency : public ::testing::TestWithParam<LatencyCase> {};

TEST_P(Latency, IsDroppedAtTheStartAndRenderedAtTheEnd) {
  const LatencyCase& c = GetParam();
  SessionFixture f;
  const std::size_t t = f.add(TrackKind::Audio);
  std::vector<float> impulse(20'000, 0.0F);
  // The clip starts at timeline sample -500, so source sample 1500 is heard at 1000.
  impulse[1000 + 500] = 1.0F;
  add_source(f.session, 1, {impulse, impulse});
  f.at(t).clipsets[0].clips.push_back(
      model::clip::Clip::audio(model::ClipId{50}, "a", model::SourceId{1}, 0, -500, 20'000));
  f.at(t).mixer.inserts[0] = model::mixer::Insert::create("vst3:delay");

  RangeRender r(f.session, std::nullopt, 0, 10'000, 1024);
  r.engine().awaits_prepared = true;
  std::vector<PreparedInstance> prepared;
  auto delay = std::make_unique<Delay>(c.latency);
  // Prepared here because Delay sets up its lines in prepare, for the two channels it will be
  // given.
  delay->prepare(48000.0F, 1024, 2);
  prepared.push_back({"vst3:delay", std::move(delay), f.id(t), 0, 2});
  r.engine().adopt(std::move(prepared));

  std::vector<std::size_t> frames;
  std::vector<float> left;
  while (const auto ready = r.next_block(f.session)) {
    // Blocks of zero frames are recorded too, since the expected lists contain them.
    frames.push_back(ready->frames);
    left.insert(left.end(), ready->channels[0].begin(),
                ready->channels[0].begin() + static_cast<std::ptrdiff_t>(ready->frames));
  }
  ASSERT_GE(frames.size(), c.first_frames.size());
  EXPECT_EQ(
      std::vector<std::size_t>(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(c.first_frames.size())),
      c.first_frames);
  // As many frames as were dropped at the start have to be rendered past the end. Otherwise the
  // result would be short by the latency.
  ASSERT_EQ(left.size(), 10'000U) << "exactly end - start frames in all";
  // Compares magnitudes, so an impulse with its sign turned would be found as well.
  const auto peak =
      std::max_element(left.begin(), left.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
  EXPECT_EQ(peak - left.begin(), 1000) << "sample 0 of the result is the range's first sample";
  EXPECT_GT(std::fabs(*peak), 0.5F);
}

// The first `latency` frames are dropped from blocks of 1024. For 300 the first block keeps 1024 -
// 300 = 724. For 3000 two blocks vanish whole, and the third keeps 3 * 1024 - 3000 = 72.
INSTANTIATE_TEST_SUITE_P(Offline, Latency,
                         ::testing::Values(LatencyCase{0, {1024, 1024}}, LatencyCase{300, {724, 1024}},
                                           LatencyCase{3000, {0, 0, 72, 1024}}),
                         [](const auto& info) { return "Latency" + std::to_string(info.param.latency); });

// ---------------------------------------------------------------- settling

TEST(RangeSettle, EveryCallBeforeTheSettledOneDeliversNothing) {
  HostedRig rig;
  RangeRender r = rig.make(0, 96'000);
  const auto first = r.next_block(rig.f.session);
  ASSERT_TRUE(first.has_value());
  // An empty block is not the end of the render; only a missing value is.
  EXPECT_EQ(first->frames, 0U);
  EXPECT_TRUE(r.settling());
  const Drained d = drain(r, rig.f.session);
  EXPECT_GT(d.empty_calls_before_audio, 100U);
  ASSERT_EQ(d.audio.size(), 2U);
  ASSERT_EQ(d.audio[0].size(), 96'000U);
  // The real render starts from fresh state and plays the note in the block
  // where it lies (this instrument sounds from the start of that block).
  EXPECT_EQ(d.audio[0][47'103], 0.0F);
  // The note at 48,000 falls into the block that starts at 46 * 1024 = 47,104, and Keys fills that
  // block from its start. Sample 47,103 is therefore the last silent one, and 48,200 already lies
  // in the block after it.
  EXPECT_GT(d.audio[0][48'200], 0.4F);
}

TEST(RangeSettle, PrimePlansAndASteadyInstrumentSettlesAfterTwoPasses) {
  HostedRig rig;
  RangeRender r = rig.make(0, 96'000);
  // Decides that settling is needed but renders nothing, so the instrument has not been reset yet.
  r.prime(rig.f.session);
  EXPECT_TRUE(r.settling());
  EXPECT_EQ(rig.keys.resets, 0);
  drain(r, rig.f.session);
  // Two passes, the reset before the flush and the one after it.
  EXPECT_EQ(rig.keys.resets, 4);
  EXPECT_TRUE(rig.warnings.empty());
}

TEST(RangeSettle, AfterADisagreementTwoAgreementsAreNeeded) {
  HostedRig rig;
  // The ratio of 5 is about 14 dB. Pass 2 disagrees with pass 1, then passes 3 and 4 each agree
  // with the one before.
  rig.keys.levels = {0.5F, 0.1F};  // pass 1 loud, then steady 14 dB lower
  RangeRender r = rig.make(0, 96'000);
  drain(r, rig.f.session);
  // Four passes, and the two resets around the flush.
  EXPECT_EQ(rig.keys.resets, 4 + 2);
}

TEST(RangeSettle, PassesWithinOnePointFiveDecibelsAgree) {
  HostedRig rig;
  rig.keys.levels = {0.5F, 0.45F};  // 0.9 dB apart
  RangeRender r = rig.make(0, 96'000);
  drain(r, rig.f.session);
  // Pass 2 counts as agreeing, so there are two passes, the same as for a perfectly steady level.
  EXPECT_EQ(rig.keys.resets, 4);
}

TEST(RangeSettle, EqualTotalsWithTheSoundElsewhereDisagree) {
  // Pass 1 sounds in its first tenth of a second buckets, the later passes
  // two buckets later: the same total energy, but several buckets apart by
  // far more than 4 dB, so two more agreeing passes are needed.
  HostedRig rig;
  rig.keys.one_shot_blocks = 8;
  // Pass 1 sounds in blocks 0 to 7 after the note-on and the later passes in blocks 20 to 27, so
  // the two do not overlap although they last equally long.
  rig.keys.late = {0, 20};
  RangeRender r = rig.make(0, 96'000);
  drain(r, rig.f.session);
  EXPECT_EQ(rig.keys.resets, 4 + 2);

  HostedRig same;
  same.keys.one_shot_blocks = 8;
  // Here the delay is 0 in every pass, which shows that the extra passes above come from the shift
  // and not from the one-shot itself.
  RangeRender steady = same.make(0, 96'000);
  drain(steady, same.f.session);
  EXPECT_EQ(same.keys.resets, 4);
}

TEST(RangeSettle, ASilentInstrumentSettlesOnlyAfterMoreThanFiveSeconds) {
  HostedRig rig;
  // Silent passes agree with each other from the start, yet silence may just mean that the
  // instrument is still loading, so agreement alone does not end the wait.
  rig.keys.levels = {0.0F};
  RangeRender r = rig.make(0, 96'000);
  const Clock::time_point began = rig.now;
  const Drained d = drain(r, rig.f.session, &rig.now);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(d.first_audio_at - began);
  // Time is counted in whole seconds: more than five is first true at six.
  EXPECT_GE(waited.count(), 6000);
  EXPECT_LT(waited.count(), 6400) << "settles at the first pass end after five whole seconds";
  EXPECT_TRUE(rig.warnings.empty());
}

TEST(RangeSettle, AnInstrumentThatNeverSettlesIsGivenUpAfterFortyFiveSeconds) {
  HostedRig rig;
  std::vector<float> levels;
  // Neighbouring passes differ by 14 dB, so no two in a row agree. At about one second a pass, 400
  // levels last far beyond the 45 seconds, and the repeating last level is not reached.
  for (int i = 0; i < 400; ++i) levels.push_back(i % 2 == 0 ? 0.5F : 0.1F);
  rig.keys.levels = levels;
  rig.keys.per_block = std::chrono::milliseconds(17);  // with the pause, about one second a pass
  RangeRender r = rig.make(0, 96'000);
  const Clock::time_point began = rig.now;
  const Drained d = drain(r, rig.f.session, &rig.now);
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(d.first_audio_at - began);
  // The cast drops the fraction, so 45 here means at least 45 full seconds.
  EXPECT_GE(waited.count(), 45);
  EXPECT_LT(waited.count(), 48);
  // One warning for the whole render, not one per pass or block.
  ASSERT_EQ(rig.warnings.size(), 1U);
  EXPECT_EQ(rig.warnings[0].first, "davud_mix::offline");
  EXPECT_EQ(rig.warnings[0].second, "a hosted instrument did not settle in 45 s: the render goes ahead");
  // Giving up ends only the waiting: the range is still delivered at full length.
  EXPECT_EQ(d.audio[0].size(), 96'000U);
}

TEST(RangeSettle, AMutedInstrumentTrackStopsBeingWatched) {
  HostedRig rig;
  // These levels would keep the passes disagreeing if the track were still watched.
  rig.keys.levels = {0.5F, 0.1F, 0.5F, 0.1F, 0.5F};
  rig.f.at(rig.t).mixer.mute = true;
  RangeRender r = rig.make(0, 96'000);
  drain(r, rig.f.session);
  // One pass, then nothing is pending: flush and render.
  EXPECT_EQ(rig.keys.resets, 3);
}

// ---------------------------------------------------------------- agreement with the engine

// A session with clips (gain, pan, fades), a bus, an insert and a built-in
// instrument playing notes.
model::session::Session busy_session() {
  SessionFixture f;
  const BusId bus = f.bus();
  for (int i = 0; i < 5; ++i) {
    // The first track is mono and the rest are stereo, so both ways of panning into the mix take
    // part.
    const std::size_t t = f.add(TrackKind::Audio, i == 0 ? model::mixer::ChannelFormat::mono()
                                                          : model::mixer::ChannelFormat::stereo());
    const auto channels = f.session.tracks[t].channels();
    std::vector<std::vector<float>> audio;
    for (std::uint32_t c = 0; c < channels; ++c) {
      std::vector<float> v(60'000);
      // Each track has its own frequency, and the second channel is slightly shifted in phase, so
      // swapped tracks or channels would change the mix.
      for (std::size_t j = 0; j < v.size(); ++j) v[j] = 0.3F * std::sin(0.001F * static_cast<float>(j * (i + 2) + c));
      audio.push_back(std::move(v));
    }
    // The id given here must be the one the clip below refers to.
    add_source(f.session, 10 + i, audio);
    auto clip = model::clip::Clip::audio(model::ClipId{100 + static_cast<std::uint64_t>(i)}, "c",
                                         model::SourceId{10 + static_cast<std::uint64_t>(i)}, 0, 1000 * i, 50'000);
    clip.fade_in.len = 4000;
    clip.fade_out.len = 3000;
    clip.gain_db = -3.0F * static_cast<float>(i);
    f.at(t).clipsets[0].clips.push_back(clip);
    f.at(t).mixer.volume_db = -2.0F;
    if (channels == 2) f.at(t).mixer.pan = {-0.5F, 0.7F};
    // This track reaches the mix by way of the bus and the aux track that listens to it, added
    // after the loop.
    if (i == 2) f.output_to(t, bus);
    if (i == 3) {
      auto gain = model::mixer::Insert::create("gain");
      gain.params["gain"] = -6.0F;
      f.at(t).mixer.inserts[0] = gain;
    }
  }
  const std::size_t aux = f.add(TrackKind::Aux);
  f.input_from(aux, bus);
  const std::size_t synth = f.add(TrackKind::Instrument);
  f.at(synth).instrument = model::mixer::Insert::create("subtractive_synth");
  seq::Sequence s;
  for (int k = 0; k < 8; ++k) {
    seq::Note n;
    // Starts lie 240 apart and each note lasts 200, so the notes follow one another with a gap of
    // 40.
    n.start = k * 240;
    n.length = 200;
    n.pitch = static_cast<std::uint8_t>(60 + k);
    s.notes.push_back(n);
  }
  f.at(synth).clipsets[0].clips.push_back(model::clip::Clip::midi(model::ClipId{300}, "m", 2000, 50'000, s));
  return f.session;
}

TEST(RangeRender, AgreesWithTheEngineRenderingTheSameSession) {
  const model::session::Session session = busy_session();
  // The start is not a multiple of the block size. The engine below starts at the same sample, so
  // both renders split the range at the same places.
  constexpr std::int64_t kStart = 500;
  constexpr std::int64_t kEnd = 45'000;
  const auto offline = davud_mix::offline::render_range(session, kStart, kEnd, 1024);
  ASSERT_EQ(offline.size(), 2U);
  ASSERT_EQ(offline[0].size(), static_cast<std::size_t>(kEnd - kStart));

  MixEngine engine(48000.0F, 1024);
  engine.offline = true;
  // Done before the first block, so the engine already knows the session when rendering starts.
  engine.ensure_synced(session);
  std::vector<std::vector<float>> block(2, std::vector<float>(1024));
  std::vector<std::span<float>> views(block.begin(), block.end());
  double loudest = 0.0;
  for (std::int64_t pos = kStart; pos < kEnd; pos += 1024) {
    // The range holds 44,500 frames, which is 43 full blocks and a last one of 468.
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(1024, kEnd - pos));
    engine.render(session, pos, n, views);
    for (std::size_t c = 0; c < 2; ++c) {
      for (std::size_t j = 0; j < n; ++j) {
        const float want = block[c][j];
        const float got = offline[c][static_cast<std::size_t>(pos - kStart) + j];
        ASSERT_NEAR(got, want, 1e-6) << "channel " << c << " sample " << pos + static_cast<std::int64_t>(j);
        // Keeps the largest magnitude, because two silent renders would agree as well.
        loudest = std::max(loudest, static_cast<double>(std::fabs(want)));
      }
    }
  }
  EXPECT_GT(loudest, 0.05) << "the comparison must hear something";
}

}  // namespace range_render_test_detail
}  // namespace davud_mix_test
