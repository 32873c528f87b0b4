#pragma once
// The UI's view of the machine's MIDI ports (implemented by the program's
// MIDI ports service). All four operations run on the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace davud_ui::services {

// Called on the MIDI layer's input thread with (port name, message bytes).
using MidiCallback = std::shared_ptr<const std::function<void(const std::string&, std::span<const std::uint8_t>)>>;

class MidiPorts {
public:
  virtual ~MidiPorts() = default;
  // Names of the input ports present now.
  virtual std::vector<std::string> inputs() = 0;
  // Makes the listened input ports follow `names`; returns those listened to.
  virtual std::vector<std::string> listen(const std::vector<std::string>& names, MidiCallback callback) = 0;
  // Names of the output ports present now; closes connections to ports gone.
  virtual std::vector<std::string> outputs() = 0;
  // True when the message went out.
  virtual bool send(const std::string& name, std::span<const std::uint8_t> message) = 0;
};

}  // namespace davud_ui::services
