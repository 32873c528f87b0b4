#pragma once
// One live object of a VST3 audio-processor class: component, processor and
// controller with what the host keeps beside them between calls.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/vst3_host/editor_link.h"
#include "davud/vst3_host/error.h"
#include "davud/vst3_host/ffi/com.h"
#include "davud/vst3_host/ffi/host.h"
#include "davud/vst3_host/ffi/module.h"
#include "davud/vst3_host/ffi/process.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace davud_vst3_host::ffi::instance {

inline constexpr std::size_t kMaxParams = 4096;
inline constexpr std::size_t kMidiMapSize = 16 * 130;

struct Layout {
  std::vector<std::uint32_t> inputs;
  std::vector<std::uint32_t> outputs;
  bool has_events = false;
  friend bool operator==(const Layout&, const Layout&) = default;
};

struct RawParam {
  std::string title;
  std::string units;
  double default_normalized = 0.0;
  std::uint32_t id = 0;
  std::int32_t step_count = 0;
  std::int32_t flags = 0;
};

struct ParamPoint {
  std::uint32_t position = 0;  // from the start of the caller's whole buffer
  std::uint32_t id = 0;
  double normalized = 0.0;
};

struct ProcessBlock {
  process::BusBuffers& inputs;
  process::BusBuffers& outputs;
  std::span<const std::pair<std::uint32_t, double>> changes;  // from the block's first frame
  std::span<const ParamPoint> points;
  std::span<const process::NoteEvent> notes;
  std::size_t frames = 0;
  std::int64_t time = 0;
  const davud_dsp::Transport* transport = nullptr;
  std::uint32_t start = 0;
};

class Instance {
 public:
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  Instance(Instance&&) = default;
  Instance& operator=(Instance&&) = delete;
  ~Instance();

  std::expected<Layout, Vst3Error> configure(double sample_rate, std::size_t max_block, bool mono);
  std::expected<void, Vst3Error> process(const ProcessBlock& block);
  std::expected<std::uint32_t, Vst3Error> bus_channels(Steinberg::Vst::BusDirection direction, std::int32_t index);
  std::optional<Steinberg::Vst::SpeakerArrangement> arrangement(Steinberg::Vst::BusDirection direction,
                                                                std::int32_t index);
  std::vector<RawParam> params();
  // 2080 entries (channel × 130 + controller number), or none.
  std::vector<std::optional<std::uint32_t>> midi_mapping();
  std::optional<std::string> value_text(std::uint32_t id, double normalized);
  std::optional<double> to_normalized(std::uint32_t id, double plain);
  std::optional<double> normalized_value(std::uint32_t id);
  std::optional<double> to_plain(std::uint32_t id, double normalized);
  std::uint32_t latency();
  std::uint32_t tail();
  std::shared_ptr<editor::EditorLink> editor();
  // The link itself, also without a controller (the state calls need only the component).
  const std::shared_ptr<editor::EditorLink>& editor_link() const { return editor_; }
  bool load_state(std::span<const std::uint8_t> blob);
  void sync_controller_state();

  bool has_controller() const { return static_cast<bool>(controller_); }
  bool active() const { return active_; }
  std::size_t max_block() const { return max_block_; }
  void set_process_mode(std::int32_t mode) { process_mode_ = mode; }
  std::int32_t process_mode() const { return process_mode_; }
  const Steinberg::Vst::ProcessContext& context() const { return context_; }
  host::HostContext& host() { return *host_.get(); }
  ComRef<host::HostContext> host_ref() const { return host_; }
  bool connected() const { return static_cast<bool>(connection_component_); }
  // The component's table of functions: it lies in the module's own image.
  const void* maker_code() const {
    return component_ ? *reinterpret_cast<const void* const*>(component_.get()) : nullptr;
  }

  // A call into it was taken back by the guard: its module is given up, and
  // nothing of it is called again, not even to take it down.
  bool given_up() const { return module_ && module_->given_up(); }

 private:
  friend class module::Bundle;
  Instance() = default;
  // One call into the plug-in (foreign::ask): `fallback`, without a call,
  // once its module was given up.
  template <class R, class F>
  R ask(R fallback, F&& body) const {
    if (!module_) return foreign::call(fallback, std::forward<F>(body));
    return foreign::ask(module_->given_up_flag(), fallback, std::forward<F>(body));
  }
  // Lets go of every object of the plug-in without calling it.
  void leave_plugin_objects() noexcept;
  // When its module was given up, lets go of every object of the plug-in
  // without calling it; whether it did.
  bool left_as_given_up() noexcept;

  ComRef<Steinberg::Vst::IAudioProcessor> processor_;
  ComRef<Steinberg::Vst::IEditController> controller_;
  ComRef<Steinberg::Vst::IConnectionPoint> connection_component_;
  ComRef<Steinberg::Vst::IConnectionPoint> connection_controller_;
  ComRef<process::ParamChanges> in_changes_;
  ComRef<process::ParamChanges> out_changes_;
  ComRef<process::EventList> in_events_;
  ComRef<process::EventList> out_events_;
  std::shared_ptr<editor::EditorLink> editor_;
  ComRef<Steinberg::Vst::IComponent> component_;
  ComRef<host::HostContext> host_;
  std::shared_ptr<module::Bundle> module_;
  Steinberg::Vst::ProcessContext context_{};
  std::size_t max_block_ = 0;
  std::int32_t process_mode_ = Steinberg::Vst::kRealtime;
  bool component_initialized_ = false;
  bool controller_initialized_ = false;
  bool active_ = false;
  bool processing_ = false;
  bool has_event_input_ = false;
};

}  // namespace davud_vst3_host::ffi::instance
