// A built-in processor made for a session starts at the settings the session
// holds for it: from the first sample, a render sounds as a processor
// prepared with those settings already in place. Built-ins glide to a new
// value, so settings that reached a new processor only with the first audio
// would begin every render and every playback start with a sweep from the
// processor's defaults. A change made while the session plays still glides.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "clip_fixture.h"
#include "davud/dsp/registry.h"
#include "davud/mix/automation.h"
#include "davud/mix/mix_engine.h"
#include "davud/mix/sync_kit.h"
#include "davud/mix/threads.h"
#include "davud/mix/track_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "session_fixture.h"

namespace davud_mix_test {
namespace start_at_settings {

using Buffers = std::vector<std::vector<float>>;
using Settings = std::map<std::string, float>;

constexpr std::size_t kBlock = 512;
constexpr std::size_t kFrames = 16 * kBlock;  // 170 ms: well past any glide
constexpr std::size_t kSourceFrames = kFrames + 4096;  // room for a latent processor's lead

// A tone with a little deterministic noise, different on each channel.
Buffers source() {
  Buffers out(2, std::vector<float>(kSourceFrames));
  std::uint32_t state = 2463534242U;
  for (std::size_t c = 0; c < 2; ++c) {
    for (std::size_t j = 0; j < kSourceFrames; ++j) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const float noise = (static_cast<float>(state >> 8) / 16777216.0F - 0.5F) * 0.05F;
      out[c][j] = 0.25F * std::sin(static_cast<float>(j) * (c == 0 ? 0.031F : 0.047F)) + noise;
    }
  }
  return out;
}

// Every continuous parameter moved 40 % of the way towards its farther end;
// switches and choices stay at their defaults.
Settings moved(const davud_dsp::PluginInfo& info) {
  Settings out;
  for (const auto& p : info.params) {
    if (p.unit == davud_dsp::Unit::Choice || p.unit == davud_dsp::Unit::Toggle) continue;
    const float up = p.max - p.default_value;
    const float down = p.min - p.default_value;
    out[p.id] = p.default_value + 0.4F * (up >= -down ? up : down);
  }
  return out;
}

// One stereo audio track playing the source through `id` in insert slot 0.
model::session::Session session_with(const std::string& id, const Settings& settings) {
  SessionFixture f;
  add_source(f.session, 1, source());
  const std::size_t t = f.add(TrackKind::Audio, ChannelFormat::stereo());
  auto& track = f.at(t);
  track.clipsets[track.active_clipset].clips.push_back(model::clip::Clip::audio(
      model::ClipId{10}, "c", model::SourceId{1}, 0, 0, static_cast<std::int64_t>(kSourceFrames)));
  if (!id.empty()) {
    auto insert = model::mixer::Insert::create(id);
    insert.params = settings;
    track.mixer.inserts[0] = insert;
  }
  return f.session;
}

// A new processor, its settings in place before it is prepared, run over
// the source block by block as a strip runs it; `changes` reach it at the
// start of the block they name, as a change during play would.
struct Change {
  std::size_t block;
  std::string param;
  float value;
};
Buffers prepared_with(const std::string& id, const Settings& settings, bool offline, const model::session::Session& session,
                      const std::vector<Change>& changes = {}, std::size_t start = 0) {
  auto processor = davud_dsp::create(id);
  EXPECT_TRUE(processor) << id;
  if (!processor) return {};
  if (offline) processor->set_offline(true);
  for (const auto& [name, value] : settings) processor->set_param(name, value);
  processor->prepare(48'000.0F, kBlock, 2);
  Buffers out = source();
  for (auto& channel : out) channel.erase(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(start));
  const std::size_t length = kSourceFrames - start;
  for (std::size_t b = 0; b * kBlock < length; ++b) {
    for (const Change& change : changes) {
      if (change.block == b) processor->set_param(change.param, change.value);
    }
    const std::size_t at = b * kBlock;
    const std::size_t n = std::min(kBlock, length - at);
    processor->set_transport(
        davud_mix::automation::transport_at(session, static_cast<std::int64_t>(start + at), true, false));
    std::vector<std::span<float>> views;
    for (auto& channel : out) views.emplace_back(channel.data() + at, n);
    processor->process(views, n);
  }
  // An offline render drops the processors' lead; the live engine plays it.
  const std::size_t lead = offline ? processor->latency() : 0;
  for (auto& channel : out) channel.erase(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(lead));
  return out;
}

// The live engine's first blocks after a kit for the session was handed over.
Buffers live(const model::session::Session& session, const std::vector<Change>& changes = {}) {
  model::session::Session playing = session;
  davud_mix::SyncPreparer preparer(48'000.0F, kBlock);
  davud_mix::MixEngine engine(48'000.0F, kBlock);
  engine.awaits_prepared = true;
  engine.stopped = false;
  engine.adopt(preparer.prepare(playing));
  const davud_mix::threads::AudioThreadScope audio_thread(true);
  Buffers all(2);
  Buffers out(2, std::vector<float>(kBlock));
  const std::vector<std::span<float>> views{std::span<float>(out[0]), std::span<float>(out[1])};
  for (std::size_t b = 0; b * kBlock < kFrames; ++b) {
    for (const Change& change : changes) {
      if (change.block == b) playing.tracks.mut(0).mixer.inserts[0]->params[change.param] = change.value;
    }
    engine.render(playing, static_cast<std::int64_t>(b * kBlock), kBlock, views);
    for (std::size_t c = 0; c < 2; ++c) all[c].insert(all[c].end(), out[c].begin(), out[c].end());
  }
  engine.take_retired();
  return all;
}

// The first frame where `got` and `want` part by more than 1e-6, or kFrames.
std::size_t first_difference(const Buffers& got, const Buffers& want) {
  std::size_t first = kFrames;
  for (std::size_t c = 0; c < 2 && c < got.size() && c < want.size(); ++c) {
    for (std::size_t j = 0; j < kFrames && j < first; ++j) {
      if (j >= got[c].size() || j >= want[c].size() || !(std::fabs(got[c][j] - want[c][j]) <= 1e-6F)) first = j;
    }
  }
  return first;
}

// The strip around the insert passes the signal as it is, so the render can
// be held to the processor alone.
TEST(StartAtSettings, TheStripAroundTheInsertIsTransparent) {
  const auto session = session_with("", {});
  const Buffers dry = source();
  EXPECT_EQ(first_difference(davud_mix::offline::render_range(session, 0, kFrames, kBlock), dry), kFrames);
  EXPECT_EQ(first_difference(live(session), dry), kFrames);
}

// Every built-in effect, its settings away from the defaults, rendered
// offline and played live from the start.
TEST(StartAtSettings, EveryBuiltInEffectStartsAtTheSessionsSettings) {
  for (const davud_dsp::PluginInfo* info : davud_dsp::builtin_infos()) {
    if (info->is_instrument) continue;
    SCOPED_TRACE(info->id);
    const Settings settings = moved(*info);
    const auto session = session_with(info->id, settings);
    const Buffers offline = davud_mix::offline::render_range(session, 0, kFrames, kBlock);
    EXPECT_EQ(first_difference(offline, prepared_with(info->id, settings, true, session)), kFrames) << "offline";
    EXPECT_EQ(first_difference(live(session), prepared_with(info->id, settings, false, session)), kFrames) << "live";
  }
}

// A strong boost and cut, named, so a failure reads plainly.
TEST(StartAtSettings, AnEqualiserAndACompressorStartAtTheirSettings) {
  const struct {
    const char* id;
    Settings settings;
  } cases[] = {
      {"eq_7band", {{"low_shelf_gain", 18.0F}, {"mid_gain", -18.0F}, {"mid_freq", 400.0F}, {"high_shelf_gain", 12.0F}}},
      {"eq_1band", {{"gain", -20.0F}, {"freq", 250.0F}, {"output_gain", 6.0F}}},
      {"compressor", {{"threshold", -30.0F}, {"ratio", 8.0F}, {"makeup", 12.0F}, {"mix", 50.0F}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto session = session_with(c.id, c.settings);
    const Buffers offline = davud_mix::offline::render_range(session, 0, kFrames, kBlock);
    EXPECT_EQ(first_difference(offline, prepared_with(c.id, c.settings, true, session)), kFrames) << "offline";
    EXPECT_EQ(first_difference(live(session), prepared_with(c.id, c.settings, false, session)), kFrames) << "live";
  }
}

// A lane's value where the render starts is where the processor starts, from
// 0 as from a later start; the lane's later values glide as it moves.
TEST(StartAtSettings, AnAutomatedSettingStartsAtItsLanesValue) {
  auto session = session_with("eq_7band", {{"low_shelf_gain", -6.0F}});
  const model::automation::AutomationLane lane{model::automation::AutoParam::plugin(0, "low_shelf_gain"),
                                               {{0, 6.0F, 0.0F}, {static_cast<std::int64_t>(kSourceFrames), 18.0F, 0.0F}},
                                               true};
  session.tracks.mut(0).automation.push_back(lane);
  for (const std::size_t start : {std::size_t{0}, 3 * kBlock}) {
    SCOPED_TRACE(start);
    const auto at = [&](std::size_t block) {
      return lane.value_at(static_cast<std::int64_t>(start + block * kBlock), -6.0F);
    };
    std::vector<Change> moves;
    for (std::size_t b = 1; b * kBlock < kFrames; ++b) moves.push_back({b, "low_shelf_gain", at(b)});
    const auto from = static_cast<std::int64_t>(start);
    const Buffers offline =
        davud_mix::offline::render_range(session, from, from + static_cast<std::int64_t>(kFrames), kBlock);
    EXPECT_EQ(first_difference(offline, prepared_with("eq_7band", {{"low_shelf_gain", at(0)}}, true, session, moves, start)),
              kFrames);
  }
  // Live from 0: a processor made for the hand-over starts at its stored
  // values and its first block sends the lane's.
  std::vector<Change> moves;
  for (std::size_t b = 1; b * kBlock < kFrames; ++b) {
    moves.push_back({b, "low_shelf_gain", lane.value_at(static_cast<std::int64_t>(b * kBlock), -6.0F)});
  }
  EXPECT_EQ(first_difference(live(session), prepared_with("eq_7band", {{"low_shelf_gain", lane.value_at(0, -6.0F)}},
                                                          false, session, moves)),
            kFrames);
}

// The built-ins of a hand-over are made at their settings where the kit is
// prepared, so the audio thread's first block has none of them to send.
TEST(StartAtSettings, AHandedOverBuiltInHoldsItsSettingsBeforeItsFirstBlock) {
  const Settings settings = {{"low_shelf_gain", 9.0F}, {"mid_gain", -4.0F}};
  const auto session = session_with("eq_7band", settings);
  davud_mix::SyncPreparer preparer(48'000.0F, kBlock);
  const auto kit = preparer.prepare(session);
  ASSERT_EQ(kit->instances.size(), 1U);
  const auto& made = kit->instances.front().mapped();
  ASSERT_TRUE(made.instance);
  for (const auto& [name, value] : settings) {
    SCOPED_TRACE(name);
    EXPECT_EQ(made.instance->param(name), std::optional<float>(value));
  }
  EXPECT_EQ(made.values, (std::vector<float>{9.0F, -4.0F}));  // in name order: low_shelf_gain, mid_gain
}

// A change while playing still glides, a new parameter name included (it
// makes the strip send every value again): the engine gives what a processor
// that had the change at that block gives.
TEST(StartAtSettings, AChangeDuringPlayStillGlides) {
  const Settings settings = {{"low_shelf_gain", 6.0F}};
  const auto session = session_with("eq_7band", settings);
  const std::vector<Change> changes = {{4, "low_shelf_gain", -12.0F}, {8, "mid_gain", 12.0F}};
  EXPECT_EQ(first_difference(live(session, changes), prepared_with("eq_7band", settings, false, session, changes)),
            kFrames);
}

// A note played live on a new instrument's first block is heard, from an
// instrument already at its settings.
TEST(StartAtSettings, ANewInstrumentPlaysALiveNoteAtItsSettings) {
  const std::string id = "subtractive_synth";
  const Settings settings = {{"level", -20.0F}, {"cutoff", 500.0F}};
  SessionFixture f;
  const std::size_t t = f.add(TrackKind::Instrument, ChannelFormat::stereo());
  auto instrument = model::mixer::Insert::create(id);
  instrument.params = settings;
  f.at(t).instrument = instrument;

  davud_mix::SyncPreparer preparer(48'000.0F, kBlock);
  davud_mix::MixEngine engine(48'000.0F, kBlock);
  engine.awaits_prepared = true;
  engine.adopt(preparer.prepare(f.session));
  const davud_mix::threads::AudioThreadScope audio_thread(true);
  engine.audition(f.id(t), 60, 100);
  Buffers played(2);
  Buffers out(2, std::vector<float>(kBlock));
  const std::vector<std::span<float>> views{std::span<float>(out[0]), std::span<float>(out[1])};
  for (std::size_t b = 0; b < 4; ++b) {
    engine.render(f.session, static_cast<std::int64_t>(b * kBlock), kBlock, views);
    for (std::size_t c = 0; c < 2; ++c) played[c].insert(played[c].end(), out[c].begin(), out[c].end());
  }
  engine.take_retired();

  auto synth = davud_dsp::create(id);
  ASSERT_TRUE(synth);
  for (const auto& [name, value] : settings) synth->set_param(name, value);
  synth->prepare(48'000.0F, kBlock, 2);
  synth->note_on(0, 60, 100);
  Buffers want(2, std::vector<float>(4 * kBlock, 0.0F));
  for (std::size_t b = 0; b < 4; ++b) {
    synth->set_transport(davud_mix::automation::transport_at(f.session, static_cast<std::int64_t>(b * kBlock), false, false));
    std::vector<std::span<float>> block;
    for (auto& channel : want) block.emplace_back(channel.data() + b * kBlock, kBlock);
    synth->process(block, kBlock);
  }
  float loudest = 0.0F;
  for (const float x : want[0]) loudest = std::max(loudest, std::fabs(x));
  ASSERT_GT(loudest, 0.01F) << "the note must sound";
  double worst = 0.0;
  for (std::size_t c = 0; c < 2; ++c) {
    for (std::size_t j = 0; j < 4 * kBlock; ++j) worst = std::max(worst, static_cast<double>(std::fabs(played[c][j] - want[c][j])));
  }
  EXPECT_LE(worst, 1e-6);
}

// A clip's own equaliser and compressor start at the clip's values too.
TEST(StartAtSettings, ClipEffectsStartAtTheClipsSettings) {
  const Settings eq = {{"low_shelf_gain", 15.0F}, {"mid_gain", -12.0F}};
  const Settings comp = {{"threshold", -30.0F}, {"makeup", 9.0F}, {"mix", 60.0F}};
  auto session = session_with("", {});
  for (const auto& [name, value] : eq) session.edit.values["clip_fx.10.eq." + name] = value;
  for (const auto& [name, value] : comp) session.edit.values["clip_fx.10.comp." + name] = value;

  // The clip's chain as the strip makes it, for any block length.
  std::vector<std::unique_ptr<davud_dsp::Plugin>> chain;
  for (const auto& [id, settings] : {std::pair{"eq_7band", eq}, std::pair{"compressor", comp}}) {
    chain.push_back(davud_dsp::create(id));
    ASSERT_TRUE(chain.back());
    for (const auto& [name, value] : settings) chain.back()->set_param(name, value);
    chain.back()->prepare(48'000.0F, 16384, 2);
  }
  Buffers want = source();
  for (std::size_t at = 0; at < kFrames; at += kBlock) {
    std::vector<std::span<float>> views;
    for (auto& channel : want) views.emplace_back(channel.data() + at, kBlock);
    for (auto& processor : chain) processor->process(views, kBlock);
  }
  EXPECT_EQ(first_difference(davud_mix::offline::render_range(session, 0, kFrames, kBlock), want), kFrames) << "offline";
  EXPECT_EQ(first_difference(live(session), want), kFrames) << "live";
}

}  // namespace start_at_settings
}  // namespace davud_mix_test
