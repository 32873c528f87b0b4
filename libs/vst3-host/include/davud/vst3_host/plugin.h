#pragma once
// A hosted VST3 instance behind the processor interface of the program: the
// engine's in-place channels become bus buffers and back, long blocks are cut
// to the negotiated size, notes, MIDI controllers and parameter changes wait
// in fixed-size queues until the next block. process and the note, MIDI and
// parameter calls never allocate.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/vst3_host/ffi/instance.h"
#include "davud/vst3_host/mapping.h"

namespace davud_vst3_host::plugin {

inline constexpr std::uint64_t kEmptySlot = ~std::uint64_t{0};
inline constexpr std::size_t kQueueRoom = 1024;

// The conversion rule of one parameter, chosen once.
Mapping choose_mapping(const davud_dsp::ParamInfo& info, std::optional<double> plain_at_0,
                       std::optional<double> plain_at_1);

class Vst3Plugin final : public davud_dsp::Plugin {
 public:
  Vst3Plugin(ffi::instance::Instance instance, const davud_dsp::PluginInfo& info);

  // The plain value of a normalized one by the parameter's mapping (not clamped).
  std::optional<float> plain_from_normalized(std::size_t index, double normalized);

  const davud_dsp::PluginInfo& info() const override { return info_; }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void set_offline(bool offline) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override;
  void process(davud_dsp::Channels channels, std::size_t frames) override;
  // True while the last start threw: the instance never started.
  bool process_threw() const override { return start_threw_; }
  bool wrote_past_buffers() const override { return wrote_past_; }
  bool takes_key() const override { return false; }
  void process_keyed(davud_dsp::Channels channels, davud_dsp::KeyChannels, std::size_t frames) override {
    process(channels, frames);
  }
  std::size_t latency() const override { return latency_; }
  std::size_t tail_samples() const override { return tail_; }
  float gain_reduction_db() const override { return 0.0f; }
  void set_transport(const davud_dsp::Transport& transport) override { transport_ = transport; }
  void note_on(std::size_t offset, std::uint8_t note, std::uint8_t velocity) override {
    note_on_channel(offset, 0, note, velocity);
  }
  void note_off(std::size_t offset, std::uint8_t note) override { note_off_channel(offset, 0, note); }
  void note_on_channel(std::size_t offset, std::uint8_t channel, std::uint8_t note, std::uint8_t velocity) override;
  void note_off_channel(std::size_t offset, std::uint8_t channel, std::uint8_t note) override;
  void midi(std::size_t offset, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
  void all_notes_off() override;
  bool set_sample(std::shared_ptr<const davud_dsp::SampleSource>) override { return false; }
  std::optional<davud_dsp::StateBytes> save_state() override;
  bool load_state(std::span<const std::uint8_t> state) override;
  std::expected<void, std::string> open_editor() override;
  void close_editor() override;
  std::unique_ptr<davud_dsp::PluginEditor> editor() override;
  std::unique_ptr<davud_dsp::PluginStateReader> state_reader() override;
  const void* maker_code() const override { return instance_.maker_code(); }

  // For tests and the editor: the instance and the parameter tables.
  ffi::instance::Instance& instance() { return instance_; }
  const std::vector<std::uint32_t>& ids() const { return ids_; }
  const std::vector<Mapping>& mappings() const { return mappings_; }
  std::size_t max_block() const { return max_block_; }
  std::size_t channels() const { return channels_; }
  std::size_t pending_notes() const { return notes_.size(); }

 private:
  using Slots = std::vector<std::atomic<std::uint64_t>>;

  std::optional<std::size_t> index_of(std::string_view id) const;
  std::optional<double> normalized_of(std::size_t index, float plain);
  float finalise(std::size_t index, float plain) const;
  void insert_note(const ffi::process::NoteEvent& note);
  void rebuild_pending();
  // Configures the instance for `rate` and `block`; a throw from the plug-in is an error here.
  std::expected<ffi::instance::Layout, Vst3Error> configured(double rate, std::size_t block);

  ffi::instance::Instance instance_;
  std::vector<std::uint32_t> ids_;
  std::vector<Mapping> mappings_;
  std::vector<float> values_;
  std::vector<std::pair<std::uint32_t, double>> pending_;
  std::size_t pending_room_ = 0;
  std::shared_ptr<Slots> slots_;
  std::vector<ffi::process::NoteEvent> notes_;
  std::vector<std::optional<std::uint32_t>> midi_map_;
  std::vector<ffi::instance::ParamPoint> points_;
  ffi::process::BusBuffers inputs_;
  ffi::process::BusBuffers outputs_;
  std::optional<davud_dsp::Transport> transport_;
  const davud_dsp::PluginInfo& info_;
  std::array<std::uint16_t, 128> held_{};
  std::size_t channels_ = 2;
  std::size_t max_block_ = 0;
  bool wrote_past_ = false;  // by any process call: the guard areas after its buffers changed
  std::size_t latency_ = 0;
  std::size_t tail_ = 0;
  std::int64_t frames_done_ = 0;
  bool copy_input_ = false;
  bool copy_output_ = false;
  bool accepts_notes_ = false;
  bool start_threw_ = false;
};

}  // namespace davud_vst3_host::plugin
