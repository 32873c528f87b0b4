/*
 * Builds, configures, runs and takes down one plug-in instance. Bundle::instantiate creates the
 * component, finds or creates its controller, connects the two and fills an Instance step by step;
 * configure then settles buses, sample format and block size and activates it, after which process
 * may run blocks. Flags such as active_ and controller_initialized_ record which steps succeeded,
 * and the destructor undoes only those. Calls into the plug-in go through ask with a fallback
 * answer. Once the module is given up, its objects are left unreleased.
 */
#include "davud/vst3_host/ffi/instance.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <spdlog/spdlog.h>

#include "davud/plugin_guard/caught_throws.h"
#include "davud/vst3_host/ffi/text.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

namespace davud_vst3_host::ffi::instance {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

Vst3Error processing(std::string text) { return Vst3Error::processing(std::move(text)); }

std::string read_title(const String128 field) {
  return read_c16(std::span<const char16_t>(reinterpret_cast<const char16_t*>(field), 128));
}

std::string direction_name(BusDirection direction) { return direction == kInput ? "input" : "output"; }

// What a controller's value call answers when it was not made.
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// leave() empties a reference without calling release, so nothing here runs plug-in code. host_
// and the change and event lists are not touched, because they are the host's own objects.
void Instance::leave_plugin_objects() noexcept {
  processor_.leave();
  controller_.leave();
  connection_component_.leave();
  connection_controller_.leave();
  component_.leave();
  if (editor_) editor_->leave_plugin();
}

// The destructor asks this before its first call into the plug-in and again after each group of
// calls, since any of those calls may be the one that gets the module given up.
bool Instance::left_as_given_up() noexcept {
  if (!given_up()) return false;
  leave_plugin_objects();
  return true;
}

// Takes down in the reverse order of building: editor, processing, activation, connection,
// handler, controller, component, then the host's objects. Each step depends on its own flag or
// pointer, so an instance that failed halfway through instantiate or configure goes the same way.
Instance::~Instance() {
  if (!component_) return;  // moved from
  // The host's own objects go; what the plug-in holds of them stays counted.
  if (left_as_given_up()) return;
  const bool left_behind = editor_ ? editor_->end_for_instance() : false;
  if (left_behind) {
    spdlog::warn("[davud_vst3_host::ffi::editor] vst3: editor still open while its plugin is destroyed off the main thread");
    if (module_) module_->mark_leaked();
  }
  // A throw out of the plug-in's code here (its deactivation, its
  // termination) is caught at the call and noted for whoever takes the
  // instance down (caught_throws.h): the rest of it is taken down all the same.
  const auto quietly = [this](auto&& body) {
    try {
      (void)ask(tresult{kResultFalse}, body);
    } catch (...) {
      davud_plugin_guard::caught_throws::note();
    }
  };
  // Processing stops before deactivation, as process started it after configure had activated the
  // component.
  if (processor_ && processing_) quietly([this] { return processor_->setProcessing(false); });
  if (active_) quietly([this] { return component_->setActive(false); });
  if (connection_component_ && connection_controller_) {
    quietly([this] { return connection_component_->disconnect(connection_controller_.get()); });
    quietly([this] { return connection_controller_->disconnect(connection_component_.get()); });
  }
  if (controller_) {
    quietly([this] { return controller_->setComponentHandler(nullptr); });
    // Set only for a controller that was created as its own object. When the component is its own
    // controller, terminating here would end the same object twice.
    if (controller_initialized_) quietly([this] { return controller_->terminate(); });
  }
  // Taken back while it was taken down: none of its objects is released.
  if (left_as_given_up()) return;
  connection_component_.reset();
  connection_controller_.reset();
  controller_.reset();
  processor_.reset();
  // The extra references are gone by now, but component_ still holds one, so the object outlives
  // its own terminate call.
  if (component_initialized_) quietly([this] { return component_->terminate(); });
  if (left_as_given_up()) return;
  in_changes_.reset();
  out_changes_.reset();
  in_events_.reset();
  out_events_.reset();
  editor_.reset();
  component_.reset();
  host_.reset();
  // Goes last because the releases above still run code that lives in the module.
  module_.reset();
}

// Counts the speakers in the bus arrangement, one bit each, so stereo with two bits set gives 2.
// Only when no arrangement was given does it ask for the bus info; if that fails too, the bus has
// 0 channels.
std::expected<std::uint32_t, Vst3Error> Instance::bus_channels(BusDirection direction, std::int32_t index) {
  std::uint32_t count = 0;
  if (const auto given = arrangement(direction, index)) {
    count = static_cast<std::uint32_t>(std::popcount(static_cast<std::uint64_t>(*given)));
  } else {
    BusInfo info{};
    BusInfo* const out = &info;
    if (ask(tresult{kResultFalse},
            [this, direction, index, out] { return component_->getBusInfo(kAudio, direction, index, *out); }) ==
            kResultOk &&
        info.channelCount >= 1) {
      count = static_cast<std::uint32_t>(info.channelCount);
    }
  }
  // Needed before the count is trusted: a call that was taken back looks like a refusal and would
  // pass as a bus without channels.
  if (given_up()) return std::unexpected(processing(std::string(module::kStoppedAnswering)));
  // A 64-bit arrangement cannot have more than 64 bits set, so a larger count can only come from
  // the bus info.
  if (count > process::kMaxBusChannels) {
    return std::unexpected(processing(
        "audio " + direction_name(direction) + " bus " + std::to_string(index) + " has " +
        std::to_string(count) + " channels (at most 64 supported)"));
  }
  return count;
}

// Gives nullopt when there is no processor, when the plug-in refuses, or when the call was not
// made. An arrangement of zero is still an answer and is passed on.
std::optional<SpeakerArrangement> Instance::arrangement(BusDirection direction, std::int32_t index) {
  SpeakerArrangement arrangement = 0;
  SpeakerArrangement* const out = &arrangement;
  if (processor_ && ask(tresult{kResultFalse}, [this, direction, index, out] {
                      return processor_->getBusArrangement(direction, index, *out);
                    }) == kResultOk) {
    return arrangement;
  }
  return std::nullopt;
}

// May be called again on a running instance. It first stops and deactivates it, because VST 3
// wants bus arrangements and setupProcessing done while inactive. Any later failure leaves active_
// false, and process then refuses blocks until a configure succeeds.
std::expected<Layout, Vst3Error> Instance::configure(double sample_rate, std::size_t max_block, bool mono) {
  const auto gave_up = [] {
    return std::unexpected(processing(std::string(module::kStoppedAnswering)));
  };
  if (given_up()) return gave_up();
  const tresult no = kResultFalse;
  if (processing_) {
    if (processor_) (void)ask(no, [this] { return processor_->setProcessing(false); });
    // Cleared whatever the plug-in answered, so that the next process call starts processing
    // afresh.
    processing_ = false;
  }
  if (active_) {
    (void)ask(no, [this] { return component_->setActive(false); });
    active_ = false;
  }
  const auto bus_count = [&](MediaType type, BusDirection direction) {
    // A negative count, which only a misbehaving plug-in would give, is treated as no buses.
    return std::max<int32>(ask(int32{0}, [this, type, direction] { return component_->getBusCount(type, direction); }),
                           0);
  };
  const int32 inputs = bus_count(kAudio, kInput);
  const int32 outputs = bus_count(kAudio, kOutput);
  for (const auto& [count, direction] : {std::pair{inputs, kInput}, std::pair{outputs, kOutput}}) {
    if (count > static_cast<int32>(process::kMaxBuses)) {
      return std::unexpected(processing(std::to_string(count) + " audio " +
                                                         direction_name(direction) +
                                                         " buses (at most 64 supported)"));
    }
  }
  if (given_up()) return gave_up();
  if (!processor_) return std::unexpected(processing("no audio processor"));
  IAudioProcessor* const processor = processor_.get();
  // Proposes the wanted layout for the first bus only and repeats what the others have now, or
  // stereo where they do not say. With three inputs and mono wanted, the list is mono, current,
  // current.
  const auto arrangements = [&](BusDirection direction, int32 count, SpeakerArrangement main) {
    std::vector<SpeakerArrangement> list;
    for (int32 i = 0; i < count; ++i) list.push_back(arrangement(direction, i).value_or(SpeakerArr::kStereo));
    if (!list.empty()) list[0] = main;
    return list;
  };
  const auto offer = [&](SpeakerArrangement main) {
    auto ins = arrangements(kInput, inputs, main);
    auto outs = arrangements(kOutput, outputs, main);
    SpeakerArrangement* const in_list = ins.data();
    SpeakerArrangement* const out_list = outs.data();
    return ask(no, [processor, in_list, inputs, out_list, outputs] {
             return processor->setBusArrangements(in_list, inputs, out_list, outputs);
           }) == kResultOk;
  };
  bool accepted = offer(mono ? SpeakerArr::kMono : SpeakerArr::kStereo);
  // A plug-in that cannot do mono gets a second offer of stereo. Refusing both is no error: the
  // channel counts are read back from the plug-in below, so the layout describes what it really
  // uses.
  if (!accepted && mono) accepted = offer(SpeakerArr::kStereo);
  if (given_up()) return gave_up();
  if (!accepted) {
    spdlog::debug("[davud_vst3_host::ffi::instance] vst3: plugin refused mono/stereo bus arrangements; using its own");
  }
  Layout layout;
  for (int32 i = 0; i < inputs; ++i) {
    auto channels = bus_channels(kInput, i);
    if (!channels) return std::unexpected(channels.error());
    layout.inputs.push_back(*channels);
  }
  for (int32 i = 0; i < outputs; ++i) {
    auto channels = bus_channels(kOutput, i);
    if (!channels) return std::unexpected(channels.error());
    layout.outputs.push_back(*channels);
  }
  const int32 event_inputs = bus_count(kEvent, kInput);
  // Only the first bus in each direction is switched on; the rest are switched off explicitly.
  // They still appear in the layout, so with two outputs both are listed and the second is
  // inactive.
  for (int32 i = 0; i < inputs; ++i) {
    (void)ask(no, [this, i] { return component_->activateBus(kAudio, kInput, i, i == 0); });
  }
  for (int32 i = 0; i < outputs; ++i) {
    (void)ask(no, [this, i] { return component_->activateBus(kAudio, kOutput, i, i == 0); });
  }
  if (event_inputs > 0) (void)ask(no, [this] { return component_->activateBus(kEvent, kInput, 0, true); });
  // Kept for process, which passes it to fill along with each block's notes.
  has_event_input_ = event_inputs > 0;
  layout.has_events = has_event_input_;
  const bool takes_float = ask(no, [processor] { return processor->canProcessSampleSize(kSample32); }) == kResultOk;
  // Tested before takes_float, because a call that was not made also reads as a refusal and would
  // be reported as a missing sample format.
  if (given_up()) return gave_up();
  if (!takes_float) return std::unexpected(processing("plugin cannot process 32-bit float"));
  ProcessSetup setup{};
  setup.processMode = process_mode_;
  setup.symbolicSampleSize = kSample32;
  // The plug-in's field is a 32-bit int, so a larger size is capped and does not turn negative.
  setup.maxSamplesPerBlock = static_cast<int32>(std::min<std::size_t>(max_block, std::numeric_limits<int32>::max()));
  setup.sampleRate = sample_rate;
  ProcessSetup* const handed = &setup;
  const bool set_up = ask(no, [processor, handed] { return processor->setupProcessing(*handed); }) == kResultOk;
  if (given_up()) return gave_up();
  if (!set_up) return std::unexpected(processing("setupProcessing failed"));
  const bool activated = ask(no, [this] { return component_->setActive(true); }) == kResultOk;
  if (given_up()) return gave_up();
  if (!activated) return std::unexpected(processing("setActive failed"));
  // Set only after the plug-in agreed, so that neither the destructor nor the next configure
  // deactivates something that was not activated.
  active_ = true;
  max_block_ = max_block;
  context_.sampleRate = sample_rate;
  // Defaults of 120 beats per minute in 4/4, used until a block brings a transport.
  context_.tempo = 120.0;
  context_.timeSigNumerator = 4;
  context_.timeSigDenominator = 4;
  context_.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
  // Latency changes flagged up to this point are dropped, so a caller must read latency() after
  // configure to have the current value.
  host_->clear_latency_changed();
  return layout;
}

// Runs one block with the lists and context that the instance keeps between blocks, refilling them
// each time. The block's changes, points and notes go in before the call, and what the plug-in
// reports stays in out_changes_ and out_events_ until the next block clears it.
std::expected<void, Vst3Error> Instance::process(const ProcessBlock& block) {
  if (!active_) return std::unexpected(processing("not active"));
  // Refuses an empty block as well as an oversized one. The buffers must hold at least the block's
  // frames, but a side without buses has no buffer to compare.
  if (block.frames == 0 || block.frames > max_block_ ||
      (block.inputs.bus_count() > 0 && block.inputs.frames() < block.frames) ||
      (block.outputs.bus_count() > 0 && block.outputs.frames() < block.frames)) {
    return std::unexpected(processing("block larger than the configured size"));
  }
  if (!processor_) return std::unexpected(processing("no audio processor"));
  IAudioProcessor* processor = processor_.get();
  // Processing is switched on by the first block after a configure. The answer is ignored and the
  // flag set regardless, so it is asked once and not for every block.
  if (!processing_) {
    (void)ask(tresult{kResultFalse}, [processor] { return processor->setProcessing(true); });
    processing_ = true;
  }
  in_changes_->clear();
  for (std::size_t i = 0; i < block.changes.size() && i < process::kListRoom; ++i) {
    // Plain changes carry no position and take effect at the first frame. Those beyond kListRoom
    // are left out.
    in_changes_->set(block.changes[i].first, 0, std::clamp(block.changes[i].second, 0.0, 1.0));
  }
  for (const ParamPoint& point : block.points) {
    // Keeps the points inside this block and makes them relative to it. With a start of 512 and
    // 256 frames, position 600 becomes offset 88, while 768 belongs to the next block.
    if (point.position >= block.start && point.position < block.start + block.frames) {
      in_changes_->set(point.id, static_cast<int32>(point.position - block.start), std::clamp(point.normalized, 0.0, 1.0));
    }
  }
  out_changes_->clear();
  const std::size_t room = in_events_->limit();
  in_events_->with_events([&](std::vector<Event>& events) {
    process::fill(events, block.notes, has_event_input_, block.start, room);
  });
  out_events_->with_events([](std::vector<Event>& events) { events.clear(); });
  block.inputs.refresh();
  block.outputs.refresh();

  context_.continousTimeSamples = block.time;
  if (block.transport != nullptr) {
    const davud_dsp::Transport& t = *block.transport;
    // Assigned and not or-ed in, so the playing and recording bits of the previous block do not
    // linger once the transport stops.
    context_.state = 0x22e00;
    if (t.playing) context_.state |= ProcessContext::kPlaying;
    if (t.recording) context_.state |= ProcessContext::kRecording;
    context_.tempo = t.tempo;
    const auto numerator = static_cast<int32>(t.numerator);
    const auto denominator = static_cast<int32>(t.denominator);
    // A value too large for a 32-bit int turns negative in the cast and falls back to 4.
    context_.timeSigNumerator = numerator < 0 ? 4 : numerator;
    context_.timeSigDenominator = denominator < 0 ? 4 : denominator;
    context_.projectTimeSamples = t.sample_position;
    context_.projectTimeMusic = t.quarter_position;
    context_.barPositionMusic = t.bar_start;
  } else {
    // Without a transport, the project position simply follows the running block time.
    context_.projectTimeSamples = block.time;
  }

  // Built anew for each block. It holds only pointers to the instance's lists and the block's
  // buffers, all of which outlive the call.
  ProcessData data{};
  data.processMode = process_mode_;
  data.symbolicSampleSize = kSample32;
  data.numSamples = static_cast<int32>(block.frames);
  data.numInputs = static_cast<int32>(block.inputs.bus_count());
  data.numOutputs = static_cast<int32>(block.outputs.bus_count());
  data.inputs = block.inputs.buses();
  data.outputs = block.outputs.buses();
  data.inputParameterChanges = in_changes_.get();
  data.outputParameterChanges = out_changes_.get();
  data.inputEvents = in_events_.get();
  data.outputEvents = out_events_.get();
  data.processContext = &context_;
  ProcessData* const handed = &data;
  const tresult result = ask(tresult{kResultFalse}, [processor, handed] { return processor->process(*handed); });
  // A call that was not made comes back as kResultFalse and is reported the same way as a
  // plug-in's own failure.
  if (result != kResultOk) {
    return std::unexpected(processing("process returned " + std::to_string(static_cast<std::int32_t>(result))));
  }
  return {};
}

std::vector<RawParam> Instance::params() {
  std::vector<RawParam> list;
  if (!controller_) return list;
  // The plug-in's count is held between 0 and kMaxParams, so a nonsense answer cannot make the
  // loop run without end.
  const int32 count = std::min<int32>(
      std::max<int32>(ask(int32{0}, [this] { return controller_->getParameterCount(); }), 0), kMaxParams);
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo info{};
    ParameterInfo* const out = &info;
    if (ask(tresult{kResultFalse}, [this, i, out] { return controller_->getParameterInfo(i, *out); }) != kResultOk) {
      // A parameter without info is skipped, so a position in the list may differ from the
      // plug-in's index. Callers must go by the id.
      continue;
    }
    RawParam raw;
    raw.title = read_title(info.title);
    raw.units = read_title(info.units);
    raw.default_normalized = std::isfinite(info.defaultNormalizedValue) ? std::clamp(info.defaultNormalizedValue, 0.0, 1.0) : 0.0;
    raw.id = info.id;
    // Zero steps means a continuous parameter in VST 3, and a negative count is read as that too.
    raw.step_count = std::max<int32>(info.stepCount, 0);
    raw.flags = info.flags;
    list.push_back(std::move(raw));
  }
  return list;
}

// Gives a flat table with 130 slots per channel, so channel 2, controller 74 is at 2 * 130 + 74 =
// 334. Numbers 128 and 129 are aftertouch and pitch bend. An empty table means the controller
// offers no mapping, while an empty slot means that one number is not assigned. Only event bus 0
// is asked about.
std::vector<std::optional<std::uint32_t>> Instance::midi_mapping() {
  if (given_up()) return {};
  const auto mapping = controller_.query<IMidiMapping>();
  if (!mapping) return {};
  IMidiMapping* const asked = mapping.get();
  std::vector<std::optional<std::uint32_t>> table(kMidiMapSize);
  for (int16 channel = 0; channel < 16; ++channel) {
    for (int16 number = 0; number < 130; ++number) {
      ParamID id = 0;
      ParamID* const out = &id;
      if (ask(tresult{kResultFalse}, [asked, channel, number, out] {
            return asked->getMidiControllerAssignment(0, channel, number, *out);
          }) == kResultOk) {
        table[static_cast<std::size_t>(channel) * 130 + static_cast<std::size_t>(number)] = id;
      }
    }
  }
  return table;
}

// Asks the controller directly, without the lock and main-thread check that EditorLink puts around
// the same question.
std::optional<std::string> Instance::value_text(std::uint32_t id, double normalized) {
  if (!controller_ || !std::isfinite(normalized)) return std::nullopt;
  String128 text{};
  TChar* const written = text;
  const double value = std::clamp(normalized, 0.0, 1.0);
  if (ask(tresult{kResultFalse},
          [this, id, value, written] { return controller_->getParamStringByValue(id, value, written); }) != kResultOk) {
    return std::nullopt;
  }
  std::string out = read_title(text);
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<double> Instance::to_normalized(std::uint32_t id, double plain) {
  if (!controller_ || !std::isfinite(plain)) return std::nullopt;
  const double value =
      ask(kNotANumber, [this, id, plain] { return controller_->plainParamToNormalized(id, plain); });
  // Covers both the NaN fallback of a call that was not made and a useless answer from the
  // plug-in.
  return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

std::optional<double> Instance::normalized_value(std::uint32_t id) {
  if (!controller_) return std::nullopt;
  const double value = ask(kNotANumber, [this, id] { return controller_->getParamNormalized(id); });
  return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

std::optional<double> Instance::to_plain(std::uint32_t id, double normalized) {
  if (!controller_ || !std::isfinite(normalized)) return std::nullopt;
  const double given = std::clamp(normalized, 0.0, 1.0);
  const double value =
      ask(kNotANumber, [this, id, given] { return controller_->normalizedParamToPlain(id, given); });
  return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// Zero also stands for no processor and for a call that was not made.
std::uint32_t Instance::latency() {
  return processor_ ? ask(uint32{0}, [this] { return processor_->getLatencySamples(); }) : 0;
}

std::uint32_t Instance::tail() {
  return processor_ ? ask(uint32{0}, [this] { return processor_->getTailSamples(); }) : 0;
}

std::shared_ptr<editor::EditorLink> Instance::editor() {
  // The link that instantiate puts in early has no controller, so for a plug-in without one the
  // caller gets null and not an editor that cannot open.
  if (editor_ && editor_->has_controller()) return editor_;
  return nullptr;
}

bool Instance::load_state(std::span<const std::uint8_t> blob) {
  if (!component_ || given_up()) return false;
  return editor::restore_blob(*component_.get(), controller_.get(), blob, module_->given_up_flag());
}

// Copies the component's state to the controller through one stream, so that the parameter values
// the controller shows match what the component runs with. If the component gives no state, the
// controller keeps its own values.
void Instance::sync_controller_state() {
  if (!controller_) return;
  // The stream is the host's, released by this frame also when a call is taken back.
  auto stream = ComRef<process::MemoryStream>::adopt(process::MemoryStream::make());
  IBStream* const handed = stream.get();
  if (ask(tresult{kResultFalse}, [this, handed] { return component_->getState(handed); }) != kResultOk) return;
  // Writing left the position at the end, and the controller has to read from the start.
  stream->rewind();
  (void)ask(tresult{kResultFalse}, [this, handed] { return controller_->setComponentState(handed); });
}

}  // namespace davud_vst3_host::ffi::instance

namespace davud_vst3_host::ffi::module {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Fills made one step at a time and returns it only when complete. On any earlier return its
// destructor undoes the steps recorded so far, or only drops the references if the module was
// given up.
std::expected<instance::Instance, Vst3Error> Bundle::instantiate(const std::shared_ptr<Bundle>& bundle,
                                                                 const ClassId& cid) {
  const std::string id_text = hex(cid);
  const auto fail = [&](std::string reason) { return std::unexpected(Vst3Error::create(id_text, std::move(reason))); };
  if (!bundle || bundle->factory() == nullptr) return fail("factory cannot create the component");
  if (bundle->given_up()) return fail(std::string(kStoppedAnswering));
  // A call taken back gives the module up: what was made so far goes with
  // this frame, and none of the plug-in's objects is released.
  const auto gave_up = [&] { return fail(std::string(kStoppedAnswering)); };
  instance::Instance made;
  made.module_ = bundle;
  made.host_ = ComRef<host::HostContext>::adopt(host::HostContext::make());
  FUnknown* const context = static_cast<IHostApplication*>(made.host_.get());
  const tresult no = kResultFalse;
  IPluginFactory* const factory = bundle->factory();

  TUID tuid;
  std::memcpy(tuid, tuid_bytes(cid).data(), 16);
  void* object = nullptr;
  void** const slot = &object;
  const bool created = made.ask(no, [factory, &tuid, slot] {
    return factory->createInstance(tuid, IComponent::iid, slot);
  }) == kResultOk;
  if (made.given_up()) return gave_up();
  // A plug-in may answer kResultOk and still leave the pointer null, so both are tested.
  if (!created || object == nullptr) return fail("factory cannot create the component");
  made.component_ = ComRef<IComponent>::adopt(static_cast<IComponent*>(object));
  IComponent* const component = made.component_.get();
  const bool initialized = made.ask(no, [component, context] { return component->initialize(context); }) == kResultOk;
  if (made.given_up()) return gave_up();
  if (!initialized) {
    // Not initialized: released, never terminated.
    made.component_.reset();
    return fail("component initialize failed");
  }
  // From here on the destructor calls terminate on the component.
  made.component_initialized_ = true;
  made.in_changes_ = ComRef<process::ParamChanges>::adopt(process::ParamChanges::make(process::kListRoom));
  made.out_changes_ = ComRef<process::ParamChanges>::adopt(process::ParamChanges::make(process::kListRoom));
  made.in_events_ = ComRef<process::EventList>::adopt(process::EventList::make(process::kListRoom));
  made.out_events_ = ComRef<process::EventList>::adopt(process::EventList::make(process::kListRoom));
  made.editor_ = std::make_shared<editor::EditorLink>(ComRef<IComponent>(), ComRef<IEditController>());

  made.processor_ = made.component_.query<IAudioProcessor>();
  if (made.given_up()) return gave_up();
  if (!made.processor_) return fail("no IAudioProcessor");  // the partly built instance tears down

  // Some plug-ins implement component and controller in one object. That object was initialized
  // above, so controller_initialized_ stays false, which also skips connecting it to itself and a
  // second terminate.
  if (auto single = made.component_.query<IEditController>()) {
    made.controller_ = std::move(single);
  } else if (!made.given_up()) {
    TUID controller_cid;
    TUID* const cid_out = &controller_cid;
    void* controller_object = nullptr;
    void** const controller_slot = &controller_object;
    // The three steps run in order and stop at the first failure. The instance then goes on
    // without a controller, and params returns an empty list.
    if (made.ask(no, [component, cid_out] { return component->getControllerClassId(*cid_out); }) == kResultOk &&
        made.ask(no,
                 [factory, &controller_cid, controller_slot] {
                   return factory->createInstance(controller_cid, IEditController::iid, controller_slot);
                 }) == kResultOk &&
        controller_object != nullptr) {
      auto controller = ComRef<IEditController>::adopt(static_cast<IEditController*>(controller_object));
      IEditController* const asked = controller.get();
      const bool controller_ready = made.ask(no, [asked, context] { return asked->initialize(context); }) == kResultOk;
      if (made.given_up()) {
        // This controller is not yet part of made, whose destructor therefore cannot leave it;
        // without this line it would be released when the scope ends.
        controller.leave();
        return gave_up();
      }
      // The controller is released at the end of this scope without a terminate, as it was not
      // initialized.
      if (!controller_ready) {
        spdlog::warn("[davud_vst3_host::ffi::instance] vst3 {}: controller initialize failed; parameters unavailable",
                     id_text);
      } else {
        made.controller_ = std::move(controller);
        made.controller_initialized_ = true;
      }
    }
  }
  if (made.given_up()) return gave_up();
  if (made.controller_initialized_) {
    auto component_point = made.component_.query<IConnectionPoint>();
    auto controller_point = made.controller_.query<IConnectionPoint>();
    // Both sides must offer a connection point. They are connected in both directions, and the
    // destructor disconnects both.
    if (component_point && controller_point) {
      IConnectionPoint* const ours = component_point.get();
      IConnectionPoint* const theirs = controller_point.get();
      (void)made.ask(no, [ours, theirs] { return ours->connect(theirs); });
      (void)made.ask(no, [ours, theirs] { return theirs->connect(ours); });
      made.connection_component_ = std::move(component_point);
      made.connection_controller_ = std::move(controller_point);
    }
    if (made.given_up()) {
      // Covers a point that was found without its partner and so stayed in this frame. After the
      // moves above both locals are empty and this does nothing.
      component_point.leave();
      controller_point.leave();
      return gave_up();
    }
  }
  // The state is synced before the handler is set, so edits that the controller reports while
  // taking it over do not reach the host through this handler.
  if (made.controller_) {
    made.sync_controller_state();
    IEditController* const controller = made.controller_.get();
    IComponentHandler* const handler = static_cast<IComponentHandler*>(made.host_.get());
    (void)made.ask(no, [controller, handler] { return controller->setComponentHandler(handler); });
  }
  if (made.given_up()) return gave_up();
  // The final link gets its own references to both objects and the module's given-up flag. The
  // destructor ends the link before terminating anything, so a caller still holding it finds it
  // empty afterwards.
  made.editor_ = std::make_shared<editor::EditorLink>(made.component_, made.controller_, bundle->given_up_flag());
  return made;
}

}  // namespace davud_vst3_host::ffi::module
