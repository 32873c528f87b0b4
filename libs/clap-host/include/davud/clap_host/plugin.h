#pragma once
// A hosted CLAP plug-in behind the processor interface: host channels go to
// the plug-in's main ports, notes and MIDI become CLAP note, MIDI or
// note-expression events, parameter sets become parameter events, and state
// is the plug-in's own bytes. prepare runs on the UI thread; process, the
// note, MIDI and parameter operations and reset run on the rendering thread
// and allocate nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/clap_host/ffi/events.h"
#include "davud/clap_host/ffi/instance.h"
#include "davud/clap_host/param_handoff.h"
#include "davud/dsp/plugin.h"

namespace davud_clap_host::plugin {

inline constexpr std::uint32_t kNoParamId = 0xFFFFFFFFu;
inline constexpr std::size_t kMaxHostChannels = 64;
inline constexpr std::size_t kMaxBlock = 65536;

enum class NoteDialect : std::uint8_t { None, Clap, Midi };

// The CLAP id of a parameter id text: a plain decimal number (optional "+")
// that fits 32 bits, else kNoParamId.
std::uint32_t param_id_of(std::string_view text);

class ClapPlugin final : public davud_dsp::Plugin {
 public:
  ClapPlugin(ffi::instance::Instance instance, const davud_dsp::PluginInfo& info);
  // Logs the process calls that failed, away from the audio thread.
  ~ClapPlugin() override;
  ClapPlugin(const ClapPlugin&) = delete;
  ClapPlugin& operator=(const ClapPlugin&) = delete;

  const davud_dsp::PluginInfo& info() const override { return info_; }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void set_offline(bool offline) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override;
  void process(davud_dsp::Channels channels, std::size_t frames) override;
  bool process_threw() const override { return process_threw_; }
  bool wrote_past_buffers() const override { return wrote_past_; }
  bool call_threw() const override {
    return instance_.call_threw() || (instance_.gui_link() && instance_.gui_link()->save_threw());
  }
  bool takes_key() const override { return false; }
  void process_keyed(davud_dsp::Channels channels, davud_dsp::KeyChannels, std::size_t frames) override {
    process(channels, frames);
  }
  std::size_t latency() const override { return latency_; }
  std::size_t tail_samples() const override { return 0; }
  float gain_reduction_db() const override { return 0.0f; }
  void set_transport(const davud_dsp::Transport& transport) override { transport_ = transport; }
  // The parameter values waiting for the next process call go to the plug-in
  // at once (notes keep waiting); only while it is active: an inactive one
  // takes them from the next state save.
  void flush_params() override;
  void note_on(std::size_t offset, std::uint8_t key, std::uint8_t velocity) override {
    note_on_channel(offset, 0, key, velocity);
  }
  void note_off(std::size_t offset, std::uint8_t key) override { note_off_channel(offset, 0, key); }
  void note_on_channel(std::size_t offset, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) override;
  void note_off_channel(std::size_t offset, std::uint8_t channel, std::uint8_t key) override;
  void midi(std::size_t offset, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
  void all_notes_off() override;
  bool set_sample(std::shared_ptr<const davud_dsp::SampleSource>) override { return false; }
  std::optional<davud_dsp::StateBytes> save_state() override;
  bool load_state(std::span<const std::uint8_t> state) override;
  std::expected<void, std::string> open_editor() override;
  void close_editor() override;
  std::unique_ptr<davud_dsp::PluginEditor> editor() override;
  std::unique_ptr<davud_dsp::PluginStateReader> state_reader() override;
  // The plug-in's process entry, in its own library.
  const void* maker_code() const override;

  // For tests: the events waiting for the next process call.
  std::span<const ffi::events::Event> pending() const { return pending_; }
  NoteDialect note_dialect() const { return dialect_; }
  std::size_t max_block() const { return max_block_; }
  ffi::instance::Instance& instance() { return instance_; }
  // Why the last failed process call failed, and how many failed.
  std::optional<ffi::instance::ProcessFault> last_process_fault() const { return last_fault_; }
  std::uint64_t failed_process_calls() const { return failed_calls_; }

 private:
  void insert(const ffi::events::Event& event);
  float settle(std::size_t index, double value) const;

  ffi::instance::Instance instance_;
  const davud_dsp::PluginInfo& info_;
  std::vector<std::uint32_t> param_ids_;
  std::vector<float> values_;
  std::vector<ffi::events::Event> pending_;
  std::vector<ffi::events::Event> flushed_;  // room for what one flush hands over
  std::shared_ptr<ParamHandoff> handoff_;
  ffi::instance::PortBuffers inputs_;
  ffi::instance::PortBuffers outputs_;
  std::optional<std::size_t> main_input_;
  std::optional<std::size_t> main_output_;
  std::optional<davud_dsp::Transport> transport_;
  std::array<std::uint16_t, 128> held_{};
  std::size_t channels_ = 2;
  std::size_t max_block_ = 0;
  std::size_t latency_ = 0;
  std::int64_t steady_time_ = 0;
  bool process_threw_ = false;  // by the last process call
  bool wrote_past_ = false;     // by any process call: the guard areas after its buffers changed
  std::optional<ffi::instance::ProcessFault> last_fault_;
  std::uint64_t failed_calls_ = 0;
  NoteDialect dialect_ = NoteDialect::None;
  bool midi_accepted_ = false;
};

}  // namespace davud_clap_host::plugin
