/*
 * Builds small sessions through SessionFixture and compares what the routing code derives from
 * them, namely run order, depths, waves, key lists, solo state, bus lists and structure
 * fingerprint, with results worked out by hand. In the tables a row's function wires up a fresh
 * session, the test body asks the routing code about it, and the row holds the answer. Tracks are
 * named by their position in the session, so the order of the add calls in a row fixes what the
 * expected numbers mean. The last test feeds the hasher directly and needs no session.
 */
#include "davud/mix/routing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "alloc_counter.h"
#include "davud/mix/siphash.h"
#include "davud/model/session.h"
#include "session_fixture.h"

namespace routing_test_detail {

using namespace davud_mix_test;
using davud_mix::routing::processing_order;
using davud_mix::routing::waves;

using Order = std::vector<std::size_t>;
using Waves = std::vector<std::uint8_t>;

// With no tracks there is no key that could go unheard, so keys_are_heard answers true here.
TEST(RoutingOrder, EmptySessionHasEmptyOrderAndWaves) {
  SessionFixture f;
  EXPECT_TRUE(processing_order(f.session).empty());
  EXPECT_TRUE(waves(f.session).empty());
  EXPECT_TRUE(davud_mix::keys_are_heard(f.session));
}

// The two vectors read differently: order lists track positions in the order they run, while
// depths is looked up by track position. Order {1, 0} with depths {1, 0} says that track 1 runs
// first at depth 0, then track 0 at depth 1.
struct OrderCase {
  const char* name;
  std::function<void(SessionFixture&)> build;
  Order order;
  std::vector<std::uint32_t> depths;  // of the acyclic or bounded pass, per track index
};

class RoutingOrderTable : public testing::TestWithParam<OrderCase> {};

// An empty result from the acyclic pass sends the test to the bounded pass. Each row has tracks,
// so an empty result cannot be mistaken for the answer to an empty session.
TEST_P(RoutingOrderTable, OrdersTracksAfterTheirFeeders) {
  SessionFixture f;
  GetParam().build(f);
  EXPECT_EQ(processing_order(f.session), GetParam().order);
  auto depths = davud_mix::routing::acyclic_aux_depths(f.session);
  if (depths.empty()) depths = davud_mix::routing::bounded_aux_depths(f.session);
  EXPECT_EQ(depths, GetParam().depths);
}

// The last argument turns each row's name into part of the test's name, so GoogleTest needs the
// names to be unique within the table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoutingOrderTable,
    testing::Values(
        OrderCase{"SourcesThenAuxes",
                  [](SessionFixture& f) {
                    // All three depths are 0, yet the aux at position 0 runs last: depth alone
                    // does not decide the order, and the audio and MIDI tracks go ahead of an aux
                    // of the same depth.
                    f.add(TrackKind::Aux);
                    f.add(TrackKind::Audio);
                    f.add(TrackKind::Midi);
                  },
                  {1, 2, 0},
                  {0, 0, 0}},
        OrderCase{"ListenerAfterFeederEvenWhenAbove",
                  [](SessionFixture& f) {
                    // The listener is added first and takes position 0. Its input bus is fed by
                    // track 1, which puts it at depth 1 and behind that track despite its place in
                    // the session.
                    const BusId x = f.bus();
                    const auto listener = f.add(TrackKind::Aux);
                    const auto feeder = f.add(TrackKind::Aux);
                    f.input_from(listener, x);
                    f.output_to(feeder, x);
                  },
                  {1, 0},
                  {1, 0}},
        OrderCase{"EqualDepthsKeepSessionOrder",
                  [](SessionFixture& f) {
                    // The folder keeps its place between the two auxes and is not moved ahead of
                    // them as an audio or MIDI track would be.
                    f.add(TrackKind::Aux);
                    f.add(TrackKind::Folder);
                    f.add(TrackKind::Aux);
                  },
                  {0, 1, 2},
                  {0, 0, 0}},
        OrderCase{"CircleEndsAtEightInSessionOrder",
                  [](SessionFixture& f) {
                    // Track 1 reads x and writes y, track 2 reads y and writes x, so neither can
                    // come after its feeder. Both depths stop at 8, and the tie falls back to
                    // session order. The audio track stays outside the circle at depth 0 and runs
                    // first.
                    const BusId x = f.bus();
                    const BusId y = f.bus();
                    f.add(TrackKind::Audio);
                    const auto a = f.add(TrackKind::Aux);
                    const auto b = f.add(TrackKind::Aux);
                    f.input_from(a, x);
                    f.output_to(a, y);
                    f.input_from(b, y);
                    f.output_to(b, x);
                  },
                  {0, 1, 2},
                  {0, 8, 8}},
        OrderCase{"BusInputAudioIsSourceUntilArmed",
                  [](SessionFixture& f) {
                    // The aux does feed the bus that the audio track has as its input, but while
                    // the track is not armed this adds no depth. The track runs first, as other
                    // sources do.
                    const BusId x = f.bus();
                    const auto aux = f.add(TrackKind::Aux);
                    const auto audio = f.add(TrackKind::Audio);
                    f.output_to(aux, x);
                    f.input_from(audio, x);
                  },
                  {1, 0},
                  {0, 0}},
        OrderCase{"ArmedBusInputAudioRunsAfterItsFeeder",
                  [](SessionFixture& f) {
                    const BusId x = f.bus();
                    const auto audio = f.add(TrackKind::Audio);
                    const auto aux = f.add(TrackKind::Aux);
                    f.output_to(aux, x);
                    f.input_from(audio, x);
                    // Arming is the one thing that makes the bus input count: the audio track
                    // rises to depth 1 and runs after the aux, against both its kind and its place
                    // in the session.
                    f.at(audio).mixer.record_arm = true;
                  },
                  {1, 0},
                  {1, 0}},
        OrderCase{"OutputAndSendToOneBusCountOnce",
                  [](SessionFixture& f) {
                    const BusId x = f.bus();
                    const auto listener = f.add(TrackKind::Aux);
                    const auto feeder = f.add(TrackKind::Aux);
                    f.input_from(listener, x);
                    f.output_to(feeder, x);
                    // The feeder now reaches x three times, by its output and by two sends. The
                    // listener's depth must stay 1; a count of connections would give 3.
                    f.send_to(feeder, 0, x);
                    f.send_to(feeder, 3, x);
                  },
                  {1, 0},
                  {1, 0}},
        OrderCase{"ChainOfThreeBuses",
                  [](SessionFixture& f) {
                    // The positions are c 0, b 1, a 2 and d 3. Track c is fed through y by d, at
                    // depth 0, and by b, at depth 1 because a feeds it through x. The longer way
                    // decides, so c gets 2. Tracks a and d share depth 0 and run in session order,
                    // which gives {2, 3, 1, 0}.
                    const BusId x = f.bus();
                    const BusId y = f.bus();
                    const auto c = f.add(TrackKind::Aux);
                    const auto b = f.add(TrackKind::Aux);
                    const auto a = f.add(TrackKind::Aux);
                    const auto d = f.add(TrackKind::Aux);
                    f.output_to(a, x);
                    f.input_from(b, x);
                    f.send_to(b, 1, y);
                    f.output_to(d, y);
                    f.input_from(c, y);
                  },
                  {2, 3, 1, 0},
                  {2, 1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The waves are looked up by track position, and heard is the expected answer of keys_are_heard.
// In these rows it is false just where a wave reaches 3.
struct WaveCase {
  const char* name;
  std::function<void(SessionFixture&)> build;
  Waves waves;
  bool heard;
};

class RoutingWaveTable : public testing::TestWithParam<WaveCase> {};

// In the rows, key(1, 0, 0) means that track 1 listens, in insert slot 0, to track 0. The
// listener's wave is then one above that of its key.
TEST_P(RoutingWaveTable, ListenersRunAfterTheirKeys) {
  SessionFixture f;
  GetParam().build(f);
  EXPECT_EQ(waves(f.session), GetParam().waves);
  EXPECT_EQ(davud_mix::keys_are_heard(f.session), GetParam().heard);
}

// Gives positions 0 to 3 without any keys, so a track that a row leaves alone must stay at wave 0.
void four_audio(SessionFixture& f) {
  for (int i = 0; i < 4; ++i) f.add(TrackKind::Audio);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoutingWaveTable,
    testing::Values(
        WaveCase{"OneKey", [](SessionFixture& f) { four_audio(f); f.key(1, 0, 0); }, {0, 1, 0, 0}, true},
        WaveCase{"ChainOfThree",
                 [](SessionFixture& f) {
                   // Track 1 waits for track 0 and track 2 waits for track 1, which gives waves 1
                   // and 2. The second link uses an expander gate, so the row also shows that the
                   // default processor is not the only one whose key counts.
                   four_audio(f);
                   f.key(1, 0, 0);
                   f.key(2, 0, 1, "expander_gate");
                 },
                 {0, 1, 2, 0}, true},
        WaveCase{"ChainOfFourIsNotHeard",
                 [](SessionFixture& f) {
                   // One link more than the chain of three takes track 3 to wave 3, and with it
                   // the answer turns to not heard.
                   four_audio(f);
                   f.key(1, 0, 0);
                   f.key(2, 0, 1);
                   f.key(3, 0, 2);
                 },
                 {0, 1, 2, 3}, false},
        WaveCase{"ChainListedBackwards",
                 [](SessionFixture& f) {
                   // Track 0 depends on track 1, which depends on track 2. A single pass down the
                   // track list would settle track 0 before track 1 has its wave, and would give
                   // it 1 where 2 is expected.
                   four_audio(f);
                   f.key(0, 0, 1);
                   f.key(1, 0, 2);
                 },
                 {2, 1, 0, 0}, true},
        WaveCase{"CircleEndsAtThree",
                 [](SessionFixture& f) {
                   // Each track waits for the other, so their waves would rise without end. Both
                   // stop at 3, and the keys count as not heard.
                   four_audio(f);
                   f.key(0, 0, 1);
                   f.key(1, 0, 0);
                 },
                 {3, 3, 0, 0}, false},
        WaveCase{"OtherProcessorNeverMakesAWave",
                 [](SessionFixture& f) { four_audio(f); f.key(1, 0, 0, "eq_7band"); },
                 {0, 0, 0, 0}, true},
        WaveCase{"InactiveInsertIsNotKeyed",
                 [](SessionFixture& f) {
                   // The key is still set on the insert, but an inactive insert listens to nothing
                   // and makes no wave.
                   four_audio(f);
                   f.key(1, 0, 0);
                   f.at(1).mixer.inserts[0]->active = false;
                 },
                 {0, 0, 0, 0}, true},
        WaveCase{"BypassDoesNotMatter",
                 [](SessionFixture& f) {
                   // Unlike an inactive insert, a bypassed one keeps its wave, so switching the
                   // bypass does not move the track to another wave.
                   four_audio(f);
                   f.key(1, 0, 0);
                   f.at(1).mixer.inserts[0]->bypass = true;
                 },
                 {0, 1, 0, 0}, true},
        WaveCase{"InactiveKeyTrack",
                 [](SessionFixture& f) {
                   // Here it is the track listened to that is inactive. The insert and its key
                   // stay as they were, yet the listener drops back to wave 0.
                   four_audio(f);
                   f.key(1, 0, 0);
                   f.at(0).inactive = true;
                 },
                 {0, 0, 0, 0}, true},
        WaveCase{"KeyOfOtherKinds",
                 [](SessionFixture& f) {
                   // Because the audio track lands before the master, the positions are aux 0, VCA
                   // 1, audio 2 and master 3. The three keys thus make the audio track listen to
                   // each of the other kinds, and none of them raises its wave.
                   f.add(TrackKind::Aux);
                   f.add(TrackKind::Vca);
                   f.add(TrackKind::Master);
                   f.add(TrackKind::Audio);  // lands before the master
                   f.key(2, 0, 0);
                   f.key(2, 1, 1);
                   f.key(2, 2, 3);
                 },
                 {0, 0, 0, 0}, true},
        WaveCase{"OwnKeyAndMissingKey",
                 [](SessionFixture& f) {
                   // Track 1 listens to itself, which must not count as a circle. On track 2,
                   // key() first creates the insert, then its key is overwritten with an id that
                   // stands for no track in the session.
                   four_audio(f);
                   f.key(1, 0, 1);
                   f.key(2, 0, 0);
                   f.at(2).mixer.inserts[0]->key = TrackId{9999};
                 },
                 {0, 0, 0, 0}, true},
        WaveCase{"InstrumentAndMidiKeysCount",
                 [](SessionFixture& f) {
                   // Two keys, both at wave 0, give the listener wave 1 and not 2: the wave is one
                   // above the highest key, not the number of keys.
                   f.add(TrackKind::Instrument);
                   f.add(TrackKind::Midi);
                   f.add(TrackKind::Audio);
                   f.key(2, 0, 0);
                   f.key(2, 1, 1);
                 },
                 {0, 0, 1}, true},
        WaveCase{"BusFedListenerStaysAtZero",
                 [](SessionFixture& f) {
                   // The listener is an aux, and it stays at wave 0 although its key is an audio
                   // track. The key still counts as heard.
                   f.add(TrackKind::Audio);
                   f.add(TrackKind::Aux);
                   f.key(1, 0, 0);
                 },
                 {0, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The keys on track 2 are set in slot 4 before slot 1, but the list follows track order and then
// slot order: slot 1 gives track 1, slot 4 gives track 0, then slot 0 of track 3 gives track 1
// again. The repeat is kept.
TEST(RoutingKeys, KeySourcesListEveryKeyedInsertInOrder) {
  SessionFixture f;
  four_audio(f);
  f.key(2, 4, 0);
  f.key(2, 1, 1);
  f.key(3, 0, 1);
  f.key(3, 2, 3);                 // own track: not keyed
  f.key(3, 5, 0, "reverb_room");  // not a keyed processor
  EXPECT_EQ(davud_mix::routing::key_sources(f.session), (std::vector<TrackId>{f.id(1), f.id(0), f.id(1)}));
  // The per-track list has no processor filter but skips the own id.
  f.at(3).instrument = davud_model::mixer::Insert::create("sampler");
  // The instrument's key comes after those of the inserts. On track 3, slot 0 gives track 1, slot
  // 2 is passed over as the track's own, slot 5 gives track 0 even on a reverb, and the sampler
  // adds track 2.
  f.at(3).instrument->key = f.id(2);
  EXPECT_EQ(davud_mix::routing::track_key_sources(f.session.tracks[3]),
            (std::vector<TrackId>{f.id(1), f.id(0), f.id(2)}));
}

TEST(RoutingSolo, AuxReceivesSoloOnlyFromDirectFeedersOfItsInput) {
  SessionFixture f;
  const BusId x = f.bus();
  const BusId y = f.bus();
  const auto aux = f.add(TrackKind::Aux);
  const auto soloed = f.add(TrackKind::Audio);
  // The answer straight from the session, and through the block's solo
  // state with room for every bus and with none (which falls back).
  const auto receives = [&](const char* step) {
    // This answer, taken without any prepared state, is the measure for both state-based answers
    // below. It is also what the lambda returns, so the expectations for the steps check its
    // value.
    const bool direct = davud_mix::routing::receives_solo(f.session, f.session.tracks[aux]);
    for (const std::size_t room : {std::size_t{8}, std::size_t{0}}) {
      davud_mix::routing::SoloState state;
      state.fed.reserve(room);
      // The capacity is read back because reserve may provide more than was asked for. If it is
      // unchanged after find_solo, the vector has not reallocated, even where it had no room for a
      // bus to be listed.
      const std::size_t capacity = state.fed.capacity();
      davud_mix::routing::find_solo(f.session, state);
      EXPECT_EQ(state.fed.capacity(), capacity) << step << ": the state grew";
      EXPECT_EQ(davud_mix::routing::receives_solo(f.session, f.session.tracks[aux], state), direct)
          << step << " with room for " << room;
    }
    return direct;
  };
  // The aux listens to x while the soloed track first sends only to y. Solo somewhere in the
  // session is therefore not enough; it must be on a track that feeds this aux's input bus.
  f.input_from(aux, x);
  f.at(soloed).mixer.solo = true;
  f.send_to(soloed, 2, y);
  EXPECT_FALSE(receives("soloed track sends elsewhere"));
  f.send_to(soloed, 5, x);
  EXPECT_TRUE(receives("soloed track sends to the input"));
  f.at(soloed).mixer.solo = false;
  EXPECT_FALSE(receives("solo off"));
  f.at(soloed).mixer.solo = true;
  // The other track is still soloed and still sends to x, so the missing input alone turns the
  // answer to false.
  f.at(aux).mixer.input = Route{Route::None{}};
  EXPECT_FALSE(receives("no input bus"));
}

// Bus y is fed by both soloed tracks, by the output of one and a send of the other, and still
// appears once in fed.
TEST(RoutingSolo, BlockStateListsTheBusesSoloedTracksFeedOnce) {
  SessionFixture f;
  const BusId x = f.bus();
  const BusId y = f.bus();
  const auto a = f.add(TrackKind::Audio);
  const auto b = f.add(TrackKind::Audio);
  f.output_to(a, y);
  f.send_to(a, 1, x);
  f.send_to(b, 3, y);
  davud_mix::routing::SoloState state;
  state.fed.reserve(4);
  davud_mix::routing::find_solo(f.session, state);
  EXPECT_FALSE(state.active);
  EXPECT_TRUE(state.fed.empty());
  f.at(a).mixer.solo = true;
  f.at(b).mixer.solo = true;
  // The same state is filled again without being cleared by the caller, so find_solo must bring it
  // up to date itself.
  davud_mix::routing::find_solo(f.session, state);
  EXPECT_TRUE(state.active);
  EXPECT_TRUE(state.complete);
  // The list is expected in ascending id order, not in the order the tracks feed the buses.
  // Sorting here spares the test from assuming which of the two ids is lower.
  std::vector<BusId> sorted{x, y};
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(state.fed, sorted);
  // A soloed inactive track is not solo in force, as before.
  f.at(a).inactive = true;
  // Track b's solo has to go as well, or it would keep the state active and hide the effect of a
  // being inactive.
  f.at(b).mixer.solo = false;
  davud_mix::routing::find_solo(f.session, state);
  EXPECT_FALSE(state.active);
}

// The sends are set in slot 4 before slot 1, yet slot 1 is listed first. Bus y comes once from the
// output and once from slot 1: unlike the solo state, this list keeps repeats. The slot without a
// bus adds nothing.
TEST(RoutingBusses, OutputThenSendsInSlotOrder) {
  SessionFixture f;
  const BusId x = f.bus();
  const BusId y = f.bus();
  const auto t = f.add(TrackKind::Audio);
  f.output_to(t, y);
  f.send_to(t, 4, x);
  f.send_to(t, 1, y);
  f.at(t).mixer.sends[6] = davud_model::mixer::SendSlot{};  // no bus target
  EXPECT_EQ(davud_mix::routing::aux_output_busses(f.session.tracks[t]), (std::vector<BusId>{y, y, x}));
}

// The change function is applied to the session from base(), and changes says whether the
// fingerprint must then differ from the one taken before.
struct FingerprintCase {
  const char* name;
  std::function<void(SessionFixture&)> change;
  bool changes;
};

// The rows rely on the positions set up here: track 0 is audio with a send in slot 0 and a keyed
// insert in slot 2, track 1 is the aux that the send feeds, and track 2 is an instrument. Adding a
// track earlier would shift what the rows change.
class FingerprintTable : public testing::TestWithParam<FingerprintCase> {
 protected:
  static SessionFixture base() {
    SessionFixture f;
    const BusId x = f.bus();
    f.add(TrackKind::Audio);
    const auto aux = f.add(TrackKind::Aux);
    f.input_from(aux, x);
    f.send_to(0, 0, x);
    f.key(0, 2, 1);
    f.add(TrackKind::Instrument);
    // Source 77 is named here but not put in the pool. That lets a row load it later and see the
    // fingerprint change, while loading 78, which no track here uses, must leave it alone.
    f.at(2).instrument->sample = davud_model::SourceId{77};
    return f;
  }
};

// Each call makes a new object around an empty buffer, so two results have the same contents but
// are distinct objects.
std::shared_ptr<const davud_model::source::SourceAudio> some_audio() {
  return std::make_shared<const davud_model::source::SourceAudio>(davud_audio_io::AudioBuffer{});
}

// The fingerprint is taken twice before the change. If it varied from call to call, the rows that
// expect a difference would pass without their change having any effect.
TEST_P(FingerprintTable, OnlyStructureChangesTheFingerprint) {
  SessionFixture f = base();
  const std::uint64_t before = davud_mix::routing::structure_fingerprint(f.session);
  EXPECT_EQ(before, davud_mix::routing::structure_fingerprint(f.session));
  GetParam().change(f);
  EXPECT_EQ(davud_mix::routing::structure_fingerprint(f.session) != before, GetParam().changes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FingerprintTable,
    testing::Values(
        FingerprintCase{"Volume", [](SessionFixture& f) { f.at(0).mixer.volume_db = -6.0F; }, false},
        FingerprintCase{"Pan", [](SessionFixture& f) { f.at(0).mixer.pan = {0.3F, 0.4F}; }, false},
        FingerprintCase{"SendLevel", [](SessionFixture& f) { f.at(0).mixer.sends[0]->level_db = -3.0F; }, false},
        FingerprintCase{"MuteSoloArm",
                        [](SessionFixture& f) {
                          f.at(0).mixer.mute = true;
                          f.at(0).mixer.solo = true;
                          f.at(0).mixer.record_arm = true;
                        },
                        false},
        FingerprintCase{"InsertParamsAndBypass",
                        [](SessionFixture& f) {
                          f.at(0).mixer.inserts[2]->params["threshold"] = -20.0F;
                          f.at(0).mixer.inserts[2]->bypass = true;
                        },
                        false},
        FingerprintCase{"Name", [](SessionFixture& f) { f.at(0).name = "Renamed"; }, false},
        FingerprintCase{"SendTarget",
                        [](SessionFixture& f) { f.at(0).mixer.sends[0]->target = Route{Route::Main{}}; }, true},
        FingerprintCase{"SendAdded", [](SessionFixture& f) { f.send_to(0, 7, f.session.busses[0].id); }, true},
        FingerprintCase{"InsertProcessor",
                        [](SessionFixture& f) { f.at(0).mixer.inserts[2]->plugin = "expander_gate"; }, true},
        FingerprintCase{"InsertKey", [](SessionFixture& f) { f.at(0).mixer.inserts[2]->key = f.id(2); }, true},
        FingerprintCase{"TrackFormat", [](SessionFixture& f) { f.at(1).format = ChannelFormat::mono(); }, true},
        FingerprintCase{"Inactive", [](SessionFixture& f) { f.at(1).inactive = true; }, true},
        FingerprintCase{"HardwareOutputName",
                        [](SessionFixture& f) { f.at(0).mixer.output = Route{Route::Hardware{"Out 3-4"}}; }, true},
        FingerprintCase{"BusFormat",
                        [](SessionFixture& f) {
                          f.session.busses[0].format = ChannelFormat{ChannelFormat::Kind::Surround51, 0};
                        },
                        true},
        FingerprintCase{"AmbisonicOrder",
                        [](SessionFixture& f) {
                          // The comparison in the test body shows only that the bus differs from
                          // its format in base(). The one in here sets two ambisonic formats
                          // against each other, so the order itself must enter the fingerprint.
                          f.session.busses[0].format = ChannelFormat::ambisonics(1);
                          const auto first = davud_mix::routing::structure_fingerprint(f.session);
                          f.session.busses[0].format = ChannelFormat::ambisonics(2);
                          EXPECT_NE(first, davud_mix::routing::structure_fingerprint(f.session));
                        },
                        true},
        FingerprintCase{"MainOutputFormat",
                        [](SessionFixture& f) {
                          f.session.outputs[0].format = ChannelFormat{ChannelFormat::Kind::Surround51, 0};
                        },
                        true},
        FingerprintCase{"SamplerAudioLoaded",
                        [](SessionFixture& f) { f.session.pool.insert(davud_model::SourceId{77}, some_audio()); },
                        true},
        FingerprintCase{"SamplerAudioReloaded",
                        [](SessionFixture& f) {
                          f.session.pool.insert(davud_model::SourceId{77}, some_audio());
                          const auto first = davud_mix::routing::structure_fingerprint(f.session);
                          // The second audio is made before the insert that replaces the first
                          // under the same id. Both have empty buffers, so the fingerprint cannot
                          // tell them apart by their samples.
                          auto again = some_audio();
                          f.session.pool.insert(davud_model::SourceId{77}, again);
                          EXPECT_NE(first, davud_mix::routing::structure_fingerprint(f.session));
                        },
                        true},
        FingerprintCase{"OtherSourceLoaded",
                        [](SessionFixture& f) { f.session.pool.insert(davud_model::SourceId{78}, some_audio()); },
                        false},
        FingerprintCase{"TrackOrder",
                        [](SessionFixture& f) {
                          // The track is copied out before it is erased, then put back at the end.
                          // The same three tracks remain and only their order has changed.
                          auto t = f.session.tracks[0];
                          f.session.tracks.erase(0);
                          f.session.tracks.push_back(t);
                        },
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoutingFingerprint, ComputingItAllocatesNothing) {
  SessionFixture f;
  for (int i = 0; i < 8; ++i) f.add(TrackKind::Audio);
  // The name is too long for the buffer that common standard libraries keep inside a string, so
  // copying it while hashing would allocate and be counted.
  f.at(3).mixer.output = Route{Route::Hardware{"a hardware output with a long name"}};
  f.key(2, 0, 1);
  // The counter starts after the session is built, which leaves the fixture's own allocations out
  // of the count.
  davud_testing::AllocationCounter counter;
  const auto value = davud_mix::routing::structure_fingerprint(f.session);
  EXPECT_EQ(counter.allocations(), 0U);
  EXPECT_NE(value, 0U);
}

// The structure fingerprint feeds whole words and strings; they must hash
// as the same bytes fed one at a time, from every position in a word.
TEST(StructureHash, WordsAndStringsHashAsTheirBytes) {
  // The eight bytes all differ, so taking them in a wrong order would change the hash.
  const std::uint64_t word = 0x0123456789ABCDEFULL;
  // The lengths are 0, 2, 10, 8 and 28 bytes: nothing, part of a word, a word and a bit, exactly
  // one word, and several words with a rest.
  const std::string_view texts[] = {"", "eq", "compressor", "eq_7band", "a longer name than two words"};
  // Leads of 0 to 7 bytes cover the possible offsets in an eight-byte word; a lead of 8 would be
  // back at offset 0.
  for (std::size_t lead = 0; lead < 8; ++lead) {
    for (const std::string_view text : texts) {
      // Both hashers need the same two key values, or equal bytes would give different results.
      davud_mix::detail::SipHasher13 whole(7, 11);
      davud_mix::detail::SipHasher13 bytes(7, 11);
      for (std::size_t k = 0; k < lead; ++k) {
        whole.write_byte(static_cast<std::uint8_t>(k + 1));
        bytes.write_byte(static_cast<std::uint8_t>(k + 1));
      }
      whole.write_u64(word);
      // The lowest byte goes first: k = 0 feeds 0xEF and k = 7 feeds 0x01.
      for (int k = 0; k < 8; ++k) bytes.write_byte(static_cast<std::uint8_t>(word >> (8 * k)));
      // The other hasher gets only the characters, so write_bytes may add neither a length nor an
      // end mark of its own.
      whole.write_bytes(text);
      for (const char c : text) bytes.write_byte(static_cast<std::uint8_t>(c));
      // A further word shows that the text left the hasher at the right offset. With a lead of 3,
      // "compressor" starts at offset 3 and ends at 13, which is 5 in the next word, so this word
      // is split into 3 and 5 bytes.
      whole.write_u64(~word);
      for (int k = 0; k < 8; ++k) bytes.write_byte(static_cast<std::uint8_t>(~word >> (8 * k)));
      EXPECT_EQ(whole.finish(), bytes.finish()) << lead << " '" << text << "'";
    }
  }
}

}  // namespace routing_test_detail
