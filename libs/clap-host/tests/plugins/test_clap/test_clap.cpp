// A CLAP plug-in for the host's tests: a stereo gain with stepped, choice and
// toggle parameters, state, notes (CLAP and MIDI), latency and a one-colour
// X11 editor; a second plug-in is a small instrument. It records what it is
// given (see record.h), and the environment variable in record.h makes it
// misbehave.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <clap/clap.h>

#include "load_counts.h"
#include "record.h"

namespace test_clap {

using namespace davud_test_clap;

// One flag per word of the misbehaviour list, each false unless its word is present. The flags are
// process-wide, so they apply to both plug-ins and to every instance alike.
struct Switches {
  bool entry_crash = false, entry_hang = false, entry_init_false = false, no_factory = false, version0 = false;
  bool init_crash = false, init_hang = false, init_false = false, activate_false = false;
  bool process_crash = false, process_hang = false, process_error = false, process_throw = false, editor_crash = false;
  bool timer_crash = false, fd_crash = false;
  bool garbage_names = false, many_plugins = false, dup_id = false, features70 = false, null_name = false;
  bool refuse_state = false, echo = false, ports17 = false, channels65 = false, midi_only = false;
  bool clap_only = false, no_notes = false, no_get_extension = false, no_start_processing = false, throws = false;
  bool names = false, save_hang = false;
};

// Filled by read_switches and read by the callbacks below, so the switches have to be read before
// the host calls into the entry.
Switches g_switches;
// Shared by all instances of the library. Counters therefore add up over both plug-ins, and
// nothing here clears them on deactivate, destroy or entry_deinit.
Record g_record;

// Compares whole words between commas, so "process_throw" does not count as "throw". Spaces are
// not trimmed. With the list "echo,names" and the word "names", the first round compares "echo",
// drops five characters, and the second round compares "names" and answers true. An empty list, or
// what is left after a trailing comma, ends the loop with false.
bool has(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    // When no comma is left, substr takes the whole rest of the list, so the last word is compared
    // before the loop breaks.
    if (list.substr(0, comma) == word) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// Runs twice: from on_load when the library loads and again from entry_init. Every flag is
// assigned on each run, so a word that has gone from the variable turns its flag back off.
void read_switches() {
  const char* text = std::getenv(kMisbehave);
  // A string_view must not be built from a null pointer, so an unset variable becomes an empty
  // list and all switches stay off.
  const std::string_view list = text != nullptr ? text : "";
  auto& s = g_switches;
  s.entry_crash = has(list, "entry_crash");
  s.entry_hang = has(list, "entry_hang");
  s.entry_init_false = has(list, "entry_init_false");
  s.no_factory = has(list, "no_factory");
  s.version0 = has(list, "version0");
  s.init_crash = has(list, "init_crash");
  s.init_hang = has(list, "init_hang");
  s.init_false = has(list, "init_false");
  s.activate_false = has(list, "activate_false");
  s.process_crash = has(list, "process_crash");
  s.process_hang = has(list, "process_hang");
  s.process_error = has(list, "process_error");
  s.process_throw = has(list, "process_throw");
  s.editor_crash = has(list, "editor_crash");
  s.timer_crash = has(list, "timer_crash");
  s.fd_crash = has(list, "fd_crash");
  s.garbage_names = has(list, "garbage_names");
  s.many_plugins = has(list, "many_plugins");
  s.dup_id = has(list, "dup_id");
  s.features70 = has(list, "features70");
  s.null_name = has(list, "null_name");
  s.refuse_state = has(list, "refuse_state");
  s.save_hang = has(list, "save_hang");
  s.echo = has(list, "echo");
  s.ports17 = has(list, "ports17");
  s.channels65 = has(list, "channels65");
  s.midi_only = has(list, "midi_only");
  s.clap_only = has(list, "clap_only");
  s.no_notes = has(list, "no_notes");
  s.no_get_extension = has(list, "no_get_extension");
  s.no_start_processing = has(list, "no_start_processing");
  // The word in the list is "throw", although the flag is called throws. It acts in
  // factory_create, while "process_throw" acts in plugin_process.
  s.throws = has(list, "throw");
  s.names = has(list, "names");
}

// Ends the process by a real signal, as a faulty plug-in would. The abort covers the case where a
// handler for SIGSEGV returns or the signal is ignored, so the function keeps its promise not to
// return.
[[noreturn]] void crash() {
  std::raise(SIGSEGV);
  std::abort();
}

// Blocks the calling thread for good. It sleeps in a loop instead of spinning, so a hung plug-in
// does not use up a processor core while a test waits for it.
[[noreturn]] void hang() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// --- parameters ---

struct ParamSpec {
  // The id is what the host uses; it is not the position in kParams. param_index turns one into
  // the other.
  clap_id id;
  const char* name;
  const char* module;
  double min, max, def;
  clap_param_info_flags flags;
};

// The order here fixes the index of each value in Instance::values and in the saved state. Ids
// have gaps: kPitch is id 7 at index 5, and kUnnamed is id 9 at index 6. kGain must stay first,
// because plugin_process and the echo read values[0] as the gain.
constexpr ParamSpec kParams[] = {
    {kGain, "Gain", "", 0.0, 2.0, 1.0, CLAP_PARAM_IS_AUTOMATABLE},
    {kSteps, "Steps", "", 0.0, 4.0, 0.0, CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE},
    {kMode, "Mode", "", 0.0, 2.0, 1.0, CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM | CLAP_PARAM_IS_AUTOMATABLE},
    {kBypass, "Bypass", "", 0.0, 1.0, 0.0, CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS},
    {kHidden, "Hidden", "", 0.0, 1.0, 0.0, CLAP_PARAM_IS_HIDDEN},
    {kPitch, "Pitch", "Osc 1", -24.0, 24.0, 0.0, CLAP_PARAM_IS_AUTOMATABLE},
    {kUnnamed, "", "", 0.0, 10.0, 5.0, 0},
};
constexpr std::size_t kParamCount = sizeof(kParams) / sizeof(kParams[0]);
// Indexed by the rounded value of kMode, so its length must match that parameter's range of 0 to
// 2.
constexpr const char* kModeTexts[] = {"Clean", "Warm", "Hot"};

// A linear search over the seven entries. Unknown ids give -1, which callers that take an id from
// the host must test before they index values.
int param_index(clap_id id) {
  for (std::size_t i = 0; i < kParamCount; ++i) {
    if (kParams[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// --- the plug-in object ---

struct Editor {
  Display* display = nullptr;
  Window window = 0;
  // CLAP_INVALID_ID here and -1 in fd mean "not registered with the host". forget_loop relies on
  // these marks to unregister each one once only.
  clap_id timer = CLAP_INVALID_ID;
  int fd = -1;
  // The size outlives the window: gui_set_size may change it before gui_set_parent creates the
  // window, and gui_destroy leaves it as it is.
  std::uint32_t width = kEditorWidth;
  std::uint32_t height = kEditorHeight;
};

// Everything one plug-in object owns. factory_create allocates it and hands the host a pointer to
// the plugin member; plugin_destroy deletes it.
struct Instance {
  clap_plugin_t plugin{};
  // Borrowed from the host, so it must stay valid until plugin_destroy has finished, since
  // forget_loop still calls through it there.
  const clap_host_t* host = nullptr;
  bool instrument = false;
  // Held by index into kParams, not by parameter id.
  double values[kParamCount] = {};
  bool active = false;
  // One word per key with one bit per channel, so the same key held on two channels keeps sounding
  // until both are released. Key 60 on channels 0 and 2 gives 0b101; releasing channel 0 leaves
  // 0b100.
  std::uint16_t held[128] = {};
  Editor editor;
};

// Works only on objects made by factory_create, which stores the Instance in plugin_data.
Instance* self(const clap_plugin_t* plugin) { return static_cast<Instance*>(plugin->plugin_data); }

// Copies the fields the tests compare into the next free slot. Once 4096 events are stored, later
// ones are dropped without a mark, and seen stays at kMaxSeen.
void record_event(const clap_event_header_t* h) {
  if (g_record.seen >= kMaxSeen) return;
  SeenEvent& e = g_record.events[g_record.seen++];
  // Clears the slot, so fields that this event type does not carry read as zero.
  e = SeenEvent{};
  // calls goes up at the end of plugin_process, so during a call it is still that call's own
  // index, starting at 0.
  e.call = g_record.calls;
  e.time = h->time;
  e.type = h->type;
  switch (h->type) {
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF: {
      const auto* n = reinterpret_cast<const clap_event_note_t*>(h);
      e.key = n->key;
      e.channel = n->channel;
      e.value = n->velocity;
      break;
    }
    case CLAP_EVENT_PARAM_VALUE: {
      const auto* p = reinterpret_cast<const clap_event_param_value_t*>(h);
      e.param_id = p->param_id;
      e.value = p->value;
      e.key = p->key;
      e.channel = p->channel;
      break;
    }
    case CLAP_EVENT_MIDI: {
      const auto* m = reinterpret_cast<const clap_event_midi_t*>(h);
      std::memcpy(e.midi, m->data, 3);
      break;
    }
    case CLAP_EVENT_NOTE_EXPRESSION: {
      const auto* x = reinterpret_cast<const clap_event_note_expression_t*>(h);
      e.expression = x->expression_id;
      e.channel = x->channel;
      e.key = x->key;
      e.value = x->value;
      break;
    }
    default: break;
  }
}

// Records what the host says about itself and sets the parameters to their defaults. The crash and
// hang switches act before inits is counted, while init_false refuses only after all the work is
// done, so a refused init still leaves a full record.
bool plugin_init(const clap_plugin_t* plugin) {
  if (g_switches.init_crash) crash();
  if (g_switches.init_hang) hang();
  ++g_record.inits;
  auto* me = self(plugin);
  const clap_host_t* host = me->host;
  // A null host string is stored as an empty one, and snprintf cuts longer text to 63 characters
  // plus the terminating zero.
  std::snprintf(g_record.host_name, sizeof g_record.host_name, "%s", host->name ? host->name : "");
  std::snprintf(g_record.host_vendor, sizeof g_record.host_vendor, "%s", host->vendor ? host->vendor : "");
  std::snprintf(g_record.host_version, sizeof g_record.host_version, "%s", host->version ? host->version : "");
  g_record.host_clap[0] = host->clap_version.major;
  g_record.host_clap[1] = host->clap_version.minor;
  g_record.host_clap[2] = host->clap_version.revision;
  g_record.host_has_thread_check = host->get_extension(host, CLAP_EXT_THREAD_CHECK) != nullptr;
  // The log extension is optional for a host, so it is used only when get_extension returns one.
  if (const auto* log = static_cast<const clap_host_log_t*>(host->get_extension(host, CLAP_EXT_LOG))) {
    log->log(host, CLAP_LOG_DEBUG, "test plug-in initialised");
  }
  for (std::size_t i = 0; i < kParamCount; ++i) me->values[i] = kParams[i].def;
  return !g_switches.init_false;
}

// Declared early because plugin_destroy needs it; the body stands with the editor code.
void forget_loop(const clap_plugin_t* plugin);

// Also cleans up an editor the host did not destroy first. After gui_destroy the display is null,
// so the connection is not closed twice.
void plugin_destroy(const clap_plugin_t* plugin) {
  ++g_record.destroys;
  auto* me = self(plugin);
  // Has to come before XCloseDisplay and delete: the host's loop must stop watching the
  // connection's descriptor before it is closed, and stop calling back before the instance is
  // gone.
  forget_loop(plugin);
  if (me->editor.display != nullptr) {
    if (me->editor.window != 0) XDestroyWindow(me->editor.display, me->editor.window);
    XCloseDisplay(me->editor.display);
  }
  delete me;
}

bool plugin_activate(const clap_plugin_t* plugin, double rate, uint32_t min_frames, uint32_t max_frames) {
  // The count and the arguments are recorded before the switch is looked at, so a refused
  // activation shows up in the record too.
  ++g_record.activations;
  g_record.sample_rate = rate;
  g_record.min_frames = min_frames;
  g_record.max_frames = max_frames;
  if (g_switches.activate_false) return false;
  self(plugin)->active = true;
  // Asks the host for a main-thread call, which plugin_on_main_thread counts. A refused activation
  // does not ask.
  self(plugin)->host->request_callback(self(plugin)->host);
  return true;
}

void plugin_deactivate(const clap_plugin_t* plugin) {
  ++g_record.deactivations;
  self(plugin)->active = false;
}

bool plugin_start_processing(const clap_plugin_t*) {
  ++g_record.start_processing;
  return true;
}
void plugin_stop_processing(const clap_plugin_t*) { ++g_record.stop_processing; }
void plugin_reset(const clap_plugin_t*) { ++g_record.resets; }

// Applies events on their exact sample while it renders, one sample at a time. The three switches
// at the top act before anything is recorded, so a call that crashes, hangs or throws leaves no
// trace in calls or frames. Output is written to data32 only.
clap_process_status plugin_process(const clap_plugin_t* plugin, const clap_process_t* process) {
  if (g_switches.process_crash) crash();
  if (g_switches.process_hang) hang();
  if (g_switches.process_throw) throw std::runtime_error("test plug-in throws in process");
  auto* me = self(plugin);
  const std::uint32_t call = g_record.calls;
  // Only the first 256 calls have their frame count and steady time stored; calls itself keeps
  // counting beyond that.
  if (call < kMaxCalls) {
    g_record.frames[call] = process->frames_count;
    g_record.steady[call] = process->steady_time;
  }
  g_record.input_ports = process->audio_inputs_count;
  g_record.output_ports = process->audio_outputs_count;
  g_record.had_transport = process->transport != nullptr;
  // Copied whole, so the tests can read it after the call. A call without a transport leaves the
  // last copy in place, and had_transport tells the two cases apart.
  if (process->transport != nullptr) g_record.transport = *process->transport;

  const std::uint32_t n = process->in_events->size(process->in_events);
  std::uint32_t next = 0;
  const std::uint32_t frames = process->frames_count;
  for (std::uint32_t s = 0; s < frames; ++s) {
    // Takes every event due at or before sample s before that sample is rendered. With a gain
    // change at time 5, samples 0 to 4 use the old gain and sample 5 the new one. Events at or
    // past the block's end do not pass through here; the loop after the rendering records them
    // without applying them, and with zero frames that is all of them.
    while (next < n) {
      const clap_event_header_t* h = process->in_events->get(process->in_events, next);
      if (h->time > s) break;
      record_event(h);
      // Event types are numbered within their space, so only core events may change values or held
      // notes.
      if (h->space_id == CLAP_CORE_EVENT_SPACE_ID) {
        if (h->type == CLAP_EVENT_PARAM_VALUE) {
          const auto* p = reinterpret_cast<const clap_event_param_value_t*>(h);
          if (const int i = param_index(p->param_id); i >= 0) me->values[i] = p->value;
        } else if (h->type == CLAP_EVENT_NOTE_ON) {
          const auto* note = reinterpret_cast<const clap_event_note_t*>(h);
          // Keys outside 0 to 127, such as the wildcard -1, would index past held and are ignored.
          // Masking the channel with 15 keeps the bit inside the 16-bit word.
          if (note->key >= 0 && note->key < 128) me->held[note->key] |= 1u << (note->channel & 15);
        } else if (h->type == CLAP_EVENT_NOTE_OFF) {
          const auto* note = reinterpret_cast<const clap_event_note_t*>(h);
          if (note->key >= 0 && note->key < 128) me->held[note->key] &= ~(1u << (note->channel & 15));
        } else if (h->type == CLAP_EVENT_MIDI) {
          const auto* m = reinterpret_cast<const clap_event_midi_t*>(h);
          // The status byte holds the kind in its upper half and the channel in its lower half:
          // 0x92 is a note-on (0x90) on channel 2.
          const std::uint8_t kind = m->data[0] & 0xF0, channel = m->data[0] & 15, key = m->data[1] & 127;
          if (kind == 0x90 && m->data[2] > 0) me->held[key] |= 1u << channel;
          // In MIDI a note-on with velocity 0 means note-off, so both forms release the key.
          if (kind == 0x80 || (kind == 0x90 && m->data[2] == 0)) me->held[key] &= ~(1u << channel);
        }
      }
      ++next;
    }
    // Worked out anew for each sample, since an event may have changed held just before it.
    bool sounding = false;
    for (const auto word : me->held) sounding = sounding || word != 0;
    // Bypass from 0.5 up fixes the gain at 1, so the effect passes its input unchanged and the
    // instrument keeps its plain level.
    const float gain = me->values[param_index(kBypass)] >= 0.5 ? 1.0f : static_cast<float>(me->values[0]);
    for (std::uint32_t port = 0; port < process->audio_outputs_count; ++port) {
      const clap_audio_buffer_t& out = process->audio_outputs[port];
      for (std::uint32_t c = 0; c < out.channel_count; ++c) {
        float in = 0.0f;
        // An output port with no input port of the same index gets silence in the effect.
        if (port < process->audio_inputs_count) {
          const clap_audio_buffer_t& source = process->audio_inputs[port];
          // When the output has more channels than the input, the last input channel is repeated:
          // a mono input feeds both sides of a stereo output.
          if (source.channel_count > 0) in = source.data32[c < source.channel_count ? c : source.channel_count - 1][s];
        }
        // The instrument ignores its input and gives a constant 0.25 while any key is held,
        // whatever the number of keys or their velocity. At gain 2 the output is 0.5, which a test
        // can compare directly.
        float value = me->instrument ? (sounding ? 0.25f : 0.0f) : in;
        out.data32[c][s] = value * gain;
      }
    }
  }
  while (next < n) record_event(process->in_events->get(process->in_events, next++));

  // Sends three events back at time 0: the current gain, the same parameter with a NaN value, and
  // a note-on for key 60. pushes_refused counts those the host turns down.
  if (g_switches.echo) {
    clap_event_param_value_t value{};
    value.header = {sizeof(value), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    value.param_id = kGain;
    value.value = me->values[0];
    // In CLAP, -1 is the wildcard, so the value applies to the whole plug-in and not to a single
    // note.
    value.note_id = value.port_index = value.channel = value.key = -1;
    if (!process->out_events->try_push(process->out_events, &value.header)) ++g_record.pushes_refused;
    value.value = std::nan("");
    if (!process->out_events->try_push(process->out_events, &value.header)) ++g_record.pushes_refused;
    clap_event_note_t note{};
    note.header = {sizeof(note), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
    note.key = 60;
    if (!process->out_events->try_push(process->out_events, &note.header)) ++g_record.pushes_refused;
  }
  // Raised last, because record_event uses the old value as the index of this call.
  ++g_record.calls;
  // With process_error the block has already been rendered and recorded in full; only the status
  // differs.
  return g_switches.process_error ? CLAP_PROCESS_ERROR : CLAP_PROCESS_CONTINUE;
}

void plugin_on_main_thread(const clap_plugin_t*) { ++g_record.main_thread_calls; }

// --- extensions ---

uint32_t params_count(const clap_plugin_t*) { return kParamCount; }

bool params_get_info(const clap_plugin_t*, uint32_t index, clap_param_info_t* info) {
  if (index >= kParamCount) return false;
  const ParamSpec& p = kParams[index];
  info->id = p.id;
  info->flags = p.flags;
  // No cookie is given out; events are matched by id through param_index.
  info->cookie = nullptr;
  std::snprintf(info->name, sizeof info->name, "%s", p.name);
  std::snprintf(info->module, sizeof info->module, "%s", p.module);
  info->min_value = p.min;
  info->max_value = p.max;
  info->default_value = p.def;
  return true;
}

// Answers false for an unknown id and then leaves the caller's value untouched.
bool params_get_value(const clap_plugin_t* plugin, clap_id id, double* value) {
  const int i = param_index(id);
  if (i < 0) return false;
  *value = self(plugin)->values[i];
  return true;
}

bool params_value_to_text(const clap_plugin_t*, clap_id id, double value, char* out, uint32_t size) {
  if (id == kMode) {
    const int v = static_cast<int>(std::lround(value));
    if (v < 0 || v > 2) return false;
    std::snprintf(out, size, "%s", kModeTexts[v]);
    return true;
  }
  if (id == kGain) {
    std::snprintf(out, size, "%.2f x", value);
    return true;
  }
  return false;
}

bool params_text_to_value(const clap_plugin_t*, clap_id, const char*, double*) { return false; }
// Takes the parameter values it is handed outside processing, as a real plug-in does.
void params_flush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t*) {
  auto* me = self(plugin);
  const std::uint32_t n = in->size(in);
  for (std::uint32_t k = 0; k < n; ++k) {
    const clap_event_header_t* h = in->get(in, k);
    // Other events are skipped. Those taken are applied in list order without regard to their
    // time, so the last value for an id wins. They do not go through record_event, so a flush
    // shows only in flushes and in the values.
    if (h->space_id != CLAP_CORE_EVENT_SPACE_ID || h->type != CLAP_EVENT_PARAM_VALUE) continue;
    const auto* p = reinterpret_cast<const clap_event_param_value_t*>(h);
    if (const int i = param_index(p->param_id); i >= 0) me->values[i] = p->value;
  }
  ++g_record.flushes;
}

const clap_plugin_params_t kParamsExt{params_count, params_get_info, params_get_value, params_value_to_text,
                                      params_text_to_value, params_flush};

uint32_t ports_count(const clap_plugin_t* plugin, bool is_input) {
  // Tested before the instrument case and for outputs only, so both plug-ins then claim 17 output
  // ports.
  if (g_switches.ports17 && !is_input) return 17;
  if (self(plugin)->instrument && is_input) return 0;
  return 1;
}

// Answers for any index, which is why the 17 ports of the switch need no table. Only port 0 is
// marked as the main one.
bool ports_get(const clap_plugin_t*, uint32_t index, bool is_input, clap_audio_port_info_t* info) {
  info->id = index;
  std::snprintf(info->name, sizeof info->name, "%s", is_input ? "In" : "Out");
  info->flags = index == 0 ? CLAP_AUDIO_PORT_IS_MAIN : 0;
  // The 65 channels are claimed for outputs only; inputs stay at 2.
  info->channel_count = g_switches.channels65 && !is_input ? 65 : 2;
  info->port_type = CLAP_PORT_STEREO;
  info->in_place_pair = CLAP_INVALID_ID;
  return true;
}

const clap_plugin_audio_ports_t kPortsExt{ports_count, ports_get};

// A fixed figure for the host to read. plugin_process itself does not delay the audio.
uint32_t latency_get(const clap_plugin_t*) { return kLatency; }
const clap_plugin_latency_t kLatencyExt{latency_get};

// Both plug-ins, the gain included, offer one note input and no note output; no_notes takes the
// input away.
uint32_t note_ports_count(const clap_plugin_t*, bool is_input) { return is_input && !g_switches.no_notes ? 1 : 0; }

bool note_ports_get(const clap_plugin_t*, uint32_t index, bool is_input, clap_note_port_info_t* info) {
  if (!is_input || index != 0) return false;
  info->id = 0;
  // midi_only is tested first and wins if clap_only is set too. With neither, both dialects are
  // offered and the CLAP one is preferred.
  info->supported_dialects = g_switches.midi_only   ? CLAP_NOTE_DIALECT_MIDI
                             : g_switches.clap_only ? CLAP_NOTE_DIALECT_CLAP
                                                    : CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
  info->preferred_dialect = g_switches.midi_only ? CLAP_NOTE_DIALECT_MIDI : CLAP_NOTE_DIALECT_CLAP;
  std::snprintf(info->name, sizeof info->name, "Notes");
  return true;
}

const clap_plugin_note_ports_t kNotePortsExt{note_ports_count, note_ports_get};

constexpr char kMagic[4] = {'T', 'C', 'L', 'P'};

// Writes the four magic bytes and then the seven doubles in kParams order, 60 bytes in all, in the
// machine's own byte order. Changing the number or order of the parameters changes this layout,
// which state_load expects exactly.
bool state_save(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
  const auto* me = self(plugin);
  if (stream->write(stream, kMagic, 4) != 4) return false;
  // Hangs after the magic has gone out, so the host is left with a state that has begun but does
  // not end.
  if (g_switches.save_hang) hang();
  return stream->write(stream, me->values, sizeof me->values) == static_cast<int64_t>(sizeof me->values);
}

// Reads into a local array and copies it to the instance only when all 56 bytes have arrived. A
// wrong magic, an early end or a read error answers false and leaves the current values as they
// were.
bool state_load(const clap_plugin_t* plugin, const clap_istream_t* stream) {
  if (g_switches.refuse_state) return false;
  char magic[4] = {};
  double values[kParamCount] = {};
  if (stream->read(stream, magic, 4) != 4 || std::memcmp(magic, kMagic, 4) != 0) return false;
  auto* bytes = reinterpret_cast<char*>(values);
  int64_t got = 0;
  // A stream may hand over fewer bytes than asked for, so reading goes on from where the last
  // piece ended: after 20 bytes, the next request is for the remaining 36. Zero means the end of
  // the stream and a negative number an error.
  while (got < static_cast<int64_t>(sizeof values)) {
    const int64_t n = stream->read(stream, bytes + got, sizeof values - got);
    if (n <= 0) return false;
    got += n;
  }
  std::memcpy(self(plugin)->values, values, sizeof values);
  return true;
}

const clap_plugin_state_t kStateExt{state_save, state_load};

bool render_has_hard_realtime_requirement(const clap_plugin_t*) { return false; }
bool render_set(const clap_plugin_t*, clap_plugin_render_mode mode) {
  g_record.render_mode = mode;
  return true;
}
const clap_plugin_render_t kRenderExt{render_has_hard_realtime_requirement, render_set};

// The editor: a plain X11 child window of one colour.
bool gui_is_api_supported(const clap_plugin_t*, const char* api, bool floating) {
  return api != nullptr && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !floating;
}
bool gui_get_preferred_api(const clap_plugin_t*, const char** api, bool* floating) {
  *api = CLAP_WINDOW_API_X11;
  *floating = false;
  return true;
}
// Opens the editor's own X connection and registers with the host's loop. No window exists yet;
// gui_set_parent makes it, so it has to be called before gui_show can succeed.
bool gui_create(const clap_plugin_t* plugin, const char* api, bool floating) {
  if (!gui_is_api_supported(plugin, api, floating)) return false;
  auto& editor = self(plugin)->editor;
  // A null name makes Xlib use the DISPLAY variable. A connection that is already open is kept.
  if (editor.display == nullptr) editor.display = XOpenDisplay(nullptr);
  if (editor.display == nullptr) return false;
  ++g_record.gui_creates;
  // The editor gets its X events and its repaint tick from the host's UI loop.
  const clap_host_t* host = self(plugin)->host;
  if (const auto* timers = static_cast<const clap_host_timer_support_t*>(host->get_extension(host, CLAP_EXT_TIMER_SUPPORT))) {
    // Asks for a tick every 30 milliseconds; the id it fills in is what forget_loop hands back
    // later.
    timers->register_timer(host, 30, &editor.timer);
  }
  if (const auto* fds = static_cast<const clap_host_posix_fd_support_t*>(host->get_extension(host, CLAP_EXT_POSIX_FD_SUPPORT))) {
    editor.fd = ConnectionNumber(editor.display);
    // If the host refuses, -1 keeps forget_loop from unregistering a descriptor that the host is
    // not watching.
    if (!fds->register_fd(host, editor.fd, CLAP_POSIX_FD_READ)) editor.fd = -1;
  }
  return true;
}

// Undoes the registrations made in gui_create. The marks are reset afterwards, so a second call,
// as when plugin_destroy follows gui_destroy, does nothing.
void forget_loop(const clap_plugin_t* plugin) {
  auto& editor = self(plugin)->editor;
  const clap_host_t* host = self(plugin)->host;
  if (editor.timer != CLAP_INVALID_ID) {
    if (const auto* timers = static_cast<const clap_host_timer_support_t*>(host->get_extension(host, CLAP_EXT_TIMER_SUPPORT))) {
      timers->unregister_timer(host, editor.timer);
    }
    editor.timer = CLAP_INVALID_ID;
  }
  if (editor.fd >= 0) {
    if (const auto* fds = static_cast<const clap_host_posix_fd_support_t*>(host->get_extension(host, CLAP_EXT_POSIX_FD_SUPPORT))) {
      fds->unregister_fd(host, editor.fd);
    }
    editor.fd = -1;
  }
}

// Reads what is waiting on the editor's X connection.
void drain(const clap_plugin_t* plugin) {
  Display* display = self(plugin)->editor.display;
  if (display == nullptr) return;
  // XPending returns without waiting, whereas XNextEvent would block on an empty queue, so each
  // event is asked for only when one is there. Xlib may read several events at once, hence the
  // loop until none is left.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    ++g_record.x_events;
  }
}

void on_timer(const clap_plugin_t* plugin, clap_id) {
  if (g_switches.timer_crash) crash();
  ++g_record.timer_calls;
  // Xlib may already hold events read while the editor drew. A plug-in that
  // is to crash in its fd callback leaves the connection to it: a drain here
  // would read the events off the socket before the host's poll saw them,
  // and the callback would wait for the next event, which may never come.
  if (!g_switches.fd_crash) drain(plugin);
}

void on_fd(const clap_plugin_t* plugin, int, clap_posix_fd_flags_t) {
  // Crashes before fd_calls is raised, so the count covers only the calls that went through.
  if (g_switches.fd_crash) crash();
  ++g_record.fd_calls;
  drain(plugin);
}

const clap_plugin_timer_support_t kTimerExt{on_timer};
const clap_plugin_posix_fd_support_t kFdExt{on_fd};
void gui_destroy(const clap_plugin_t* plugin) {
  auto& editor = self(plugin)->editor;
  ++g_record.gui_destroys;
  // Runs while the connection is still open, since the descriptor to unregister belongs to it.
  forget_loop(plugin);
  if (editor.display == nullptr) return;
  if (editor.window != 0) XDestroyWindow(editor.display, editor.window);
  // Window and display are cleared, so plugin_destroy finds nothing left to close and a later
  // gui_create can start afresh.
  editor.window = 0;
  XCloseDisplay(editor.display);
  editor.display = nullptr;
}
bool gui_set_scale(const clap_plugin_t*, double) { return false; }
bool gui_get_size(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
  *width = self(plugin)->editor.width;
  *height = self(plugin)->editor.height;
  return true;
}
bool gui_can_resize(const clap_plugin_t*) { return true; }
bool gui_get_resize_hints(const clap_plugin_t*, clap_gui_resize_hints_t* hints) {
  hints->can_resize_horizontally = hints->can_resize_vertically = true;
  hints->preserve_aspect_ratio = false;
  hints->aspect_ratio_width = hints->aspect_ratio_height = 1;
  return true;
}
bool gui_adjust_size(const clap_plugin_t*, uint32_t*, uint32_t*) { return true; }
bool gui_set_size(const clap_plugin_t* plugin, uint32_t width, uint32_t height) {
  auto& editor = self(plugin)->editor;
  editor.width = width;
  editor.height = height;
  // Without a window the size is only remembered: set to 400 by 300 beforehand, it is the size
  // gui_set_parent creates the window with.
  if (editor.display != nullptr && editor.window != 0) {
    XResizeWindow(editor.display, editor.window, width, height);
    XFlush(editor.display);
  }
  return true;
}
bool gui_set_parent(const clap_plugin_t* plugin, const clap_window_t* window) {
  if (g_switches.editor_crash) crash();
  auto& editor = self(plugin)->editor;
  if (editor.display == nullptr || window == nullptr) return false;
  ++g_record.gui_set_parent;
  // Placed at the parent's top left corner without a border. The colour is the window's
  // background, which the X server paints itself, so the editor needs no drawing code for Expose
  // events.
  editor.window = XCreateSimpleWindow(editor.display, static_cast<Window>(window->x11), 0, 0, editor.width,
                                      editor.height, 0, 0, kEditorColour);
  // Without this selection the server would send no Expose or structure events, and neither drain
  // nor the host's descriptor watch would have anything to see.
  if (editor.window != 0) XSelectInput(editor.display, editor.window, ExposureMask | StructureNotifyMask);
  // Xlib buffers requests. The flush sends them now, since nothing here waits for an event that
  // would push them out.
  XFlush(editor.display);
  return editor.window != 0;
}
bool gui_set_transient(const clap_plugin_t*, const clap_window_t*) { return false; }
void gui_suggest_title(const clap_plugin_t*, const char*) {}
bool gui_show(const clap_plugin_t* plugin) {
  auto& editor = self(plugin)->editor;
  // Counted before the check, so a show without a window is recorded although it answers false.
  // gui_hide does the same.
  ++g_record.gui_shows;
  if (editor.display == nullptr || editor.window == 0) return false;
  XMapRaised(editor.display, editor.window);
  XFlush(editor.display);
  return true;
}
bool gui_hide(const clap_plugin_t* plugin) {
  auto& editor = self(plugin)->editor;
  ++g_record.gui_hides;
  if (editor.display == nullptr || editor.window == 0) return false;
  XUnmapWindow(editor.display, editor.window);
  XFlush(editor.display);
  return true;
}

const clap_plugin_gui_t kGuiExt{gui_is_api_supported, gui_get_preferred_api, gui_create, gui_destroy,
                                gui_set_scale, gui_get_size, gui_can_resize, gui_get_resize_hints,
                                gui_adjust_size, gui_set_size, gui_set_parent, gui_set_transient,
                                gui_suggest_title, gui_show, gui_hide};

const void* plugin_get_extension(const clap_plugin_t*, const char* id) {
  // Ids are compared by content, because the host's string constants have other addresses than the
  // ones in this library.
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParamsExt;
  if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kPortsExt;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatencyExt;
  if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &kNotePortsExt;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kStateExt;
  if (std::strcmp(id, CLAP_EXT_RENDER) == 0) return &kRenderExt;
  if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGuiExt;
  if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimerExt;
  if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &kFdExt;
  return nullptr;
}

// --- descriptors and factory ---

const char* const kEffectFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, "Reverb", CLAP_PLUGIN_FEATURE_STEREO, nullptr};
const char* const kSynthFeatures[] = {CLAP_PLUGIN_FEATURE_INSTRUMENT, CLAP_PLUGIN_FEATURE_SYNTHESIZER, nullptr};

// Writable, like g_synth, because entry_init replaces the names or features for some switches.
clap_plugin_descriptor_t g_effect{CLAP_VERSION_INIT, kPluginId, "Test Gain", "Davud Tests", "https://example.org",
                                  "", "", "1.2.3", "A gain for the host's tests", kEffectFeatures};
clap_plugin_descriptor_t g_synth{CLAP_VERSION_INIT, kSecondId, "alpha Synth", "Davud Tests", "", "", "", "0.1",
                                 nullptr, kSynthFeatures};
// Has the same id as g_effect under another name. Creating by that id gives the gain, since
// factory_create looks at the id alone.
clap_plugin_descriptor_t g_duplicate{CLAP_VERSION_INIT, kPluginId, "Zed Duplicate", "", "", "", "", "", nullptr,
                                     nullptr};
// Names for the sorting of lists: three more plug-ins, listed only.
clap_plugin_descriptor_t g_named[] = {
    {CLAP_VERSION_INIT, "org.davud.named-alpha", "alpha", "", "", "", "", "", nullptr, nullptr},
    {CLAP_VERSION_INIT, "org.davud.named-e-acute-b", "\xC3\x89" "b", "", "", "", "", "", nullptr, nullptr},
    {CLAP_VERSION_INIT, "org.davud.named-e-acute-a", "\xC3\xA9" "a", "", "", "", "", "", nullptr, nullptr},
};
// Owns the text that the descriptors in g_many point into, so it must not change while they are in
// use.
std::vector<std::string> g_many_ids;
std::vector<clap_plugin_descriptor_t> g_many;
std::vector<const char*> g_seventy;
const char kGarbageName[] = "Bad\xFF\xFEName";

// The count must agree with what factory_descriptor can return. many_plugins is tested first, then
// names, then dup_id.
uint32_t factory_count(const clap_plugin_factory_t*) {
  if (g_switches.many_plugins) return 5000;
  if (g_switches.names) return 5;
  return g_switches.dup_id ? 3 : 2;
}

const clap_plugin_descriptor_t* factory_descriptor(const clap_plugin_factory_t*, uint32_t index) {
  if (index == 0) return &g_effect;
  if (index == 1) return &g_synth;
  if (g_switches.dup_id && index == 2) return &g_duplicate;
  // Indices 2 to 4 map to entries 0 to 2 of g_named.
  if (g_switches.names && index >= 2 && index < 5) return &g_named[index - 2];
  // The first two entries of g_many are left empty by entry_init, as indices 0 and 1 are answered
  // above by the usual two plug-ins.
  if (g_switches.many_plugins && index < 5000) return &g_many[index];
  return nullptr;
}

const clap_plugin_t* factory_create(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
  if (g_switches.throws) throw std::runtime_error("test plug-in throws on create");
  const bool synth = std::strcmp(id, kSecondId) == 0;
  // Only the two real ids can be created. The named and numbered plug-ins are just listed, and
  // asking for one gives null.
  if (!synth && std::strcmp(id, kPluginId) != 0) return nullptr;
  auto* me = new Instance;
  me->host = host;
  me->instrument = synth;
  me->plugin.desc = synth ? &g_synth : &g_effect;
  // The link back from the C struct to the Instance; self depends on it in every callback that
  // uses the instance.
  me->plugin.plugin_data = me;
  me->plugin.init = plugin_init;
  me->plugin.destroy = plugin_destroy;
  me->plugin.activate = plugin_activate;
  me->plugin.deactivate = plugin_deactivate;
  // The switch leaves a null function pointer in the struct, as the one for get_extension does
  // below.
  me->plugin.start_processing = g_switches.no_start_processing ? nullptr : plugin_start_processing;
  me->plugin.stop_processing = plugin_stop_processing;
  me->plugin.reset = plugin_reset;
  me->plugin.process = plugin_process;
  me->plugin.get_extension = g_switches.no_get_extension ? nullptr : plugin_get_extension;
  me->plugin.on_main_thread = plugin_on_main_thread;
  return &me->plugin;
}

const clap_plugin_factory_t kFactory{factory_count, factory_descriptor, factory_create};

// Reads the switches again and prepares the descriptors before the host asks the factory for them.
// A crash or hang comes before the call is counted, while entry_init_false answers false only
// after all the set-up.
bool entry_init(const char*) {
  read_switches();
  if (g_switches.entry_crash) crash();
  if (g_switches.entry_hang) hang();
  ++g_record.entry_inits;
  if (g_switches.garbage_names) g_effect.name = kGarbageName;
  if (g_switches.null_name) g_synth.name = nullptr;
  // Comes after the garbage and null names, so it overrides them if both are set. The list then
  // reads beta, Alpha, alpha and two names that start with an accented E, one upper and one lower
  // case.
  if (g_switches.names) {
    g_effect.name = "beta";
    g_synth.name = "Alpha";
  }
  if (g_switches.features70) {
    // One "delay" and 69 times "extra"; the null after them ends the list for the host.
    for (int i = 0; i < 70; ++i) g_seventy.push_back(i == 0 ? "delay" : "extra");
    g_seventy.push_back(nullptr);
    // The pointer is taken after the last push_back, because a growing vector may move its
    // contents.
    g_synth.features = g_seventy.data();
  }
  if (g_switches.many_plugins) {
    // Both vectors get their full size first. The descriptors keep c_str pointers into the
    // strings, and a later resize could move the strings and leave those pointers dangling.
    g_many_ids.resize(5000);
    g_many.resize(5000);
    for (std::size_t i = 2; i < 5000; ++i) {
      g_many_ids[i] = "org.davud.many." + std::to_string(i);
      g_many[i] = clap_plugin_descriptor_t{CLAP_VERSION_INIT, g_many_ids[i].c_str(), g_many_ids[i].c_str(), "", "",
                                           "", "", "", nullptr, nullptr};
    }
  }
  return !g_switches.entry_init_false;
}

// Only counts. The changed descriptors and the record stay as they are.
void entry_deinit() { ++g_record.entry_deinits; }

const void* entry_get_factory(const char* id) {
  if (g_switches.no_factory) return nullptr;
  // Any other factory id gets null.
  return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
}

}  // namespace test_clap

extern "C" {

// Writable, so that the version switch can change it when the library loads;
// exported under the entry's name.
CLAP_EXPORT clap_plugin_entry_t davud_test_clap_entry __asm__("clap_entry"){
    CLAP_VERSION_INIT, test_clap::entry_init, test_clap::entry_deinit, test_clap::entry_get_factory};

// Hands out the live record, not a copy, so the pointer holds only while the library stays loaded.
// C linkage keeps the name plain for a lookup by symbol.
CLAP_EXPORT davud_test_clap::Record* davud_test_clap_record() { return &test_clap::g_record; }

}

namespace test_clap {

// The switches are read when the library loads, so that the entry's version
// can be changed before the host reads it.
__attribute__((constructor)) void on_load() {
  load_counts::note_this_load("DAVUD_TEST_CLAP_LOADS");
  read_switches();
  // The version can only be changed here: entry_init reads the switches again but does not touch
  // the entry, and a host checks the version before it calls init.
  if (g_switches.version0) davud_test_clap_entry.clap_version = clap_version_t{0, 9, 0};
}

}  // namespace test_clap
