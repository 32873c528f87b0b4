#pragma once
// MIDI ports over RtMidi (ALSA sequencer, else JACK). With no MIDI system at
// all there are simply no ports.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/ui/midi_ports.h"

namespace davud_studio::midi_ports {

enum class Backend : std::uint8_t { Auto, Alsa, Jack };

using Clock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::seconds output_retry_block{3};

class Ports final : public davud_ui::services::MidiPorts {
public:
  explicit Ports(Backend backend = Backend::Auto, Clock now = nullptr);
  ~Ports() override;
  Ports(const Ports&) = delete;
  Ports& operator=(const Ports&) = delete;

  std::vector<std::string> inputs() override;
  std::vector<std::string> listen(const std::vector<std::string>& names,
                                  davud_ui::services::MidiCallback callback) override;
  std::vector<std::string> outputs() override;
  bool send(const std::string& name, std::span<const std::uint8_t> message) override;

  struct Input;
  struct Output;

private:
  std::chrono::steady_clock::time_point now() const;

  Backend backend_;
  Clock now_;
  std::vector<std::pair<std::string, std::unique_ptr<Input>>> listening_;
  std::vector<std::pair<std::string, std::unique_ptr<Output>>> open_outputs_;
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> failed_outputs_;
  std::unique_ptr<Input> input_access_;    // for listing, made on first use
  std::unique_ptr<Output> output_access_;  // for listing, made on first use
};

std::unique_ptr<davud_ui::services::MidiPorts> service();

}  // namespace davud_studio::midi_ports
