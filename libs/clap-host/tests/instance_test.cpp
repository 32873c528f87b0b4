/*
 * Tests one plug-in instance from creation to destruction, along with the event, stream and port
 * buffer helpers it relies on. Most tests load a private copy of a test plug-in, with switches
 * that make it misbehave, drive it through Instance and then read a Record of what the plug-in
 * saw. The order of calls matters: an instance has to be activated before it processes, and the
 * first processed block starts processing. The remaining tests call the raw event, transport and
 * stream functions without a plug-in.
 */
#include "davud/clap_host/ffi/instance.h"

#include <cmath>

#include <gtest/gtest.h>

#include "davud/clap_host/ffi/bundle.h"
#include "test_plugin.h"

namespace instance_test_detail {

using namespace davud_clap_host::ffi;
using davud_clap_host::ffi::bundle::Bundle;
using davud_clap_host::ffi::events::Event;
using davud_clap_host::ffi::instance::Instance;
using davud_clap_host::ffi::instance::PortBuffers;

// The instance is declared after the loaded copy, so it is destroyed first, while the plug-in's
// code and record are still there. Keep this order.
struct Made {
  clap_test::Loaded loaded;
  std::optional<Instance> instance;
  davud_test_clap::Record& record() { return *loaded.record; }
};

// A bundle that did not load gives an empty instance at once. A failed creation is also noted as a
// test failure, but the function still returns, so callers check the instance before using it
// where that matters.
Made make(const std::string& switches = "", const char* id = davud_test_clap::kPluginId) {
  Made made{clap_test::load_copy(switches), std::nullopt};
  if (!made.loaded.bundle) return made;
  auto created = Bundle::instantiate(made.loaded.bundle, id);
  EXPECT_TRUE(created.has_value()) << (created ? "" : created.error().display());
  if (created) made.instance.emplace(std::move(*created));
  return made;
}

// The list has one entry per port, holding its channel count: one port with two channels.
std::vector<std::uint32_t> stereo() { return {2}; }

TEST(ClapInstance, HostRecordSeenByThePlugin) {
  auto m = make();
  ASSERT_TRUE(m.instance);
  EXPECT_STREQ(m.record().host_name, "DAVUD FREE");
  EXPECT_STREQ(m.record().host_vendor, "Brask Labs, Inc.");
  EXPECT_STREQ(m.record().host_version, "0.1.0");
  EXPECT_EQ(m.record().host_clap[0], 1u);
  EXPECT_EQ(m.record().host_clap[1], 2u);
  EXPECT_EQ(m.record().host_clap[2], 2u);
  EXPECT_FALSE(m.record().host_has_thread_check);
}

TEST(ClapInstance, DropDeactivatesAndDestroys) {
  auto m = make();
  ASSERT_TRUE(m.instance);
  ASSERT_TRUE(m.instance->activate(48000.0, 1, 256).has_value());
  const auto counts = stereo();
  PortBuffers in(counts, 256), out(counts, 256);
  // Processing starts with the first block, so without this call there would be nothing to stop
  // and the stop count below would stay 0.
  ASSERT_TRUE(m.instance->process(in, out, {}, 64, 0, std::nullopt, 0).has_value());
  // Only the instance goes away here. The loaded copy stays in m, which is why its record can
  // still be read.
  m.instance.reset();
  EXPECT_EQ(m.record().stop_processing, 1u);
  EXPECT_EQ(m.record().deactivations, 1u);
  EXPECT_EQ(m.record().destroys, 1u);
}

TEST(ClapInstance, WithoutGetExtensionEveryExtensionIsMissing) {
  auto m = make("no_get_extension");
  ASSERT_TRUE(m.instance);
  EXPECT_TRUE(m.instance->params().empty());
  EXPECT_EQ(m.instance->latency(), 0u);
  // A missing ports extension counts as an empty list, not as an error, so the result can be
  // dereferenced.
  EXPECT_TRUE(m.instance->audio_ports(true)->empty());
  EXPECT_EQ(m.instance->note_port(), std::nullopt);
  EXPECT_FALSE(m.instance->has_state());
  EXPECT_FALSE(m.instance->set_render_mode(true));
  EXPECT_FALSE(m.instance->gui().has_value());
  const std::uint8_t bytes[] = {1, 2};
  EXPECT_FALSE(m.instance->load_state(bytes));
}

TEST(ClapInstance, ProcessRefusals) {
  auto m = make();
  ASSERT_TRUE(m.instance);
  const auto counts = stereo();
  PortBuffers in(counts, 512), out(counts, 512);
  // process returns a compact error value, and describe turns it into text outside the call.
  const auto error = [&](std::uint32_t frames) {
    const auto result = m.instance->process(in, out, {}, frames, 0, std::nullopt, 0);
    return result ? std::string("ok") : instance::describe(result.error()).display();
  };
  EXPECT_EQ(error(64), "CLAP processing: not active");
  ASSERT_TRUE(m.instance->activate(44100.0, 1, 256).has_value());
  // A block of zero frames is refused with the same text as one that is too large.
  EXPECT_EQ(error(0), "CLAP processing: block larger than the activated size");
  // The buffers hold 512 frames, so it is the activated maximum of 256 that refuses 257.
  EXPECT_EQ(error(257), "CLAP processing: block larger than the activated size");
  // Here the activation would allow 128 frames, but the output holds only 100. Both limits have to
  // be met.
  PortBuffers short_out(counts, 100);
  const auto result = m.instance->process(in, short_out, {}, 128, 0, std::nullopt, 0);
  EXPECT_EQ(instance::describe(result.error()).display(), "CLAP processing: block larger than the activated size");
  EXPECT_EQ(error(256), "ok");
  EXPECT_EQ(m.record().max_frames, 256u);
  EXPECT_EQ(m.record().sample_rate, 44100.0);
}

TEST(ClapInstance, ActivateFailureAndMissingStartProcessing) {
  auto refused = make("activate_false");
  ASSERT_TRUE(refused.instance);
  EXPECT_EQ(refused.instance->activate(48000.0, 1, 64).error().display(), "CLAP processing: activate failed");
  EXPECT_FALSE(refused.instance->active());

  // A plug-in without start_processing counts as started, and its block is processed as usual.
  auto m = make("no_start_processing");
  ASSERT_TRUE(m.instance);
  ASSERT_TRUE(m.instance->activate(48000.0, 1, 64).has_value());
  const auto counts = stereo();
  PortBuffers in(counts, 64), out(counts, 64);
  ASSERT_TRUE(m.instance->process(in, out, {}, 64, 0, std::nullopt, 0).has_value());
  EXPECT_TRUE(m.instance->processing());
  EXPECT_EQ(m.record().calls, 1u);

  auto failing = make("process_error");
  ASSERT_TRUE(failing.instance->activate(48000.0, 1, 64).has_value());
  // The activation succeeded, so this error comes from the status the plug-in returned for the
  // block.
  const auto failed = failing.instance->process(in, out, {}, 64, 0, std::nullopt, 0);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(instance::describe(failed.error()).display(), "CLAP processing: plugin reported a processing error");
}

TEST(ClapInstance, EventsAreCutAt1024AndShiftedByTheOffset) {
  auto m = make();
  ASSERT_TRUE(m.instance->activate(48000.0, 1, 512).has_value());
  const auto counts = stereo();
  PortBuffers in(counts, 512), out(counts, 512);
  std::vector<Event> events;
  // 1500 events are offered and 1024 arrive; the last 476 are cut and the call still succeeds.
  for (std::uint32_t i = 0; i < 1500; ++i) events.push_back({100, events::ParamValue{davud_test_clap::kPitch, double(i % 10)}});
  ASSERT_TRUE(m.instance->process(in, out, events, 512, 0, std::nullopt, 0).has_value());
  EXPECT_EQ(m.record().seen, 1024u);

  // The count grows across calls, so it is cleared to make the next events start at index 0.
  m.record().seen = 0;
  const std::vector<Event> late{{10, events::NoteOn{60, 3, 0.5}}, {100, events::NoteOff{60, 3}}};
  // The last argument is the offset of this block, subtracted from each event time: 100 - 64 = 36.
  // For the note at 10 the result would be negative, so it is held at 0 instead of wrapping to a
  // huge unsigned time.
  ASSERT_TRUE(m.instance->process(in, out, late, 128, 0, std::nullopt, 64).has_value());
  ASSERT_EQ(m.record().seen, 2u);
  EXPECT_EQ(m.record().events[0].time, 0u);
  EXPECT_EQ(m.record().events[0].type, CLAP_EVENT_NOTE_ON);
  EXPECT_EQ(m.record().events[0].channel, 3);
  EXPECT_EQ(m.record().events[0].value, 0.5);
  EXPECT_EQ(m.record().events[1].time, 36u);
  EXPECT_EQ(m.record().events[1].type, CLAP_EVENT_NOTE_OFF);
}

TEST(ClapInstance, RawEventLayouts) {
  // The sizes are those of the CLAP structs, since a plug-in reads the header size to learn how
  // much data follows. A parameter value takes 56 bytes with 64-bit pointers. The -1 fields are
  // wildcards: the value is for the whole plug-in, not for one note.
  const Event param{7, events::ParamValue{12, 0.25}};
  const auto p = events::to_raw(param, 0);
  EXPECT_EQ(p.header()->size, 56u);
  EXPECT_EQ(p.header()->type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(p.header()->space_id, CLAP_CORE_EVENT_SPACE_ID);
  EXPECT_EQ(p.param.note_id, -1);
  EXPECT_EQ(p.param.port_index, -1);
  EXPECT_EQ(p.param.channel, -1);
  EXPECT_EQ(p.param.key, -1);
  EXPECT_EQ(p.param.cookie, nullptr);

  // An offset of 2 moves time 5 to 3. The size is 16 bytes of header, 2 of port index and 3 of
  // data, padded to 24.
  const auto midi = events::to_raw({5, events::Midi{{0x91, 60, 100}}}, 2);
  EXPECT_EQ(midi.header()->size, 24u);
  EXPECT_EQ(midi.header()->time, 3u);
  EXPECT_EQ(midi.midi.data[0], 0x91);

  const struct {
    events::Expression kind;
    clap_note_expression id;
  } expressions[] = {{events::Expression::Tuning, CLAP_NOTE_EXPRESSION_TUNING},
                     {events::Expression::Pressure, CLAP_NOTE_EXPRESSION_PRESSURE},
                     {events::Expression::Brightness, CLAP_NOTE_EXPRESSION_BRIGHTNESS},
                     {events::Expression::Volume, CLAP_NOTE_EXPRESSION_VOLUME}};
  for (const auto& c : expressions) {
    // Key -1 with channel 4 addresses every note on that channel, because the event carries no key
    // of its own.
    const auto raw = events::to_raw({0, events::NoteExpression{4, c.kind, 0.5}}, 0);
    EXPECT_EQ(raw.header()->size, 40u);
    EXPECT_EQ(raw.expression.expression_id, c.id);
    EXPECT_EQ(raw.expression.key, -1);
    EXPECT_EQ(raw.expression.channel, 4);
  }
  // The event has no release velocity, so the raw note gets 0.
  const auto off = events::to_raw({0, events::NoteOff{64, 2}}, 0);
  EXPECT_EQ(off.header()->type, CLAP_EVENT_NOTE_OFF);
  EXPECT_EQ(off.note.velocity, 0.0);
  EXPECT_EQ(off.note.port_index, 0);
}

TEST(ClapInstance, TransportEvent) {
  // CLAP positions are fixed-point numbers with 31 fractional bits. 2.5 quarters become 2.5 * 2^31
  // = 5368709120, and 1.25 seconds become 2684354560.
  davud_dsp::Transport t;
  t.tempo = 120.0;
  t.quarter_position = 2.5;
  t.seconds = 1.25;
  t.bar_start = 2.0;
  t.bar_index = 1;
  // Too large for the 16-bit field. A plain cast would give 70000 - 65536 = 4464; the conversion
  // falls back to 4.
  t.numerator = 70000;
  t.denominator = 8;
  t.playing = true;
  const auto e = instance::transport_event(t);
  EXPECT_EQ(e.header.size, 104u);
  EXPECT_EQ(e.header.type, CLAP_EVENT_TRANSPORT);
  // The low four bits say that tempo, beats, seconds and time signature are all filled in; playing
  // is added on top.
  EXPECT_EQ(e.flags, 15u | CLAP_TRANSPORT_IS_PLAYING);
  EXPECT_EQ(e.song_pos_beats, 5368709120);
  EXPECT_EQ(e.song_pos_seconds, 2684354560);
  EXPECT_EQ(e.bar_start, 4294967296);
  EXPECT_EQ(e.bar_number, 1);
  EXPECT_EQ(e.tsig_num, 4);
  EXPECT_EQ(e.tsig_denom, 8);
  EXPECT_EQ(e.tempo, 120.0);

  t.recording = true;
  // 2^40 does not fit the 32-bit bar number and becomes 0, as NaN does for a position. A finite
  // value beyond the range, such as 1e300 seconds, stops at the largest 64-bit integer instead.
  t.bar_index = std::int64_t{1} << 40;
  t.quarter_position = NAN;
  t.seconds = 1e300;
  const auto far = instance::transport_event(t);
  EXPECT_EQ(far.flags, 15u | CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_IS_RECORDING);
  EXPECT_EQ(far.bar_number, 0);
  EXPECT_EQ(far.song_pos_beats, 0);
  EXPECT_EQ(far.song_pos_seconds, std::numeric_limits<std::int64_t>::max());

  // And it reaches the plug-in.
  auto m = make();
  ASSERT_TRUE(m.instance->activate(48000.0, 1, 64).has_value());
  const auto counts = stereo();
  PortBuffers in(counts, 64), out(counts, 64);
  // 99 is the steady time and has to reach the plug-in unchanged; t still has the numerator 70000,
  // seen there as 4.
  ASSERT_TRUE(m.instance->process(in, out, {}, 64, 99, t, 0).has_value());
  EXPECT_TRUE(m.record().had_transport);
  EXPECT_EQ(m.record().transport.tsig_num, 4);
  EXPECT_EQ(m.record().steady[0], 99);
  // Without a transport the plug-in must see none, rather than the one from the block before.
  ASSERT_TRUE(m.instance->process(in, out, {}, 64, 163, std::nullopt, 0).has_value());
  EXPECT_FALSE(m.record().had_transport);
}

TEST(ClapInstance, ReportedParameterChangesReachTheHostState) {
  auto m = make("echo");
  ASSERT_TRUE(m.instance->activate(48000.0, 1, 64).has_value());
  const auto counts = stereo();
  PortBuffers in(counts, 64), out(counts, 64);
  const std::vector<Event> set{{0, events::ParamValue{davud_test_clap::kGain, 1.5}}};
  ASSERT_TRUE(m.instance->process(in, out, set, 64, 0, std::nullopt, 0).has_value());
  auto& state = *m.instance->host_state();
  // The NaN value and the note event were accepted and dropped.
  EXPECT_EQ(m.record().pushes_refused, 0u);
  ASSERT_EQ(state.changes.size(), 1u);
  EXPECT_EQ(state.changes[0], (std::pair<std::uint32_t, double>{davud_test_clap::kGain, 1.5}));

  // While the UI holds the lock, changes are dropped rather than waited for.
  {
    // The lock is held by the same thread that calls process, so the call may only try the lock.
    // Waiting for it would hang the audio thread, and here the test itself.
    const std::lock_guard busy(state.changes_mutex);
    ASSERT_TRUE(m.instance->process(in, out, {}, 64, 64, std::nullopt, 0).has_value());
  }
  EXPECT_EQ(state.changes.size(), 1u);
  // At most 256 wait.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(m.instance->process(in, out, {}, 64, 0, std::nullopt, 0).has_value());
  // One change was waiting and 300 more blocks each report one, yet the list stops at 256. The
  // unchanged capacity shows that it never had to grow.
  EXPECT_EQ(state.changes.size(), 256u);
  EXPECT_EQ(state.changes.capacity(), 256u);
}

TEST(ClapInstance, PortLimits) {
  auto many = make("ports17");
  // Each switch goes one past its limit. The whole query fails with a text that names the
  // direction, and for channels also the port.
  EXPECT_EQ(many.instance->audio_ports(false).error().display(),
            "CLAP processing: 17 audio output ports (at most 16 supported)");
  auto wide = make("channels65");
  EXPECT_EQ(wide.instance->audio_ports(false).error().display(),
            "CLAP processing: audio output port 0 has 65 channels (at most 64 supported)");
  auto m = make();
  const auto inputs = m.instance->audio_ports(true);
  ASSERT_TRUE(inputs.has_value());
  EXPECT_EQ(*inputs, (std::vector<instance::PortInfo>{{2, true}}));
  // The second plug-in in the bundle has no audio inputs: a valid, empty list.
  auto synth = make("", davud_test_clap::kSecondId);
  EXPECT_TRUE(synth.instance->audio_ports(true)->empty());
}

TEST(ClapInstance, PortBuffersLimits) {
  // Asks for 20 ports, the first with 100 channels. The constructor cuts this to 16 ports and 64
  // channels without reporting an error, unlike the port query, which refuses.
  std::vector<std::uint32_t> counts(20, 2);
  counts[0] = 100;
  PortBuffers buffers(counts, 32);
  EXPECT_EQ(buffers.ports(), 16u);
  EXPECT_EQ(buffers.channels(0)->size(), 64u);
  // Each channel is longer than the block by the guard frames, so its size is not the usable block
  // length.
  EXPECT_EQ((*buffers.channels(1))[1].size(), 32u + PortBuffers::kGuardFrames);
  EXPECT_EQ(buffers.channels(16), std::nullopt);
  EXPECT_EQ(buffers.records()[0].channel_count, 64u);
  // The records given to the plug-in point into the same storage that channels() exposes; nothing
  // is copied between the two.
  EXPECT_EQ(buffers.records()[1].data32[1], (*buffers.channels(1))[1].data());
}

TEST(ClapInstance, ParamsValuesAndTexts) {
  auto m = make();
  const auto params = m.instance->params();
  // This list still contains the hidden parameter.
  ASSERT_EQ(params.size(), 7u);
  EXPECT_EQ(params[5].name, "Pitch");
  EXPECT_EQ(params[5].module, "Osc 1");
  EXPECT_EQ(params[5].id, davud_test_clap::kPitch);
  EXPECT_EQ(params[0].default_value, 1.0);
  EXPECT_EQ(m.instance->param_value(davud_test_clap::kMode), 1.0);
  EXPECT_EQ(m.instance->param_value(1234), std::nullopt);
  EXPECT_EQ(m.instance->value_text(davud_test_clap::kMode, 2.0), "Hot");
  // A parameter for which the plug-in gives no text has no value text, which differs from an empty
  // string.
  EXPECT_EQ(m.instance->value_text(davud_test_clap::kSteps, 2.0), std::nullopt);
  // The pair holds the supported dialects as a bit set, then the preferred one.
  EXPECT_EQ(m.instance->note_port(),
            (std::pair<std::uint32_t, std::uint32_t>{CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI,
                                                     CLAP_NOTE_DIALECT_CLAP}));
  EXPECT_TRUE(m.instance->set_render_mode(true));
  EXPECT_EQ(m.record().render_mode, CLAP_RENDER_OFFLINE);
}

TEST(ClapInstance, ServiceCallbackRunsOncePerRequest) {
  auto m = make();
  ASSERT_TRUE(m.instance->activate(48000.0, 1, 64).has_value());  // the plug-in asks for a callback here
  m.instance->service_callback();
  // The first call took the request and cleared it, so this one must not reach the plug-in.
  m.instance->service_callback();
  EXPECT_EQ(m.record().main_thread_calls, 1u);
}

TEST(ClapStreams, ReadAndWriteLimits) {
  std::vector<std::uint8_t> sink;
  const auto out = events::output_stream(sink);
  std::vector<std::uint8_t> chunk(16 * 1024 * 1024, 7);
  // Four chunks of 16 MiB fill the stream to exactly its 64 MiB limit. That is still accepted; the
  // single byte after it is refused with -1 and not stored.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(out.write(&out, chunk.data(), chunk.size()), std::int64_t(chunk.size()));
  EXPECT_EQ(sink.size(), events::kStreamLimit);
  EXPECT_EQ(out.write(&out, chunk.data(), 1), -1);
  EXPECT_EQ(out.write(&out, nullptr, 0), -1);
  // A stream with no target behind it reports an error instead of writing through the null
  // pointer.
  clap_ostream_t orphan{nullptr, &events::ostream_write};
  EXPECT_EQ(orphan.write(&orphan, chunk.data(), 1), -1);

  const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
  // The second field is the read position. The stream works on this object, so it has to live as
  // long as the stream is read.
  events::InputBytes source{bytes, 0};
  const auto in = events::input_stream(source);
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(in.read(&in, buffer, 4), 4);
  // Five bytes read four at a time give 4, then 1, then 0 for the end. A short read is not an
  // error; only -1 is.
  EXPECT_EQ(in.read(&in, buffer, 4), 1);
  EXPECT_EQ(buffer[0], 5);
  EXPECT_EQ(in.read(&in, buffer, 4), 0);
  EXPECT_EQ(in.read(&in, nullptr, 4), -1);
}

TEST(ClapEventLists, SizesAndPushes) {
  std::vector<events::RawEvent> list(3);
  const clap_input_events_t in{&list, &events::in_events_size, &events::in_events_get};
  EXPECT_EQ(in.size(&in), 3u);
  EXPECT_EQ(in.get(&in, 2), list[2].header());
  // An index equal to the size is already out of range and gives null.
  EXPECT_EQ(in.get(&in, 3), nullptr);
  EXPECT_EQ(events::in_events_size(nullptr), 0u);

  std::vector<std::pair<std::uint32_t, double>> changes;
  // The caller reserves the room. A push has to stay within it, because growing the vector would
  // allocate on the audio thread.
  changes.reserve(events::kChangeRoom);
  const clap_output_events_t out{&changes, &events::out_events_try_push};
  clap_event_param_value_t value{};
  value.header = {sizeof(value), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  value.param_id = 3;
  value.value = 0.5;
  EXPECT_TRUE(out.try_push(&out, &value.header));
  // A foreign event space, and below it a size of 40 that is too short for a parameter value, are
  // answered with true as well, so the plug-in sees no failure.
  value.header.space_id = 7;
  EXPECT_TRUE(out.try_push(&out, &value.header));
  value.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
  value.header.size = 40;
  EXPECT_TRUE(out.try_push(&out, &value.header));
  value.header.size = sizeof(value);
  // A full list also answers true: far more pushes than there is room for leave size and capacity
  // at kChangeRoom.
  for (int i = 0; i < 2000; ++i) EXPECT_TRUE(out.try_push(&out, &value.header));
  EXPECT_EQ(changes.size(), events::kChangeRoom);
  EXPECT_EQ(changes.capacity(), events::kChangeRoom);
}

}  // namespace instance_test_detail
