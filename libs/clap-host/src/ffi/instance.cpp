/*
 * Drives one CLAP plug-in from the host side: init fetches its extensions, activate fixes the
 * block limit, process runs blocks, and the destructor stops and destroys it. Calls into the
 * plug-in are wrapped, and an empty result from the wrapper means the call threw or the plug-in
 * was given up. For a block, PortBuffers lends sample memory and CLAP records, events are
 * converted into a reused list, and parameter changes sent back are offered to the HostState
 * shared with the rest of the host.
 */
#include "davud/clap_host/ffi/instance.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cmath>
#include <limits>

#include "davud/clap_host/ffi/bundle.h"
#include "davud/clap_host/ffi/shield.h"
#include "davud/clap_host/ffi/text.h"

namespace davud_clap_host::ffi::instance {

namespace {

ClapError processing_error(std::string message) { return ClapError::processing(std::move(message)); }

using shield::reported;
using shield::shielded;

template <class T>
const T* extension(const clap_plugin_t* plugin, const char* id) {
  // A missing get_extension, a throw and an unsupported extension all end as a null pointer, so
  // callers need just one null check before they look at the extension's own functions.
  if (plugin->get_extension == nullptr) return nullptr;
  return reported("get_extension", [&] { return static_cast<const T*>(plugin->get_extension(plugin, id)); })
      .value_or(nullptr);
}

ClapError threw(std::string_view call) { return processing_error(std::string(shield::kThrew) + std::string(call)); }

}  // namespace

// Turns the small fault code from process into an error with text. The strings are built here and
// not in process, which keeps that work out of the audio path.
ClapError describe(ProcessFault fault) {
  switch (fault) {
    case ProcessFault::NotActive: return processing_error("not active");
    case ProcessFault::BlockTooLarge: return processing_error("block larger than the activated size");
    case ProcessFault::StartThrew: return threw("start_processing");
    case ProcessFault::StartFailed: return processing_error("start_processing failed");
    case ProcessFault::NoProcess: return processing_error("plugin has no process");
    case ProcessFault::Threw: return threw("process");
    // Leaves the switch for the return below, which also answers a value that matches no case.
    case ProcessFault::PluginError: break;
  }
  return processing_error("plugin reported a processing error");
}

// --- PortBuffers ---

PortBuffers::PortBuffers(std::span<const std::uint32_t> channel_counts, std::size_t frames) : frames_(frames) {
  // Ports past kMaxPorts and channels past kMaxPortChannels are cut off without an error. The four
  // vectors are sized together and share one port index.
  const std::size_t ports = std::min(channel_counts.size(), kMaxPorts);
  storage_.resize(ports);
  views_.resize(ports);
  pointers_.resize(ports);
  records_.resize(ports);
  for (std::size_t p = 0; p < ports; ++p) {
    const std::uint32_t channels = std::min(channel_counts[p], kMaxPortChannels);
    storage_[p].reserve(channels);
    for (std::uint32_t c = 0; c < channels; ++c) {
      storage_[p].emplace_back(davud_plugin_guard::audio_guards::buffer_samples(frames));
    }
    // Views and pointers get their final size here, so refresh only overwrites entries and does
    // not allocate when process calls it.
    views_[p].assign(channels, std::span<float>());
    pointers_[p].assign(channels, nullptr);
  }
  refresh();
}

// The views run past the block into the guard area after it, so a caller must use its own frame
// count and not the length of a span.
std::optional<std::span<std::span<float>>> PortBuffers::channels(std::size_t port) {
  if (port >= views_.size()) return std::nullopt;
  return std::span<std::span<float>>(views_[port]);
}

// The frame count is cut to frames_, so the boundary lies within the allocated samples. With 512
// frames allocated, a request for 1000 is handled as 512 and one for 64 stays 64.
void PortBuffers::arm_guards(std::size_t frames) {
  davud_plugin_guard::audio_guards::arm_all(views_, std::min(frames, frames_));
}

// Applies the same cut as arm_guards, so both must be given the same frame count to look at the
// same boundary.
bool PortBuffers::wrote_past_end(std::size_t frames) const {
  return davud_plugin_guard::audio_guards::any_past_the_end(views_, std::min(frames, frames_));
}

void PortBuffers::hand(davud_plugin_guard::audio_guards::Handing& handing) const {
  davud_plugin_guard::audio_guards::hand_all(handing, views_);
}

// Rebuilds the views, pointer tables and records from storage_. The plug-in gets writable access
// to the tables and records, so process calls this before each block to undo whatever the last one
// left there.
void PortBuffers::refresh() {
  for (std::size_t p = 0; p < storage_.size(); ++p) {
    for (std::size_t c = 0; c < storage_[p].size(); ++c) {
      // The samples begin after the guard area before them.
      float* samples = storage_[p][c].data() + kGuardFrames;
      // The view covers the frames_ samples and the kGuardFrames after them, while the guard area
      // in front stays outside it.
      views_[p][c] = std::span<float>(samples, frames_ + kGuardFrames);
      pointers_[p][c] = samples;
    }
    auto& record = records_[p];
    // A port without channels keeps its record, with a null table and a count of 0, so the ports
    // after it keep their index.
    record.data32 = pointers_[p].empty() ? nullptr : pointers_[p].data();
    record.data64 = nullptr;
    record.channel_count = static_cast<uint32_t>(storage_[p].size());
    record.latency = 0;
    // No channel is declared constant, so a mask left by the plug-in in an earlier block cannot
    // carry over.
    record.constant_mask = 0;
  }
}

// --- Instance ---

Instance::Instance(const clap_plugin_t* plugin, std::unique_ptr<clap_host_t> host_record,
                   std::shared_ptr<host::HostState> host_state, std::shared_ptr<bundle::Bundle> bundle)
    : plugin_(plugin),
      host_record_(std::move(host_record)),
      host_state_(std::move(host_state)),
      bundle_(std::move(bundle)),
      gui_(std::make_shared<gui::GuiLink>()),
      created_(true) {
  // Room is taken up front so that filling the lists during a block need not allocate. The
  // capacity of input_events_ is also the limit that flush_params goes by.
  input_events_.reserve(events::kEventRoom);
  output_changes_.reserve(events::kChangeRoom);
}

// The plug-in pointer and the three state flags are taken out of the source, so its destructor
// finds nothing to stop or destroy. The extension pointers belong to the plug-in and are simply
// copied.
Instance::Instance(Instance&& other) noexcept
    : plugin_(std::exchange(other.plugin_, nullptr)),
      params_(other.params_),
      audio_ports_(other.audio_ports_),
      latency_(other.latency_),
      note_ports_(other.note_ports_),
      state_(other.state_),
      render_(other.render_),
      gui_ext_(other.gui_ext_),
      host_record_(std::move(other.host_record_)),
      host_state_(std::move(other.host_state_)),
      bundle_(std::move(other.bundle_)),
      gui_(std::move(other.gui_)),
      input_events_(std::move(other.input_events_)),
      output_changes_(std::move(other.output_changes_)),
      max_frames_(other.max_frames_),
      active_(std::exchange(other.active_, false)),
      processing_(std::exchange(other.processing_, false)),
      created_(std::exchange(other.created_, false)) {}

Instance::~Instance() {
  // A moved-from instance has no host state, hence the null test first.
  if (host_state_ && host_state_->abandoned.load()) {
    // Nothing of the plug-in is called again; what it was handed for its
    // whole life (the host record and the state behind it) stays with it.
    (void)host_record_.release();
    (void)new std::shared_ptr<host::HostState>(std::move(host_state_));
    return;
  }
  // The editor link is ended while the plug-in still exists, before it is stopped and destroyed.
  if (gui_) gui_->kill();
  if (plugin_ != nullptr) {
    // CLAP wants a plug-in deactivated before destroy. The host record and bundle_ are members, so
    // they are released only after this body has run.
    stop();
    if (created_ && plugin_->destroy != nullptr) {
      (void)foreign("destroy", [&] { plugin_->destroy(plugin_); });
    }
  }
  active_ = processing_ = created_ = false;
}

bool Instance::init() {
  // CLAP allows get_extension only once init has succeeded, so the queries below must stay after
  // it. An instance for which this returns false has no extension pointers it may use.
  if (plugin_->init == nullptr) return false;
  const auto inited = foreign("init", [&] { return plugin_->init(plugin_); });
  // An empty result has two causes. Only a throw sets call_threw_; a plug-in that was given up is
  // told apart by abandoned().
  if (!inited && !abandoned()) call_threw_ = true;
  if (!inited.value_or(false)) return false;
  params_ = extension<clap_plugin_params_t>(plugin_, CLAP_EXT_PARAMS);
  audio_ports_ = extension<clap_plugin_audio_ports_t>(plugin_, CLAP_EXT_AUDIO_PORTS);
  latency_ = extension<clap_plugin_latency_t>(plugin_, CLAP_EXT_LATENCY);
  note_ports_ = extension<clap_plugin_note_ports_t>(plugin_, CLAP_EXT_NOTE_PORTS);
  state_ = extension<clap_plugin_state_t>(plugin_, CLAP_EXT_STATE);
  render_ = extension<clap_plugin_render_t>(plugin_, CLAP_EXT_RENDER);
  gui_ext_ = extension<clap_plugin_gui_t>(plugin_, CLAP_EXT_GUI);
  // A query taken back leaves the instance given up.
  if (shield::taken_back()) {
    host_state_->abandon();
    return false;
  }
  // Made last because it needs the gui and state extensions fetched above. Until then gui_ is the
  // empty link from the constructor.
  gui_ = gui::make_gui_link(host_state_, plugin_, gui_ext_, state_);
  return true;
}

// Undoes start_processing and then activate, in the order CLAP requires. Each flag is cleared even
// if its call throws, so a second stop makes no further call, and stopping an idle instance does
// nothing.
void Instance::stop() {
  if (processing_) {
    if (plugin_->stop_processing != nullptr) {
      (void)foreign("stop_processing", [&] { plugin_->stop_processing(plugin_); });
    }
    processing_ = false;
  }
  if (active_) {
    if (plugin_->deactivate != nullptr) {
      (void)foreign("deactivate", [&] { plugin_->deactivate(plugin_); });
    }
    active_ = false;
  }
}

std::expected<void, ClapError> Instance::activate(double sample_rate, std::uint32_t min_frames,
                                                  std::uint32_t max_frames) {
  // A running plug-in is taken down first, since CLAP does not allow activate on an active one. If
  // activation then fails, the instance stays inactive and process answers NotActive.
  stop();
  if (plugin_->activate == nullptr) return std::unexpected(processing_error("plugin has no activate"));
  const auto activated =
      foreign("activate", [&] { return plugin_->activate(plugin_, sample_rate, min_frames, max_frames); });
  // Tested before the throw case, because giving up also yields an empty result but must not be
  // recorded as a throw.
  if (!activated && abandoned()) {
    return std::unexpected(processing_error(std::string(shield::kStoppedAnswering)));
  }
  if (!activated) {
    call_threw_ = true;
    return std::unexpected(threw("activate"));
  }
  if (!*activated) return std::unexpected(processing_error("activate failed"));
  active_ = true;
  // Kept only on success; process refuses blocks larger than this.
  max_frames_ = max_frames;
  return {};
}

void Instance::deactivate() { stop(); }

void Instance::reset() {
  if (active_ && plugin_->reset != nullptr) (void)foreign("reset", [&] { plugin_->reset(plugin_); });
}

std::uint32_t Instance::latency() const {
  // No latency extension, a throw and a real latency of 0 all read as 0 here.
  if (latency_ == nullptr || latency_->get == nullptr) return 0;
  return foreign("latency", [&] { return latency_->get(plugin_); }).value_or(0);
}

// Converts beats or seconds to CLAP's 64-bit fixed point. Both use a factor of 2^31, so one
// function serves both: 0.5 becomes 1073741824. NaN and infinities become 0.
std::int64_t fixed_point(double value) {
  if (!std::isfinite(value)) return 0;
  const double scaled = std::round(value * static_cast<double>(CLAP_BEATTIME_FACTOR));
  // The limit is 2^63, which a double holds exactly while the largest int64 does not fit one.
  // Casting a value at or above it would be undefined, so it is clamped first.
  if (scaled >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (scaled <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(scaled);
}

// Fills a transport record for the start of the block. The loop fields stay 0 and the loop flag is
// not set, so no loop is announced to the plug-in.
clap_event_transport_t transport_event(const davud_dsp::Transport& t) {
  clap_event_transport_t e{};
  e.header.size = sizeof(clap_event_transport_t);
  e.header.time = 0;
  e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
  e.header.type = CLAP_EVENT_TRANSPORT;
  e.header.flags = 0;
  e.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE |
            CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
  if (t.playing) e.flags |= CLAP_TRANSPORT_IS_PLAYING;
  if (t.recording) e.flags |= CLAP_TRANSPORT_IS_RECORDING;
  e.song_pos_beats = fixed_point(t.quarter_position);
  e.song_pos_seconds = fixed_point(t.seconds);
  e.bar_start = fixed_point(t.bar_start);
  e.tempo = t.tempo;
  e.tempo_inc = 0.0;
  e.loop_start_beats = e.loop_end_beats = 0;
  e.loop_start_seconds = e.loop_end_seconds = 0;
  // A bar index that does not fit 32 bits is sent as 0 instead of being wrapped to some other bar.
  e.bar_number = t.bar_index >= std::numeric_limits<std::int32_t>::min() &&
                         t.bar_index <= std::numeric_limits<std::int32_t>::max()
                     ? static_cast<std::int32_t>(t.bar_index)
                     : 0;
  // Numbers too large for 16 bits fall back to 4: 65535 is kept, while 65536 would otherwise wrap
  // to 0.
  e.tsig_num = t.numerator <= 65535 ? static_cast<std::uint16_t>(t.numerator) : 4;
  e.tsig_denom = t.denominator <= 65535 ? static_cast<std::uint16_t>(t.denominator) : 4;
  return e;
}

// Runs one block: checks the size, starts processing if needed, builds the CLAP record on the
// stack, calls the plug-in and passes on its parameter changes. Faults come back as plain codes
// that describe turns into text.
std::expected<clap_process_status, ProcessFault> Instance::process(PortBuffers& inputs, PortBuffers& outputs,
                                                                std::span<const events::Event> events,
                                                                std::uint32_t frames, std::int64_t steady_time,
                                                                const std::optional<davud_dsp::Transport>& transport,
                                                                std::uint32_t offset) {
  // Reflects the latest call only, so it must be read before the next block.
  process_threw_ = false;
  if (!active_) return std::unexpected(ProcessFault::NotActive);
  // Both buffer sets must hold the block, not just the activated size. An empty block is refused
  // with the same fault.
  if (frames == 0 || frames > max_frames_ || frames > inputs.frames() || frames > outputs.frames()) {
    return std::unexpected(ProcessFault::BlockTooLarge);
  }
  // start_processing belongs to the audio thread in CLAP, so it is left to the first block after
  // activate. If it throws or returns false, processing_ stays false and the next block tries
  // again.
  if (!processing_) {
    if (plugin_->start_processing != nullptr) {
      const auto started = foreign(
          "start_processing", [&] { return plugin_->start_processing(plugin_); }, false);
      if (!started) {
        process_threw_ = !abandoned();
        return std::unexpected(ProcessFault::StartThrew);
      }
      if (!*started) return std::unexpected(ProcessFault::StartFailed);
    }
    processing_ = true;
  }
  if (plugin_->process == nullptr) return std::unexpected(ProcessFault::NoProcess);

  input_events_.clear();
  for (const auto& event : events) {
    // Events past the reserved room are dropped, so the list does not grow during a block.
    if (input_events_.size() >= events::kEventRoom) break;
    input_events_.push_back(events::to_raw(event, offset));
  }
  inputs.refresh();
  outputs.refresh();

  clap_event_transport_t transport_record{};
  if (transport) transport_record = transport_event(*transport);

  // The two lists and the records point at members and locals, so they hold only for the duration
  // of the call.
  const clap_input_events_t in_events{&input_events_, &events::in_events_size, &events::in_events_get};
  const clap_output_events_t out_events{&output_changes_, &events::out_events_try_push};
  clap_process_t record{};
  record.steady_time = steady_time;
  record.frames_count = frames;
  // A null transport tells a CLAP plug-in that it is running freely, which differs from a stopped
  // transport at position 0.
  record.transport = transport ? &transport_record : nullptr;
  record.audio_inputs = inputs.records();
  record.audio_outputs = outputs.records();
  record.audio_inputs_count = static_cast<uint32_t>(inputs.ports());
  record.audio_outputs_count = static_cast<uint32_t>(outputs.ports());
  record.in_events = &in_events;
  record.out_events = &out_events;
  // Changes that a flush or earlier block left behind must not be reported again as part of this
  // one.
  output_changes_.clear();
  // On the audio thread: a throw is answered as an error, without a log line.
  const auto processed = foreign(
      "process", [&] { return plugin_->process(plugin_, &record); }, false);
  const clap_process_status status = processed.value_or(CLAP_PROCESS_ERROR);

  // Done before the result is looked at, so changes sent ahead of a throw or an error status still
  // reach the host.
  offer_changes(*host_state_, output_changes_);
  if (!processed) {
    process_threw_ = !abandoned();
    return std::unexpected(ProcessFault::Threw);
  }
  if (status == CLAP_PROCESS_ERROR) return std::unexpected(ProcessFault::PluginError);
  return status;
}

// Hands changes to the shared list without ever waiting for its lock, since process calls this on
// the audio thread. If another thread holds the lock, this batch is lost; the list is emptied in
// either case.
void offer_changes(host::HostState& host, std::vector<std::pair<std::uint32_t, double>>& changes) noexcept {
  if (changes.empty()) return;
  std::unique_lock lock(host.changes_mutex, std::try_to_lock);
  if (lock.owns_lock()) {
    auto& waiting = host.changes;
    for (const auto& change : changes) {
      // The shared list is bounded. With room for one more and three changes offered, the first is
      // kept and the other two are dropped.
      if (waiting.size() >= host::kChangeRoom) break;
      waiting.push_back(change);
    }
  }
  changes.clear();
}

// Sends events to the plug-in outside a block and collects its answers in changes. Returns false
// if flush is missing or the shielded call fails. It neither clears changes nor passes them on;
// that is left to the caller.
bool flush_params(const clap_plugin_t* plugin, const clap_plugin_params_t* params,
                  std::span<const events::Event> events, std::vector<events::RawEvent>& raw,
                  std::vector<std::pair<std::uint32_t, double>>& changes) {
  if (plugin == nullptr || params == nullptr || params->flush == nullptr) return false;
  raw.clear();
  for (const auto& event : events) {
    // The limit is the vector's capacity, so the caller must reserve room beforehand. A vector
    // that was never reserved takes no events at all.
    if (raw.size() >= raw.capacity()) break;
    raw.push_back(events::to_raw(event, 0));
  }
  const clap_input_events_t in_events{&raw, &events::in_events_size, &events::in_events_get};
  const clap_output_events_t out_events{&changes, &events::out_events_try_push};
  return shielded([&] { params->flush(plugin, &in_events, &out_events); });
}

// Does nothing while inactive. It shares input_events_ and output_changes_ with process, so the
// two must not run at the same time.
void Instance::flush_params(std::span<const events::Event> events) {
  if (!active_) return;
  output_changes_.clear();
  (void)instance::flush_params(plugin_, params_, events, input_events_, output_changes_);
  offer_changes(*host_state_, output_changes_);
}

std::vector<RawParam> Instance::params() const {
  std::vector<RawParam> out;
  if (params_ == nullptr || params_->count == nullptr || params_->get_info == nullptr) return out;
  const auto counted = foreign("params.count", [&] { return params_->count(plugin_); });
  // A failed count is treated as 0, and a very large one is cut to kMaxParams.
  const std::uint32_t count = std::min<std::uint32_t>(counted.value_or(0), kMaxParams);
  for (std::uint32_t i = 0; i < count; ++i) {
    clap_param_info_t info{};
    const auto got = foreign("params.get_info", [&] { return params_->get_info(plugin_, i, &info); });
    // A throw ends the list but keeps what was read so far, while a plain refusal skips only that
    // parameter. A position in the result may thus differ from the plug-in's index, so use the id.
    if (!got) break;
    if (!*got) continue;
    // Parameters with an unusable range are left out. This also meets the rule of std::clamp below
    // that the lower bound may not exceed the upper.
    if (!std::isfinite(info.min_value) || !std::isfinite(info.max_value) || info.min_value > info.max_value) continue;
    RawParam raw;
    raw.min = info.min_value;
    raw.max = info.max_value;
    // A default of 2.0 in a range of 0 to 1 becomes 1.0, and one that is not finite becomes the
    // minimum.
    raw.default_value =
        std::isfinite(info.default_value) ? std::clamp(info.default_value, info.min_value, info.max_value) : info.min_value;
    raw.name = read_name(info.name);
    raw.module = read_name(info.module);
    raw.id = info.id;
    raw.flags = info.flags;
    out.push_back(std::move(raw));
  }
  return out;
}

std::optional<double> Instance::param_value(std::uint32_t id) const {
  if (params_ == nullptr || params_->get_value == nullptr) return std::nullopt;
  double value = 0.0;
  const auto got = foreign("params.get_value", [&] { return params_->get_value(plugin_, id, &value); });
  // The value counts only if the plug-in reported success and wrote a finite number.
  if (!got.value_or(false) || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::string> Instance::value_text(std::uint32_t id, double value) const {
  if (params_ == nullptr || params_->value_to_text == nullptr) return std::nullopt;
  // Starts zeroed, and read_name stops at the buffer's end, so text that fills all 128 bytes
  // without a terminator is still read within bounds.
  std::array<char, 128> buffer{};
  const auto written = foreign("params.value_to_text", [&] {
    return params_->value_to_text(plugin_, id, value, buffer.data(), static_cast<uint32_t>(buffer.size()));
  });
  if (!written.value_or(false)) return std::nullopt;
  std::string text = read_name(buffer);
  if (text.empty()) return std::nullopt;
  return text;
}

// A plug-in without the extension gives an empty list, not an error. Throws and counts above the
// limits are errors, so a layout is not silently shortened here.
std::expected<std::vector<PortInfo>, ClapError> Instance::audio_ports(bool is_input) const {
  std::vector<PortInfo> out;
  if (audio_ports_ == nullptr || audio_ports_->count == nullptr || audio_ports_->get == nullptr) return out;
  const char* direction = is_input ? "input" : "output";
  const auto counted = foreign("audio_ports.count", [&] { return audio_ports_->count(plugin_, is_input); });
  if (!counted) return std::unexpected(threw("audio_ports.count"));
  const std::uint32_t n = *counted;
  if (n > kMaxPorts) {
    return std::unexpected(processing_error(std::to_string(n) + " audio " + direction +
                                                       " ports (at most " + std::to_string(kMaxPorts) +
                                                       " supported)"));
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    clap_audio_port_info_t info{};
    const auto got = foreign("audio_ports.get", [&] { return audio_ports_->get(plugin_, i, is_input, &info); });
    if (!got) return std::unexpected(threw("audio_ports.get"));
    if (*got) {
      if (info.channel_count > kMaxPortChannels) {
        return std::unexpected(processing_error(
            std::string("audio ") + direction + " port " + std::to_string(i) + " has " +
            std::to_string(info.channel_count) + " channels (at most " + std::to_string(kMaxPortChannels) +
            " supported)"));
      }
      out.push_back({info.channel_count, (info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0});
    } else {
      // A port the plug-in will not describe is kept with no channels, so the ports after it keep
      // their index.
      out.push_back({0, false});
    }
  }
  return out;
}

// Looks only at the first note input port and returns its supported dialects, then its preferred
// one. Nothing is returned if there is no such port or a call fails.
std::optional<std::pair<std::uint32_t, std::uint32_t>> Instance::note_port() const {
  if (note_ports_ == nullptr || note_ports_->count == nullptr || note_ports_->get == nullptr) return std::nullopt;
  if (foreign("note_ports.count", [&] { return note_ports_->count(plugin_, true); }).value_or(0) == 0) {
    return std::nullopt;
  }
  clap_note_port_info_t info{};
  if (!foreign("note_ports.get", [&] { return note_ports_->get(plugin_, 0, true, &info); }).value_or(false)) {
    return std::nullopt;
  }
  return std::pair{info.supported_dialects, info.preferred_dialect};
}

// False covers a missing extension, a refusal and a failed call alike.
bool Instance::set_render_mode(bool offline) {
  if (render_ == nullptr || render_->set == nullptr) return false;
  return foreign("render.set",
                 [&] { return render_->set(plugin_, offline ? CLAP_RENDER_OFFLINE : CLAP_RENDER_REALTIME); })
      .value_or(false);
}

void Instance::service_callback() {
  // The flag is cleared before the call, so a request the plug-in makes from inside on_main_thread
  // stays set for the next round instead of being lost.
  if (host_state_->callback_requested.exchange(false) && plugin_->on_main_thread != nullptr) {
    (void)foreign("on_main_thread", [&] { plugin_->on_main_thread(plugin_); });
  }
}

std::optional<std::shared_ptr<gui::GuiLink>> Instance::gui() const {
  if (gui_ && gui_->available()) return gui_;
  return std::nullopt;
}

// Lets the plug-in read the bytes through a stream that starts at offset 0. The stream and the
// reader behind it are locals, valid only during the call. A refusal returns false without setting
// call_threw_.
bool Instance::load_state(std::span<const std::uint8_t> bytes) {
  if (state_ == nullptr || state_->load == nullptr) return false;
  events::InputBytes source{bytes, 0};
  const clap_istream_t stream = events::input_stream(source);
  const auto loaded = foreign("state.load", [&] { return state_->load(plugin_, &stream); });
  if (!loaded && !abandoned()) call_threw_ = true;
  return loaded.value_or(false);
}

}  // namespace davud_clap_host::ffi::instance
