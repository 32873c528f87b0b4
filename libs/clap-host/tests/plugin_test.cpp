/*
 * Tests ClapPlugin, which puts a CLAP plug-in behind the program's processor interface. Parameter
 * sets, notes and MIDI go into one queue sorted by time, and process() cuts the host's block into
 * sub-blocks, hands each one its events and maps the channels. Each test loads a private copy of
 * the test plug-in, drives the processor and compares its output and queue with the Record kept by
 * the plug-in. Before a successful prepare, audio passes through unchanged. Saved state, parameter
 * flushes and the allocation-free audio path are covered as well.
 */
#include "davud/clap_host/plugin.h"

#include <cmath>
#include <cstring>
#include <numeric>

#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "davud/clap_host/ffi/bundle.h"
#include "davud/clap_host/registry.h"
#include "test_plugin.h"

namespace plugin_test_detail {

using namespace davud_clap_host;
using davud_clap_host::plugin::ClapPlugin;
using davud_clap_host::plugin::NoteDialect;
namespace ev = davud_clap_host::ffi::events;
using davud_test_clap::Record;

// One test plug-in behind the processor interface.
struct Hosted {
  // Declared first so that it is destroyed last: the processor still calls into this copy while it
  // shuts down.
  clap_test::Loaded loaded;
  davud_dsp::PluginInfo info;
  std::unique_ptr<ClapPlugin> plugin;
  Record& record() { return *loaded.record; }
};

// The copy has to load, because its bundle is used unchecked. The parameter info is built while
// the instance is still here, before it moves into the processor.
std::unique_ptr<Hosted> host(const std::string& switches = "", const char* id = davud_test_clap::kPluginId) {
  auto h = std::make_unique<Hosted>();
  h->loaded = clap_test::load_copy(switches);
  auto made = ffi::bundle::Bundle::instantiate(h->loaded.bundle, id);
  EXPECT_TRUE(made.has_value());
  ClapDescriptor d;
  d.id = std::string("clap:") + id;
  d.name = "Test";
  h->info = registry::build_info(d, *made);
  h->plugin = std::make_unique<ClapPlugin>(std::move(*made), h->info);
  return h;
}

// Planar buffers with spans for the processor interface.
struct Buffers {
  std::vector<std::vector<float>> data;
  std::vector<std::span<float>> spans;
  Buffers(std::size_t channels, std::size_t frames, float value = 1.0f)
      : data(channels, std::vector<float>(frames, value)) {
    // Each span points into a channel vector of this object, so a copied Buffers would still refer
    // to the samples of the first one.
    for (auto& c : data) spans.emplace_back(c);
  }
  davud_dsp::Channels channels() const { return spans; }
};

// Returns a copy, so later process calls can't change events a test is still comparing.
std::vector<davud_test_clap::SeenEvent> seen(Record& r) { return {r.events, r.events + r.seen}; }

TEST(ClapPlugin, BypassBeforePrepareAndAfterFailedActivation) {
  auto h = host("activate_false");
  Buffers b(2, 64, 0.5f);
  // A gain of 2 would turn 0.5 into 1.0, so samples still at 0.5 prove that the plug-in was
  // bypassed.
  h->plugin->set_param("0", 2.0f);
  h->plugin->process(b.channels(), 64);
  EXPECT_EQ(b.data[0][10], 0.5f);
  h->plugin->prepare(48000.0f, 64, 2);
  h->plugin->process(b.channels(), 64);
  EXPECT_EQ(b.data[1][63], 0.5f);
  EXPECT_EQ(h->plugin->latency(), 0u);
  EXPECT_EQ(h->record().calls, 0u);
}

TEST(ClapPlugin, PrepareFailsOnBadPorts) {
  auto h = host("channels65");
  h->plugin->prepare(48000.0f, 64, 2);
  // A maximum block of 0 marks a processor that is not ready. The ports are checked before
  // activation, so the plug-in was never activated.
  EXPECT_EQ(h->plugin->max_block(), 0u);
  EXPECT_EQ(h->record().activations, 0u);
  Buffers b(2, 64, 0.5f);
  h->plugin->process(b.channels(), 64);
  EXPECT_EQ(b.data[0][0], 0.5f);
}

TEST(ClapPlugin, GainLatencyAndSubBlocks) {
  auto h = host();
  h->plugin->prepare(0.0f, 1024, 2);  // a rate that is not usable becomes 48000
  EXPECT_EQ(h->record().sample_rate, 48000.0);
  EXPECT_EQ(h->plugin->latency(), davud_test_clap::kLatency);
  // The callback requested during activation is left waiting; it is not served within the same
  // prepare.
  EXPECT_EQ(h->record().main_thread_calls, 0u);
  h->plugin->prepare(44100.0f, 1024, 2);  // serves the callback the first activation asked for
  EXPECT_EQ(h->record().main_thread_calls, 1u);

  h->plugin->set_param("0", 0.5f);
  // With 1024 frames per sub-block, frame 3000 falls into the third one, call index 2, which
  // starts at 2048. The plug-in gets it at 3000 - 2048 = 952.
  h->plugin->note_on(3000, 60, 100);
  Buffers b(2, 5000, 1.0f);
  h->plugin->process(b.channels(), 5000);
  ASSERT_EQ(h->record().calls, 5u);
  // Four full sub-blocks cover 4096 of the 5000 frames and the last takes the other 904. The
  // steady time of the last call is therefore 4096.
  const std::uint32_t lengths[] = {1024, 1024, 1024, 1024, 904};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(h->record().frames[i], lengths[i]);
  EXPECT_EQ(h->record().steady[4], 4096);
  const auto events = seen(h->record());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(events[0].call, 0u);
  EXPECT_EQ(events[1].type, CLAP_EVENT_NOTE_ON);
  EXPECT_EQ(events[1].call, 2u);
  EXPECT_EQ(events[1].time, 952u);
  // The first and last samples both have the new gain: the set takes effect at frame 0 and lasts
  // through all sub-blocks.
  EXPECT_EQ(b.data[0][0], 0.5f);
  EXPECT_EQ(b.data[1][4999], 0.5f);
}

// A throw the shield caught is told to the mix, which takes the plug-in out;
// a processing error the plug-in reported is not a throw.
TEST(ClapPlugin, AThrowInProcessIsToldAndEndsTheCall) {
  // A reported error doesn't stop the loop, so all five sub-blocks still run; a throw gives up the
  // remaining ones.
  const struct {
    const char* switches;
    bool threw;
  } cases[] = {{"", false}, {"process_error", false}, {"process_throw", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches);
    auto h = host(c.switches);
    h->plugin->prepare(48000.0f, 1024, 2);
    Buffers b(2, 5000, 0.5f);
    h->plugin->process(b.channels(), 5000);
    EXPECT_EQ(h->plugin->process_threw(), c.threw);
    // One call that threw, not one per sub-block.
    EXPECT_EQ(h->record().calls, c.threw ? 0u : 5u);
  }
  auto h = host("process_throw");
  // The flag is only raised by a process call, so a new processor starts without it.
  EXPECT_FALSE(h->plugin->process_threw());
}

TEST(ClapPlugin, LateEventsMoveToTheLastFrame) {
  auto h = host();
  h->plugin->prepare(48000.0f, 1024, 2);
  // Frame 9000 lies beyond the block of 512. The event is moved to frame 511 instead of being kept
  // for the next call, which the empty queue confirms.
  h->plugin->note_on(9000, 64, 90);
  Buffers b(2, 512);
  h->plugin->process(b.channels(), 512);
  ASSERT_EQ(h->record().seen, 1u);
  EXPECT_EQ(h->record().events[0].time, 511u);
  EXPECT_TRUE(h->plugin->pending().empty());
}

TEST(ClapPlugin, ChannelMapping) {
  // A stereo plug-in meets hosts of one, two and four channels. The host count and the prepared
  // count are separate because a block may carry more channels than were prepared.
  struct Case {
    std::size_t host_channels;
    std::size_t prepared;
    std::vector<float> in;
    std::vector<float> out;  // the first sample of each host channel afterwards
  };
  // Gain 1: the plug-in copies each input channel to its output channel.
  const Case cases[] = {
      {1, 1, {0.8f}, {0.8f}},                                // mono host: both inputs get it, mean of both outputs
      {2, 2, {0.1f, 0.2f}, {0.1f, 0.2f}},
      {4, 4, {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.2f, 0.2f}},  // extra host channels get output channel 1
      {4, 2, {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f}},  // only the prepared channels are processed
  };
  for (const auto& c : cases) {
    auto h = host();
    h->plugin->prepare(48000.0f, 256, c.prepared);
    Buffers b(c.host_channels, 64);
    // Each channel gets its own value, so the result shows which input it came from.
    for (std::size_t i = 0; i < c.host_channels; ++i) std::fill(b.data[i].begin(), b.data[i].end(), c.in[i]);
    h->plugin->process(b.channels(), 64);
    for (std::size_t i = 0; i < c.host_channels; ++i) {
      EXPECT_FLOAT_EQ(b.data[i][0], c.out[i]) << c.host_channels << " channels, channel " << i;
    }
  }
}

TEST(ClapPlugin, MonoHostGetsTheMeanOfAStereoOutput) {
  auto h = host();
  h->plugin->prepare(48000.0f, 256, 1);
  h->plugin->set_param("0", 2.0f);
  Buffers b(1, 32, 0.25f);
  h->plugin->process(b.channels(), 32);
  // Both plug-in inputs get 0.25 and both outputs are 0.5; their mean is 0.5, while a sum would
  // give 1.0.
  EXPECT_FLOAT_EQ(b.data[0][5], 0.5f);
}

TEST(ClapPlugin, ParameterSets) {
  auto h = host();
  const auto params = [&] {
    std::vector<std::string> ids;
    for (const auto& p : h->info.params) ids.push_back(p.id);
    return ids;
  }();
  EXPECT_EQ(params, (std::vector<std::string>{"0", "1", "2", "3", "7", "9"}));  // the hidden one is left out
  EXPECT_EQ(h->plugin->param("2"), 1.0f);  // read from the plug-in at creation

  EXPECT_TRUE(h->plugin->set_param("0", 0.7f));
  EXPECT_TRUE(h->plugin->set_param("0", 0.9f));
  EXPECT_TRUE(h->plugin->set_param("2", 2.6f));
  EXPECT_TRUE(h->plugin->set_param("7", NAN));
  EXPECT_TRUE(h->plugin->set_param("9", 50.0f));
  // Ids that are not in the parameter list are refused and leave the queue alone.
  EXPECT_FALSE(h->plugin->set_param("4", 1.0f));
  EXPECT_FALSE(h->plugin->set_param("nope", 1.0f));
  EXPECT_EQ(h->plugin->param("0"), 0.9f);
  EXPECT_EQ(h->plugin->param("2"), 2.0f);  // a choice rounds and stays in range
  EXPECT_EQ(h->plugin->param("7"), 0.0f);  // NaN gives the default
  EXPECT_EQ(h->plugin->param("9"), 10.0f);
  EXPECT_EQ(h->plugin->param("nope"), std::nullopt);

  const auto pending = h->plugin->pending();
  // Five accepted sets leave four events: the second set of "0" replaced the value of the first
  // instead of adding another event.
  ASSERT_EQ(pending.size(), 4u);
  EXPECT_EQ(pending[0], (ev::Event{0, ev::ParamValue{0, 0.9f}}));
  EXPECT_EQ(pending[1], (ev::Event{0, ev::ParamValue{2, 2.0}}));
}

TEST(ClapPlugin, ParamIdText) {
  // The whole text has to be a decimal number that fits 32 bits. One leading plus and leading
  // zeros are allowed; spaces, a minus or trailing letters are not. 4294967295 is the largest
  // value, and one more overflows to kNoParamId.
  const struct {
    const char* text;
    std::uint32_t id;
  } cases[] = {{"0", 0}, {"+7", 7}, {"4294967295", 4294967295u}, {"4294967296", plugin::kNoParamId},
               {"-1", plugin::kNoParamId}, {"7x", plugin::kNoParamId}, {"", plugin::kNoParamId},
               {"+", plugin::kNoParamId}, {" 7", plugin::kNoParamId}, {"007", 7}};
  for (const auto& c : cases) EXPECT_EQ(plugin::param_id_of(c.text), c.id) << c.text;
}

TEST(ClapPlugin, EventOrderWithinTheQueue) {
  auto h = host();
  h->plugin->prepare(48000.0f, 1024, 2);
  // Events are sorted by time, and equal times keep the order of the calls. The calls at 10, 0, 10
  // and 0 are thus queued as 0, 0, 10, 10, and the note-off for key 60 stays behind its note-on.
  // Reversed, the note would hang.
  h->plugin->note_on(10, 60, 100);
  h->plugin->note_on(0, 61, 100);
  h->plugin->note_off(10, 60);
  h->plugin->set_param("0", 1.0f);  // at time 0, after the other time-0 events
  const auto pending = h->plugin->pending();
  ASSERT_EQ(pending.size(), 4u);
  // MIDI velocity is scaled to the range from 0 to 1 by dividing by 127.
  EXPECT_EQ(pending[0], (ev::Event{0, ev::NoteOn{61, 0, 100 / 127.0}}));
  EXPECT_TRUE(std::holds_alternative<ev::ParamValue>(pending[1].kind));
  EXPECT_EQ(pending[2], (ev::Event{10, ev::NoteOn{60, 0, 100 / 127.0}}));
  EXPECT_EQ(pending[3], (ev::Event{10, ev::NoteOff{60, 0}}));
}

TEST(ClapPlugin, NotesAndMidiByDialect) {
  struct Case {
    const char* switches;
    NoteDialect dialect;
  };
  // A plug-in that takes both dialects is sent CLAP notes; MIDI notes are used only when it takes
  // nothing else.
  for (const Case& c : {Case{"", NoteDialect::Clap}, Case{"midi_only", NoteDialect::Midi},
                        Case{"clap_only", NoteDialect::Clap}, Case{"no_notes", NoteDialect::None}}) {
    auto h = host(c.switches);
    h->plugin->prepare(48000.0f, 256, 2);
    EXPECT_EQ(h->plugin->note_dialect(), c.dialect) << c.switches;
  }

  auto both = host();
  both->plugin->prepare(48000.0f, 256, 2);
  both->plugin->note_on_channel(5, 19, 60, 200);  // channel 19 & 15 = 3, velocity limited to 127
  both->plugin->note_on(6, 128, 100);             // no key 128
  both->plugin->midi(7, 0xB0, 7, 100);            // MIDI accepted: sent as it is
  EXPECT_EQ(both->plugin->pending()[0], (ev::Event{5, ev::NoteOn{60, 3, 1.0}}));
  ASSERT_EQ(both->plugin->pending().size(), 2u);
  EXPECT_EQ(both->plugin->pending()[1], (ev::Event{7, ev::Midi{{0xB0, 7, 100}}}));

  auto midi = host("midi_only");
  midi->plugin->prepare(48000.0f, 256, 2);
  // For a MIDI-only plug-in the note becomes raw bytes: status 0x90 or 0x82 with its channel bits,
  // here 0x90 + 2 = 0x92 for the note-on and 0x82 for the note-off, which has velocity 0.
  midi->plugin->note_on_channel(1, 2, 64, 90);
  midi->plugin->note_off_channel(2, 2, 64);
  ASSERT_EQ(midi->plugin->pending().size(), 2u);
  EXPECT_EQ(midi->plugin->pending()[0], (ev::Event{1, ev::Midi{{0x92, 64, 90}}}));
  EXPECT_EQ(midi->plugin->pending()[1], (ev::Event{2, ev::Midi{{0x82, 64, 0}}}));

  auto none = host("no_notes");
  none->plugin->prepare(48000.0f, 256, 2);
  // With no note port, neither notes nor MIDI have anywhere to go, so nothing is queued.
  none->plugin->note_on(0, 60, 100);
  none->plugin->midi(0, 0x90, 60, 100);
  EXPECT_TRUE(none->plugin->pending().empty());
}

TEST(ClapPlugin, MidiBecomesNoteExpressionsForClapOnlyPlugins) {
  auto h = host("clap_only");
  h->plugin->prepare(48000.0f, 256, 2);
  h->plugin->midi(0, 0xB0, 7, 100);    // ignored controller
  h->plugin->midi(0, 0xB2, 74, 127);   // brightness
  h->plugin->midi(0, 0xD1, 0xFF, 0);   // pressure, data taken modulo 128
  // The two data bytes form a 14-bit number, 127 * 128 + 127 = 16383. Less the centre of 8192 that
  // is 8191, and 8191 / 8192 * 2 gives about 1.99976 semitones.
  h->plugin->midi(0, 0xE0, 127, 127);  // bend, range 2 on channel 0
  h->plugin->midi(0, 0xE1, 127, 127);  // range 48 elsewhere
  h->plugin->midi(0, 0x90, 60, 100);   // notes by MIDI are not taken
  const auto pending = h->plugin->pending();
  // Six messages leave four events; the unhandled controller and the note message are dropped.
  ASSERT_EQ(pending.size(), 4u);
  // std::get throws if the event is of another kind, so a wrong entry fails the test rather than
  // being misread.
  const auto expr = [&](std::size_t i) { return std::get<ev::NoteExpression>(pending[i].kind); };
  EXPECT_EQ(expr(0).kind, ev::Expression::Brightness);
  EXPECT_EQ(expr(0).channel, 2);
  EXPECT_DOUBLE_EQ(expr(0).value, 1.0);
  EXPECT_EQ(expr(1).kind, ev::Expression::Pressure);
  EXPECT_DOUBLE_EQ(expr(1).value, 1.0);
  EXPECT_EQ(expr(2).kind, ev::Expression::Tuning);
  EXPECT_NEAR(expr(2).value, 1.99976, 1e-5);
  EXPECT_NEAR(expr(3).value, 8191.0 / 8192.0 * 48.0, 1e-9);

  // Delivered with the CLAP expression ids.
  Buffers b(2, 16);
  h->plugin->process(b.channels(), 16);
  ASSERT_EQ(h->record().seen, 4u);
  EXPECT_EQ(h->record().events[0].expression, CLAP_NOTE_EXPRESSION_BRIGHTNESS);
  EXPECT_EQ(h->record().events[2].expression, CLAP_NOTE_EXPRESSION_TUNING);
}

TEST(ClapPlugin, AllNotesOffAndReset) {
  auto h = host();
  h->plugin->prepare(48000.0f, 256, 2);
  h->plugin->note_on_channel(0, 0, 60, 100);
  // The same key on another channel is a separate held note, so each needs its own note-off.
  h->plugin->note_on_channel(0, 3, 60, 100);
  Buffers b(2, 16);
  // Processing empties the queue, so what follows all_notes_off is only its note-offs. Held notes
  // are remembered beyond the queue.
  h->plugin->process(b.channels(), 16);
  h->plugin->all_notes_off();
  const auto pending = h->plugin->pending();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0], (ev::Event{0, ev::NoteOff{60, 0}}));
  EXPECT_EQ(pending[1], (ev::Event{0, ev::NoteOff{60, 3}}));
  h->plugin->process(b.channels(), 16);
  // The first call also cleared the held notes, so a second one has nothing to release.
  h->plugin->all_notes_off();
  EXPECT_TRUE(h->plugin->pending().empty());

  h->plugin->set_param("0", 0.5f);
  h->plugin->note_on(3, 61, 90);
  h->plugin->midi(4, 0xB0, 7, 1);
  // Reset drops the queued note and the MIDI event but keeps the parameter set; otherwise the
  // plug-in would stay at a value older than the one the host shows.
  h->plugin->reset();
  ASSERT_EQ(h->plugin->pending().size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ev::ParamValue>(h->plugin->pending()[0].kind));
  h->plugin->all_notes_off();  // the held bits were cleared by reset
  EXPECT_EQ(h->plugin->pending().size(), 1u);
  EXPECT_EQ(h->record().resets, 1u);
}

TEST(ClapPlugin, FullQueueDropsEvents) {
  auto h = host();
  h->plugin->prepare(48000.0f, 256, 2);
  // 1100 notes are more than the queue takes. The ones beyond kEventRoom are dropped, since
  // growing the queue would allocate.
  for (int i = 0; i < 1100; ++i) h->plugin->note_on(static_cast<std::size_t>(i), 60, 100);
  EXPECT_EQ(h->plugin->pending().size(), ev::kEventRoom);
  EXPECT_TRUE(h->plugin->set_param("0", 0.3f));  // dropped from the queue, stored all the same
  EXPECT_EQ(h->plugin->param("0"), 0.3f);
  EXPECT_EQ(h->plugin->pending().size(), ev::kEventRoom);
}

TEST(ClapPlugin, StateRoundTrip) {
  auto a = host();
  a->plugin->prepare(48000.0f, 256, 2);
  a->plugin->set_param("0", 1.25f);
  a->plugin->set_param("2", 2.0f);
  Buffers b(2, 16);
  // The queued values have to reach the plug-in before its state is saved; one processed block
  // delivers them.
  a->plugin->process(b.channels(), 16);
  const auto saved = a->plugin->save_state();
  ASSERT_TRUE(saved.has_value());
  ASSERT_GE(saved->size(), 4u);
  EXPECT_EQ(std::string(saved->begin(), saved->begin() + 4), "TCLP");  // the plug-in's own bytes, no header

  auto c = host();
  c->plugin->prepare(48000.0f, 256, 2);
  // Left in the queue on purpose: if loading kept this set, the next block would put 0.1 over the
  // restored 1.25.
  c->plugin->set_param("0", 0.1f);
  ASSERT_TRUE(c->plugin->load_state(*saved));
  EXPECT_TRUE(c->plugin->pending().empty());  // older sets would overwrite the loaded state
  // The stored values are read back from the plug-in after the load, so the host shows 1.25 and
  // not the 0.1 set before.
  EXPECT_EQ(c->plugin->param("0"), 1.25f);
  EXPECT_EQ(c->plugin->param("2"), 2.0f);
  EXPECT_EQ(c->plugin->save_state(), saved);

  auto refusing = host("refuse_state");
  refusing->plugin->set_param("0", 0.1f);
  EXPECT_FALSE(refusing->plugin->load_state(*saved));
  // A refused load changes nothing: the queued set and its stored value both survive.
  EXPECT_EQ(refusing->plugin->pending().size(), 1u);
  EXPECT_EQ(refusing->plugin->param("0"), 0.1f);

  // The reader saves through the link while the processor lives elsewhere.
  auto reader = c->plugin->state_reader();
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->save_state(), saved);

  auto stateless = host("no_get_extension");
  // Without the state extension there is no reader at all, and saving or loading directly fails
  // without an error text.
  EXPECT_EQ(stateless->plugin->state_reader(), nullptr);
  EXPECT_EQ(stateless->plugin->save_state(), std::nullopt);
  EXPECT_FALSE(stateless->plugin->load_state(*saved));
}

// Values set while nothing is processed reach the saved state: an active
// plug-in takes them from a flush on the rendering thread (notes wait for the
// next process call, nothing is allocated), an inactive one from the save.
TEST(ClapPlugin, ValuesSetOutsideProcessingReachTheSavedState) {
  struct Row {
    const char* name;
    const char* switches;
    unsigned flushes_before_save;
  };
  // The active plug-in takes its value from flush_params, the inactive one only when it is saved.
  // The last field is the number of flushes expected between the two.
  const Row rows[] = {{"active", "", 1}, {"inactive", "activate_false", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto h = host(row.switches);
    h->plugin->prepare(48000.0f, 256, 2);
    auto reader = h->plugin->state_reader();
    ASSERT_TRUE(reader);
    h->plugin->set_param("0", 0.25f);
    h->plugin->note_on(0, 60, 100);
    {
      // The inner block limits the count to flush_params; the checks after it may allocate.
      davud_testing::AllocationCounter counter;
      h->plugin->flush_params();
      EXPECT_EQ(counter.allocations(), 0u);
    }
    EXPECT_EQ(h->record().flushes, row.flushes_before_save);
    EXPECT_EQ(h->record().calls, 0u);
    const auto saved = reader->save_state();
    // The saved bytes start with a 4-byte tag followed by the gain as an 8-byte double, so at
    // least 12 are needed.
    ASSERT_TRUE(saved && saved->size() >= 12);
    double gain = 0.0;
    // Copied out because a double at byte offset 4 may not be aligned for a direct read.
    std::memcpy(&gain, saved->data() + 4, sizeof gain);
    EXPECT_EQ(gain, 0.25);
    // Both rows end at one flush. For the active plug-in the save added none, as its value had
    // already been taken.
    EXPECT_EQ(h->record().flushes, 1u);
    // The note still waits; the active plug-in's value is not sent twice.
    ASSERT_FALSE(h->plugin->pending().empty());
    EXPECT_TRUE(std::holds_alternative<ev::NoteOn>(h->plugin->pending().back().kind));
    // For the inactive plug-in the save hands over the value without removing its event, so the
    // set and the note are both still queued.
    EXPECT_EQ(h->plugin->pending().size(), row.flushes_before_save == 1 ? 1u : 2u);
  }
}

TEST(ClapPlugin, TransportAndOfflineReachThePlugin) {
  auto h = host();
  h->plugin->prepare(48000.0f, 256, 2);
  h->plugin->set_offline(true);
  // The render mode reaches the plug-in at once, with no block processed in between.
  EXPECT_EQ(h->record().render_mode, CLAP_RENDER_OFFLINE);
  Buffers b(2, 32);
  h->plugin->process(b.channels(), 32);
  // Until the host sets a transport the plug-in is given none, rather than one with default
  // values.
  EXPECT_FALSE(h->record().had_transport);
  davud_dsp::Transport t;
  t.tempo = 90.0;
  t.playing = true;
  t.quarter_position = 1.0;
  h->plugin->set_transport(t);
  h->plugin->process(b.channels(), 32);
  EXPECT_TRUE(h->record().had_transport);
  EXPECT_EQ(h->record().transport.tempo, 90.0);
  // One quarter note is 2^31 in CLAP's fixed-point beats.
  EXPECT_EQ(h->record().transport.song_pos_beats, std::int64_t{1} << 31);
  EXPECT_NE(h->record().transport.flags & CLAP_TRANSPORT_IS_PLAYING, 0u);
}

TEST(ClapPlugin, InstrumentSoundsFromItsNoteOffset) {
  auto h = host("", davud_test_clap::kSecondId);
  h->plugin->prepare(48000.0f, 128, 2);
  h->plugin->note_on(40, 60, 127);
  h->plugin->note_off(100, 60);
  // The buffers start silent, so the first sound has to come from the plug-in. It begins exactly
  // at frame 40 and ends before frame 100, although both notes arrive within one block.
  Buffers b(2, 128, 0.0f);
  h->plugin->process(b.channels(), 128);
  EXPECT_EQ(b.data[0][39], 0.0f);
  EXPECT_EQ(b.data[0][40], 0.25f);
  EXPECT_EQ(b.data[1][99], 0.25f);
  EXPECT_EQ(b.data[1][100], 0.0f);
}

// Also a plug-in that reports an error in every call: the audio thread keeps
// its code, and its text is made only when the instance is logged.
TEST(ClapPlugin, ProcessAllocatesNothing) {
  for (const char* switches : {"", "process_error"}) {
    SCOPED_TRACE(switches);
    auto h = host(switches);
    h->plugin->prepare(48000.0f, 512, 2);
    // 2000 frames in blocks of 512 take four sub-blocks: three full ones and one of 464.
    Buffers b(2, 2000);
    davud_dsp::Transport t;
    t.playing = true;
    h->plugin->set_transport(t);
    h->plugin->process(b.channels(), 2000);  // the first block starts processing
    // Counting starts only after the first block, and covers setting values, queueing events and
    // processing them as well as the clean-up calls after the loop.
    davud_testing::AllocationCounter counter;
    for (int block = 0; block < 20; ++block) {
      h->plugin->set_param("0", 0.5f + block * 0.01f);
      h->plugin->note_on(static_cast<std::size_t>(block * 10), 60, 100);
      h->plugin->midi(5, 0xE0, 0, 64);
      h->plugin->note_off(1500, 60);
      h->plugin->process(b.channels(), 2000);
    }
    h->plugin->all_notes_off();
    h->plugin->reset();
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
    const bool failing = *switches != '\0';
    // One block before the counter and 20 in the loop, each with four sub-blocks, make 84 failed
    // calls. The count goes up per plug-in call, not per host block.
    EXPECT_EQ(h->plugin->failed_process_calls(), failing ? 21u * 4u : 0u);
    if (failing) {
      ASSERT_TRUE(h->plugin->last_process_fault().has_value());
      EXPECT_EQ(ffi::instance::describe(*h->plugin->last_process_fault()).display(),
                "CLAP processing: plugin reported a processing error");
    }
  }
}

TEST(ClapPlugin, PrepareSettlesRateAndBlock) {
  // A rate that is NaN or negative falls back to 48000. The block size is held between 1 and
  // 65536, so 0 becomes 1 and 100000 becomes 65536.
  const struct {
    float rate;
    std::size_t block;
    double activated_rate;
    std::uint32_t activated_block;
  } cases[] = {
      {44100.0f, 512, 44100.0, 512}, {NAN, 512, 48000.0, 512},      {-1.0f, 64, 48000.0, 64},
      {96000.0f, 0, 96000.0, 1},     {48000.0f, 100000, 48000.0, 65536},
  };
  for (const auto& c : cases) {
    auto h = host();
    h->plugin->prepare(c.rate, c.block, 2);
    EXPECT_EQ(h->record().sample_rate, c.activated_rate) << c.rate;
    // The minimum is 1 whatever the block size, because the last sub-block of a host block can be
    // of any shorter length.
    EXPECT_EQ(h->record().min_frames, 1u);
    EXPECT_EQ(h->record().max_frames, c.activated_block) << c.block;
  }
  // A second prepare deactivates first.
  auto h = host();
  h->plugin->prepare(48000.0f, 64, 2);
  Buffers b(2, 64);
  // Starts processing, so that the second prepare has to stop it before it deactivates and
  // activates again.
  h->plugin->process(b.channels(), 64);
  h->plugin->prepare(48000.0f, 128, 2);
  EXPECT_EQ(h->record().stop_processing, 1u);
  EXPECT_EQ(h->record().deactivations, 1u);
  EXPECT_EQ(h->record().activations, 2u);
}

TEST(ClapPlugin, StateReaderOutlivingTheProcessorReadsNothing) {
  auto h = host();
  auto reader = h->plugin->state_reader();
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->save_state().has_value());
  // This resets the smart pointer and so destroys the processor; it is not the processor's own
  // reset(). The loaded copy stays, so the record can still be read.
  h->plugin.reset();  // the plug-in is destroyed; the reader must not call into it
  EXPECT_EQ(h->record().destroys, 1u);
  EXPECT_EQ(reader->save_state(), std::nullopt);
}

TEST(ClapPlugin, EditorWithoutTheEditorSide) {
  auto none = host("no_get_extension");
  EXPECT_EQ(none->plugin->open_editor().error(), "this plugin has no editor");
  EXPECT_EQ(none->plugin->editor(), nullptr);
  // Closing when nothing was opened has to be harmless, as a host may close without knowing
  // whether opening worked.
  none->plugin->close_editor();
}

}  // namespace plugin_test_detail
