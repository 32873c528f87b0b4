#pragma once
// One created and initialised CLAP plug-in: the only code that calls its
// processing functions and its parameter, port, latency, render and state
// extensions. Activation and queries run on the UI thread while the plug-in
// is not processed; `process` runs on the audio thread and allocates nothing.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <clap/audio-buffer.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/render.h>
#include <clap/ext/state.h>
#include <clap/ext/gui.h>
#include <clap/plugin.h>
#include <clap/process.h>

#include "davud/clap_host/ffi/events.h"
#include "davud/clap_host/ffi/host.h"
#include "davud/clap_host/ffi/shield.h"
#include "davud/clap_host/gui_link.h"
#include "davud/clap_host/lib.h"
#include "davud/dsp/plugin.h"
#include "davud/plugin_guard/audio_guards.h"

namespace davud_clap_host::ffi::bundle {
class Bundle;
}

namespace davud_clap_host::ffi::instance {

inline constexpr std::size_t kMaxPorts = 16;

// Why a process call did not run or did not succeed.
enum class ProcessFault : std::uint8_t {
  NotActive,
  BlockTooLarge,
  StartThrew,
  StartFailed,
  NoProcess,
  Threw,
  PluginError,
};
// The error text of a fault, for the UI thread and the logs.
ClapError describe(ProcessFault fault);
inline constexpr std::uint32_t kMaxPortChannels = 64;
inline constexpr std::size_t kMaxParams = 4096;

struct PortInfo {
  std::uint32_t channels = 0;
  bool main = false;
  friend bool operator==(const PortInfo&, const PortInfo&) = default;
};

struct RawParam {
  std::string name;
  std::string module;
  double min = 0.0;
  double max = 0.0;
  double default_value = 0.0;
  std::uint32_t id = 0;
  std::uint32_t flags = 0;
};

// The audio of a set of ports: zeroed channel buffers of one frame count.
// Each channel's samples lie between two guard areas of kGuardFrames samples
// (audio_guards.h) that a call is given filled with a pattern and must leave
// alone: a plug-in writing past the end of its buffers changes the one after
// the samples it was given.
class PortBuffers {
 public:
  static constexpr std::size_t kGuardFrames = davud_plugin_guard::audio_guards::kGuardFrames;

  PortBuffers() = default;
  // The first 16 ports, each with min(channels, 64) channels.
  PortBuffers(std::span<const std::uint32_t> channel_counts, std::size_t frames);
  PortBuffers(PortBuffers&&) noexcept = default;
  PortBuffers& operator=(PortBuffers&&) noexcept = default;
  PortBuffers(const PortBuffers&) = delete;
  PortBuffers& operator=(const PortBuffers&) = delete;

  // Fills the guard areas around the first `frames` samples of every
  // channel (at most frames()); wrote_past_end is true when a call since the
  // last arm_guards wrote past their end (the area before them whole: memory
  // run over from below is no write of the call's to its buffers). Neither
  // allocates, nor does hand, which hands the guard the channels for a
  // process call.
  void arm_guards(std::size_t frames);
  bool wrote_past_end(std::size_t frames) const;
  void hand(davud_plugin_guard::audio_guards::Handing& handing) const;

  std::size_t ports() const { return storage_.size(); }
  std::size_t frames() const { return frames_; }
  // The channels of a port, each its samples and the guard area after them;
  // nothing for a port out of range.
  std::optional<std::span<std::span<float>>> channels(std::size_t port);

  // Points the CLAP records at the buffers (again); they are what the plug-in sees.
  void refresh();
  clap_audio_buffer_t* records() { return records_.empty() ? nullptr : records_.data(); }

 private:
  std::vector<std::vector<davud_plugin_guard::audio_guards::ChannelBuffer>> storage_;
  std::vector<std::vector<std::span<float>>> views_;
  std::vector<std::vector<float*>> pointers_;
  std::vector<clap_audio_buffer_t> records_;
  std::size_t frames_ = 0;
};

class Instance {
 public:
  // Used by Bundle::instantiate: takes over a created plug-in (not yet initialised).
  Instance(const clap_plugin_t* plugin, std::unique_ptr<clap_host_t> host_record,
           std::shared_ptr<host::HostState> host_state, std::shared_ptr<bundle::Bundle> bundle);
  ~Instance();
  Instance(Instance&& other) noexcept;
  Instance& operator=(Instance&&) = delete;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Calls the plug-in's init, asks for its extensions and makes the GUI link.
  bool init();

  std::expected<void, ClapError> activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames);
  void deactivate();
  void reset();
  std::uint32_t latency() const;

  // A failed call answers with a code only: text would allocate on the
  // audio thread. `describe` turns it into the error shown elsewhere.
  std::expected<clap_process_status, ProcessFault> process(PortBuffers& inputs, PortBuffers& outputs,
                                                           std::span<const events::Event> events,
                                                           std::uint32_t frames, std::int64_t steady_time,
                                                           const std::optional<davud_dsp::Transport>& transport,
                                                           std::uint32_t offset);

  // Hands parameter events to the plug-in outside processing (its params
  // flush), on the audio thread; only while it is active. Allocates nothing.
  void flush_params(std::span<const events::Event> events);

  std::vector<RawParam> params() const;
  std::optional<double> param_value(std::uint32_t id) const;
  std::optional<std::string> value_text(std::uint32_t id, double value) const;

  std::expected<std::vector<PortInfo>, ClapError> audio_ports(bool is_input) const;
  // Supported and preferred dialects of input note port 0.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> note_port() const;

  bool set_render_mode(bool offline);
  void service_callback();
  std::optional<std::shared_ptr<gui::GuiLink>> gui() const;
  bool load_state(std::span<const std::uint8_t> bytes);

  bool active() const { return active_; }
  bool processing() const { return processing_; }
  // Whether the last `process` call ended in an exception of the plug-in's.
  bool process_threw() const { return process_threw_; }
  // Whether loading the state or activating ever ended in an exception of the plug-in's.
  bool call_threw() const { return call_threw_; }
  bool has_state() const { return state_ != nullptr; }
  const std::shared_ptr<gui::GuiLink>& gui_link() const { return gui_; }
  bool has_params() const { return params_ != nullptr; }
  const clap_plugin_params_t* params_extension() const { return params_; }
  const clap_host_t* host_record() const { return host_record_.get(); }
  const std::shared_ptr<host::HostState>& host_state() const { return host_state_; }
  const clap_plugin_t* plugin() const { return plugin_; }
  // A call into it was taken back by the guard: it is called no more, not
  // even to be destroyed.
  bool abandoned() const { return host_state_ && host_state_->abandoned.load(); }

 private:
  void stop();
  // A call into the plug-in behind the shield (with a warning when it
  // threw, unless `logged` is false, as on the audio thread): none, without
  // a call, once the instance was abandoned; a call taken back abandons it.
  template <class F>
  auto foreign(std::string_view name, F&& call, bool logged = true) const {
    using Answer = decltype(shield::shielded(call));
    if (abandoned()) return Answer{};
    auto answer = logged ? shield::reported(name, call) : shield::shielded(call);
    if (!answer && shield::taken_back()) host_state_->abandon();
    return answer;
  }

  const clap_plugin_t* plugin_;
  const clap_plugin_params_t* params_ = nullptr;
  const clap_plugin_audio_ports_t* audio_ports_ = nullptr;
  const clap_plugin_latency_t* latency_ = nullptr;
  const clap_plugin_note_ports_t* note_ports_ = nullptr;
  const clap_plugin_state_t* state_ = nullptr;
  const clap_plugin_render_t* render_ = nullptr;
  const clap_plugin_gui_t* gui_ext_ = nullptr;
  std::unique_ptr<clap_host_t> host_record_;
  std::shared_ptr<host::HostState> host_state_;
  std::shared_ptr<bundle::Bundle> bundle_;
  std::shared_ptr<gui::GuiLink> gui_;
  std::vector<events::RawEvent> input_events_;
  std::vector<std::pair<std::uint32_t, double>> output_changes_;
  std::uint64_t max_frames_ = 0;
  bool active_ = false;
  bool processing_ = false;
  bool process_threw_ = false;
  bool call_threw_ = false;
  bool created_ = false;
};

// The plug-in's params flush with `events` in `raw` (its room reserved),
// the values it sends back in `changes`; false when it has no flush or it
// threw. Logs nothing: it may run on the audio thread.
bool flush_params(const clap_plugin_t* plugin, const clap_plugin_params_t* params,
                  std::span<const events::Event> events, std::vector<events::RawEvent>& raw,
                  std::vector<std::pair<std::uint32_t, double>>& changes);

// Offers the parameter changes a plug-in sent to the UI thread, without
// waiting; `changes` is left empty.
void offer_changes(host::HostState& host, std::vector<std::pair<std::uint32_t, double>>& changes) noexcept;

// The transport event of a block (time 0).
clap_event_transport_t transport_event(const davud_dsp::Transport& transport);
// value × 2^31 rounded, saturating; 0 when not finite.
std::int64_t fixed_point(double value);

}  // namespace davud_clap_host::ffi::instance
