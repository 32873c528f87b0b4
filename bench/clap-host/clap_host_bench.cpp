// What hosting costs per block: a null CLAP plug-in (it copies its stereo
// input to its output) driven through ClapPlugin::process, with a parameter
// set and a note queued every block, against its named peer: the same null
// plug-in's process function called directly with a ready CLAP process record.
// Blocks of 64, 512 and 8,192 frames.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include <clap/clap.h>

#include "davud/clap_host/descriptor.h"
#include "davud/clap_host/ffi/bundle.h"
#include "davud/clap_host/plugin.h"
#include "davud/clap_host/registry.h"

namespace clap_host_bench_detail {

namespace null_plugin {

// Defines a complete CLAP plug-in inside the benchmark program and measures one process() function
// along two routes. The hosted route enters through kEntry, which leads to the factory, the
// instance and the extension tables, and then drives it through ClapPlugin. The direct route calls
// create() itself and passes process() a record filled in once before the loop. Both deliver a
// parameter change and a note per block, and both end with the output back in the input buffers,
// so the difference between them is the cost of hosting.
const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr};
// The id here is repeated as text in both benchmarks and, with a "clap:" prefix, in the hosted
// descriptor; change them together.
const clap_plugin_descriptor_t kDescriptor{CLAP_VERSION_INIT, "org.davud.null", "Null", "", "", "", "", "1", nullptr,
                                           kFeatures};

bool init(const clap_plugin_t*) { return true; }
// Pairs with the new in create(), so the plug-in pointer is dead after this call.
void destroy(const clap_plugin_t* plugin) { delete plugin; }
bool activate(const clap_plugin_t*, double, uint32_t, uint32_t) { return true; }
void deactivate(const clap_plugin_t*) {}
bool start(const clap_plugin_t*) { return true; }
void stop(const clap_plugin_t*) {}
void reset(const clap_plugin_t*) {}

clap_process_status process(const clap_plugin_t*, const clap_process_t* p) {
  // Reads every event, as a plug-in must, and copies input to output.
  const uint32_t n = p->in_events->size(p->in_events);
  // DoNotOptimize keeps each get call alive although its result is not used.
  for (uint32_t i = 0; i < n; ++i) benchmark::DoNotOptimize(p->in_events->get(p->in_events, i));
  const clap_audio_buffer_t& in = p->audio_inputs[0];
  const clap_audio_buffer_t& out = p->audio_outputs[0];
  // Counts the output's channels and indexes the input with the same number, so the input needs at
  // least as many. ports_get declares two for both directions.
  for (uint32_t c = 0; c < out.channel_count; ++c) {
    std::memcpy(out.data32[c], in.data32[c], p->frames_count * sizeof(float));
  }
  return CLAP_PROCESS_CONTINUE;
}

uint32_t ports_count(const clap_plugin_t*, bool) { return 1; }
bool ports_get(const clap_plugin_t*, uint32_t, bool, clap_audio_port_info_t* info) {
  info->id = 0;
  info->flags = CLAP_AUDIO_PORT_IS_MAIN;
  info->channel_count = 2;
  info->port_type = CLAP_PORT_STEREO;
  // Declares that input and output do not share a buffer, which the memcpy in process() relies on,
  // since its ranges must not overlap.
  info->in_place_pair = CLAP_INVALID_ID;
  return true;
}
const clap_plugin_audio_ports_t kPorts{ports_count, ports_get};

// One note input and no note output, unlike the audio ports, which exist in both directions.
uint32_t note_ports_count(const clap_plugin_t*, bool is_input) { return is_input ? 1 : 0; }
bool note_ports_get(const clap_plugin_t*, uint32_t, bool, clap_note_port_info_t* info) {
  info->id = 0;
  // Offering only the CLAP dialect asks the host for note events of the type that the direct
  // benchmark builds by hand, not MIDI bytes.
  info->supported_dialects = CLAP_NOTE_DIALECT_CLAP;
  info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
  return true;
}
const clap_plugin_note_ports_t kNotePorts{note_ports_count, note_ports_get};

uint32_t params_count(const clap_plugin_t*) { return 1; }
// The only parameter has id 0, which the hosted loop addresses as the string "0".
bool params_info(const clap_plugin_t*, uint32_t index, clap_param_info_t* info) {
  if (index != 0) return false;
  info->id = 0;
  info->flags = CLAP_PARAM_IS_AUTOMATABLE;
  std::strcpy(info->name, "Level");
  info->min_value = 0.0;
  info->max_value = 1.0;
  info->default_value = 1.0;
  return true;
}
// Always the default, because process() reads parameter events but stores nothing.
bool params_value(const clap_plugin_t*, clap_id, double* value) {
  *value = 1.0;
  return true;
}
const clap_plugin_params_t kParams{params_count, params_info, params_value, nullptr, nullptr, nullptr};

// Ids are compared by content, not by pointer. nullptr tells the host that an extension is not
// supported.
const void* extension(const clap_plugin_t*, const char* id) {
  if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kPorts;
  if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &kNotePorts;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
  return nullptr;
}

uint32_t count(const clap_plugin_factory_t*) { return 1; }
const clap_plugin_descriptor_t* descriptor(const clap_plugin_factory_t*, uint32_t) { return &kDescriptor; }
// Ignores the host and the requested id, which is why the direct benchmark can pass a null host.
// Instances carry no data of their own; the caller must release each one through destroy.
const clap_plugin_t* create(const clap_plugin_factory_t*, const clap_host_t*, const char*) {
  return new clap_plugin_t{&kDescriptor, nullptr, init, destroy, activate, deactivate, start, stop, reset, process,
                           extension, nullptr};
}
const clap_plugin_factory_t kFactory{count, descriptor, create};

bool entry_init(const char*) { return true; }
void entry_deinit() {}
const void* entry_factory(const char*) { return &kFactory; }
const clap_plugin_entry_t kEntry{CLAP_VERSION_INIT, entry_init, entry_deinit, entry_factory};

}  // namespace null_plugin

void fill(std::vector<float>& channel) {
  for (std::size_t i = 0; i < channel.size(); ++i) channel[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
}

// Hosted: the processor interface the mixing engine calls.
void BM_HostedNullPlugin(benchmark::State& state) {
  const auto frames = static_cast<std::size_t>(state.range(0));
  auto bundle = davud_clap_host::ffi::bundle::Bundle::open("/bench/Null.clap", &null_plugin::kEntry, nullptr);
  auto instance = davud_clap_host::ffi::bundle::Bundle::instantiate(*bundle, "org.davud.null");
  davud_clap_host::ClapDescriptor d;
  d.id = "clap:org.davud.null";
  d.name = "Null";
  // Static, so it is built once and outlives every plug-in made from it. It reads the instance and
  // therefore has to come before the move on the next line.
  static const davud_dsp::PluginInfo info = davud_clap_host::registry::build_info(d, *instance);
  davud_clap_host::plugin::ClapPlugin plugin(std::move(*instance), info);
  plugin.prepare(48000.0f, frames, 2);
  std::vector<float> left(frames), right(frames);
  fill(left);
  fill(right);
  // The spans view left and right themselves, so processing works in place and each block starts
  // from the previous block's output, which for this plug-in is the same signal.
  const std::array<std::span<float>, 2> channels{left, right};
  for (auto _ : state) {
    plugin.set_param("0", 0.5f);
    // The note falls mid-block, at frame 32 of 64, as in the direct record.
    plugin.note_on(frames / 2, 60, 100);
    plugin.process(channels, frames);
    benchmark::ClobberMemory();
  }
  // Items are frames, so rates can be compared across block sizes.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
}

// Peer: the null plug-in's own process, called with a ready record and the same two events.
void BM_DirectNullPlugin(benchmark::State& state) {
  const auto frames = static_cast<std::size_t>(state.range(0));
  // init, activate and start_processing are not called here; in this plug-in they only return
  // true.
  const clap_plugin_t* plugin = null_plugin::create(&null_plugin::kFactory, nullptr, "org.davud.null");
  std::vector<float> in_l(frames), in_r(frames), out_l(frames), out_r(frames);
  fill(in_l);
  fill(in_r);
  float* ins[] = {in_l.data(), in_r.data()};
  float* outs[] = {out_l.data(), out_r.data()};
  clap_audio_buffer_t in{ins, nullptr, 2, 0, 0};
  clap_audio_buffer_t out{outs, nullptr, 2, 0, 0};
  struct Events {
    clap_event_param_value_t param;
    clap_event_note_t note;
  } events{};
  // The parameter is at time 0 and the note at frames / 2, which keeps the list in the time order
  // CLAP requires.
  events.param.header = {sizeof(clap_event_param_value_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  events.param.value = 0.5;
  events.note.header = {sizeof(clap_event_note_t), static_cast<uint32_t>(frames / 2), CLAP_CORE_EVENT_SPACE_ID,
                        CLAP_EVENT_NOTE_ON, 0};
  events.note.key = 60;
  // The context points to events, which must outlive the loop. Size 2 limits the index to 0 for
  // the parameter and 1 for the note.
  const clap_input_events_t in_events{&events, [](const clap_input_events_t*) -> uint32_t { return 2; },
                                      [](const clap_input_events_t* list, uint32_t i) -> const clap_event_header_t* {
                                        auto* e = static_cast<const Events*>(list->ctx);
                                        return i == 0 ? &e->param.header : &e->note.header;
                                      }};
  const clap_output_events_t out_events{nullptr, [](const clap_output_events_t*, const clap_event_header_t*) {
                                          return true;
                                        }};
  // Zeroed first, so the transport stays null. The same record serves every iteration, and its
  // steady time stays 0.
  clap_process_t record{};
  record.steady_time = 0;
  record.frames_count = static_cast<uint32_t>(frames);
  record.audio_inputs = &in;
  record.audio_outputs = &out;
  record.audio_inputs_count = 1;
  record.audio_outputs_count = 1;
  record.in_events = &in_events;
  record.out_events = &out_events;
  for (auto _ : state) {
    plugin->process(plugin, &record);
    std::memcpy(in_l.data(), out_l.data(), frames * sizeof(float));  // the host's copy back, done by hand
    std::memcpy(in_r.data(), out_r.data(), frames * sizeof(float));
    benchmark::ClobberMemory();
  }
  plugin->destroy(plugin);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
}

BENCHMARK(BM_HostedNullPlugin)->Arg(64)->Arg(512)->Arg(8192);
BENCHMARK(BM_DirectNullPlugin)->Arg(64)->Arg(512)->Arg(8192);

}  // namespace clap_host_bench_detail
